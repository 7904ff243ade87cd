"""loads and loads_all with OPT_ANNOTATED, and loads with configuration
directives without OPT_ROUND_TRIP: positions, styles and provenance of the
objects, the order of the checks, and plain objects from directive loads."""

import copy
import datetime
import logging
import pickle

import pytest

import ostrel
from ostrel import (
    OPT_ANNOTATE_NUMBERS,
    OPT_ANNOTATED,
    OPT_DUPLICATE_KEYS_ERROR,
    OPT_DUPLICATE_KEYS_WARN,
    OPT_ENV_VAR,
    OPT_INCLUDES,
    OPT_PYYAML_COMPAT,
    OPT_REJECT_COMPLEX_KEYS,
    OPT_SECRETS,
    OPT_TIMESTAMPS,
    OstrelAnnotatedDict,
    OstrelAnnotatedFloat,
    OstrelAnnotatedInt,
    OstrelAnnotatedList,
    OstrelAnnotatedStr,
    OstrelComplexKeyError,
    OstrelDuplicateKeyError,
    OstrelIncludeNotFoundError,
    OstrelParseError,
    OstrelSchemaError,
)

A = OPT_ANNOTATED
DIRECTIVES = OPT_INCLUDES | OPT_SECRETS | OPT_ENV_VAR
# Loads with node-tree checks read node trees; those without may read the
# lighter content trees. Every behaviour holds on both.
ROADS = [pytest.param(0, id="content"), pytest.param(OPT_DUPLICATE_KEYS_WARN, id="nodes")]


@pytest.fixture
def warnings(caplog):
    caplog.set_level(logging.WARNING, logger="ostrel")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "ostrel"]


def where(value):
    """(line, column, end_line, end_column, offset, end_offset)."""
    return (
        value.__line__,
        value.__column__,
        value.__end_line__,
        value.__end_column__,
        value.__offset__,
        value.__end_offset__,
    )


def source(value):
    return value.__file__, value.__source_tag__, value.__source_target__


def only_key(mapping):
    (key,) = mapping
    return key


# --- The eleven arguments and the class lookup ------------------------------


def test_scalar_classes_are_called_with_eleven_positional_arguments(run_python):
    out = run_python(
        """
        import ostrel
        calls = []
        class Recorder(str):
            def __new__(cls, *args, **kwargs):
                calls.append((args, kwargs))
                return str.__new__(cls, args[0])
        ostrel.OstrelAnnotatedStr = Recorder
        for extra in (0, ostrel.OPT_DUPLICATE_KEYS_WARN):
            calls.clear()
            ostrel.loads("a: b", option=ostrel.OPT_ANNOTATED | extra)
            print(sorted(calls))
        """
    )
    expected = (
        "[(('a', 1, 1, None, 1, 2, 'plain', None, None, 0, 1), {}), "
        "(('b', 1, 4, None, 1, 5, 'plain', None, None, 3, 4), {})]"
    )
    assert out.split("\n")[:2] == [expected, expected]


def test_a_failed_class_lookup_is_retried(run_python):
    out = run_python(
        """
        import ostrel
        cls = ostrel.OstrelAnnotatedStr
        del ostrel.OstrelAnnotatedStr
        try:
            ostrel.loads("a", option=ostrel.OPT_ANNOTATED)
        except AttributeError:
            print("missing")
        ostrel.OstrelAnnotatedStr = cls
        print(type(ostrel.loads("a", option=ostrel.OPT_ANNOTATED)).__name__)
        """
    )
    assert out.split() == ["missing", "OstrelAnnotatedStr"]


# --- Positions and styles ----------------------------------------------------


@pytest.mark.parametrize("road", ROADS)
def test_mapping_positions(road):
    doc = ostrel.loads("a: b", option=A | road)
    assert isinstance(doc, OstrelAnnotatedDict)
    key = only_key(doc)
    assert isinstance(key, OstrelAnnotatedStr) and isinstance(doc[key], OstrelAnnotatedStr)
    assert where(doc) == (1, 1, 1, 5, 0, 4)
    assert where(key) == (1, 1, 1, 2, 0, 1)
    assert where(doc[key]) == (1, 4, 1, 5, 3, 4)
    assert source(doc) == source(key) == (None, None, None)
    assert key.__style__ == "plain"


@pytest.mark.parametrize("road", ROADS)
@pytest.mark.parametrize(
    "text, style, value, position",
    [
        ("k: v", "plain", "v", (1, 4, 1, 5, 3, 4)),
        ("k: 'v'", "single", "v", (1, 4, 1, 7, 3, 6)),
        ('k: "v\\u00e9"', "double", "v\u00e9", (1, 4, 1, 13, 3, 12)),
        ("k: |\n  x\n  y\n", "literal", "x\ny\n", (1, 4, 4, 1, 3, 13)),
        ("k: >\n  x\n  y\n", "folded", "x y\n", (1, 4, 4, 1, 3, 13)),
    ],
)
def test_scalar_styles(road, text, style, value, position):
    scalar = ostrel.loads(text, option=A | road)["k"]
    assert (scalar, scalar.__style__, where(scalar)) == (value, style, position)


@pytest.mark.parametrize("road", ROADS)
def test_offsets_count_bytes_and_columns_characters(road):
    # A byte-order mark takes offsets 0 to 2; "é" two bytes but one column.
    doc = ostrel.loads("\ufeffé: [x]".encode(), option=A | road)
    key = only_key(doc)
    assert where(key) == (1, 1, 1, 2, 3, 5)
    # A collection ends where its last child ends.
    assert where(doc[key]) == (1, 4, 1, 6, 7, 9)
    assert where(doc[key][0]) == (1, 5, 1, 6, 8, 9)
    assert isinstance(doc[key], OstrelAnnotatedList)


@pytest.mark.parametrize("road", ROADS)
def test_numbers(road):
    text = "i: 12\nf: 1.5\nt: true\nn: null\ne:\nbig: 123456789012345678901234567890\n"
    plain = ostrel.loads(text, option=A | road)
    assert [type(v) for v in plain.values()] == [int, float, bool, type(None), type(None), int]
    numbers = ostrel.loads(text, option=A | OPT_ANNOTATE_NUMBERS | road)
    assert isinstance(numbers["i"], OstrelAnnotatedInt) and numbers["i"] == 12
    assert isinstance(numbers["f"], OstrelAnnotatedFloat) and numbers["f"] == 1.5
    assert where(numbers["f"]) == (2, 4, 2, 7, 9, 12)
    assert [type(numbers[k]) for k in ("t", "n", "e", "big")] == [bool, type(None), type(None), int]
    assert numbers == plain == ostrel.loads(text)


# --- Tags, dates, aliases, merge keys ----------------------------------------


@pytest.mark.parametrize("road", ROADS)
def test_custom_tags_receive_annotated_values(road):
    seen = []

    def custom(value):
        seen.append((type(value).__name__, value.__source_tag__, where(value)))
        return ("custom", value)

    doc = ostrel.loads("a: !custom v\nb: !!str 5\nc: !custom [x]\n", option=A | road, tags={"!custom": custom})
    assert seen == [
        ("OstrelAnnotatedStr", "!custom", (1, 12, 1, 13, 11, 12)),
        ("OstrelAnnotatedList", "!custom", (3, 12, 3, 14, 35, 37)),
    ]
    assert doc["a"] == ("custom", "v")
    assert doc["b"] == "5" and doc["b"].__source_tag__ is None


@pytest.mark.parametrize("road", ROADS)
def test_dates_only_in_the_pyyaml_compatible_mode(road):
    text = "d: 2001-12-14\n"
    assert type(ostrel.loads(text, option=A | OPT_TIMESTAMPS | road)["d"]) is OstrelAnnotatedStr
    assert type(ostrel.loads(text, option=A | OPT_PYYAML_COMPAT | road)["d"]) is datetime.date
    assert ostrel.loads_all(text, option=A | OPT_PYYAML_COMPAT | road) == [{"d": datetime.date(2001, 12, 14)}]


def test_aliases_share_the_object_and_run_the_callback_once():
    calls = []

    def wrap(value):
        calls.append(value)
        return {"wrapped": value}

    doc = ostrel.loads("a: &x !w [1]\nb: *x\nc: *x\n", option=A, tags={"!w": wrap})
    assert doc["a"] is doc["b"] is doc["c"] and len(calls) == 1
    # A key's anchor used in its own value: the value is made first, from the
    # key's node read again.
    doc = ostrel.loads("&k key: *k\n", option=A)
    assert doc == {"key": "key"}
    # Aliases bind to the nearest definition before them.
    assert ostrel.loads("- &a 1\n- *a\n- &a 2\n- *a\n", option=A) == [1, 1, 2, 2]


def test_anchors_belong_to_their_document_in_loads_all():
    docs = ostrel.loads_all("a: &x [1]\nb: *x\n---\na: &x [2]\nb: *x\n", option=A)
    assert docs == [{"a": [1], "b": [1]}, {"a": [2], "b": [2]}]
    assert all(d["a"] is d["b"] for d in docs)


def test_aliases_are_not_copied():
    # Every alias gives the object already made: 100,000 leaves cost lists
    # of ten.
    levels = ["a0: &a0 [x, x, x, x, x, x, x, x, x, x]"]
    levels += [f"a{i}: &a{i} [{', '.join([f'*a{i - 1}'] * 10)}]" for i in range(1, 6)]
    doc = ostrel.loads("\n".join(levels) + "\n", option=A)
    assert all(item is doc["a4"] for item in doc["a5"])
    # Past the check decode's budget the text is refused, as the plain road does.
    levels += [f"a{i}: &a{i} [{', '.join([f'*a{i - 1}'] * 10)}]" for i in range(6, 9)]
    with pytest.raises(OstrelParseError, match="too many nodes"):
        ostrel.loads("\n".join(levels) + "\n", option=A)


@pytest.mark.parametrize("road", ROADS)
def test_merge_keys_into_annotated_dicts(road):
    text = "base: {x: 1, y: 2}\nout:\n  <<: {x: 1, y: 2}\n  y: 3\n  <<: [{z: 4}, 5]\n"
    doc = ostrel.loads(text, option=A | road)
    assert isinstance(doc["out"], OstrelAnnotatedDict)
    assert doc["out"] == ostrel.loads(text)["out"]
    merged = [k for k in doc["out"] if k == "x"][0]
    assert where(merged) == (3, 8, 3, 9, 31, 32)


def test_collection_keys_become_plain_tuples():
    doc = ostrel.loads("? [1, [2]]\n: v\n", option=A | OPT_ANNOTATE_NUMBERS)
    key = only_key(doc)
    assert key == (1, (2,)) and type(key) is tuple and type(key[0]) is int


def test_an_unhashable_callback_key_raises_the_insertion_error():
    with pytest.raises(TypeError, match="unhashable"):
        ostrel.loads("!l k: v\n", option=A, tags={"!l": lambda v: [v]})


def test_copies_and_pickles_keep_every_annotation():
    doc = ostrel.loads("a: [b, 'c']\nn: 1.5\n", option=A | OPT_ANNOTATE_NUMBERS, root_path="/x/c.yaml")

    def marks(value):
        m = (type(value), where(value), source(value), getattr(value, "__style__", None))
        if isinstance(value, dict):
            return m, [(marks(k), marks(v)) for k, v in value.items()]
        if isinstance(value, list):
            return m, [marks(v) for v in value]
        return m, value

    for clone in (copy.copy(doc), copy.deepcopy(doc), pickle.loads(pickle.dumps(doc))):
        assert marks(clone) == marks(doc)


# --- Documents, files and checks ---------------------------------------------


@pytest.mark.parametrize("road", ROADS)
def test_documents(road):
    assert ostrel.loads("", option=A | road) is None
    assert ostrel.loads("---\n--- a", option=A | road) is None
    assert ostrel.loads_all("---", option=A | road) == [None]
    assert ostrel.loads_all("# only\n", option=A | road) == []
    docs = ostrel.loads_all("a: 1\n--- b\n", option=A | road)
    assert docs == [{"a": 1}, "b"] and where(docs[1]) == (2, 5, 2, 6, 9, 10)


@pytest.mark.parametrize("road", ROADS)
def test_root_path_names_the_file(road):
    doc = ostrel.loads("a: [b]", option=A | road, root_path="/x/c.yaml")
    assert {doc.__file__, only_key(doc).__file__, doc["a"].__file__, doc["a"][0].__file__} == {"/x/c.yaml"}
    assert ostrel.loads("a", option=A | road).__file__ is None


def test_complex_keys_are_checked_before_anything_else():
    with pytest.raises(OstrelComplexKeyError):
        ostrel.loads("? [a]\n: 1", option=A | OPT_REJECT_COMPLEX_KEYS)
    with pytest.raises(OstrelComplexKeyError):
        ostrel.loads_all("? [a]\n: 1", option=A | OPT_REJECT_COMPLEX_KEYS)
    # The check decode of the text comes before the directives are expanded.
    with pytest.raises(OstrelComplexKeyError) as info:
        ostrel.loads("a: !include nowhere.yaml\n? [a]\n: 1", option=OPT_INCLUDES | OPT_REJECT_COMPLEX_KEYS)
    assert info.value.file is None


def test_duplicate_keys_on_both_roads_of_loads_all(warnings):
    text = "a: 1\na: 2\n---\nb: 1\nb: 2\n"
    plain = ostrel.loads_all(text, option=OPT_DUPLICATE_KEYS_WARN)
    plain_warnings = warnings()
    assert ostrel.loads_all(text, option=A | OPT_DUPLICATE_KEYS_WARN) == plain
    assert len(plain_warnings) == 2 and warnings() == plain_warnings * 2
    with pytest.raises(OstrelDuplicateKeyError):
        ostrel.loads_all(text, option=A | OPT_DUPLICATE_KEYS_ERROR)


def test_schema_is_checked_on_the_annotated_road():
    schema = {"properties": {"a": {"type": "integer"}}}
    assert ostrel.loads("a: 1", option=A, schema=schema) == {"a": 1}
    with pytest.raises(OstrelSchemaError):
        ostrel.loads("a: x", option=A, schema=schema)


# --- Directive loads ---------------------------------------------------------


@pytest.fixture
def tree(tmp_path, monkeypatch):
    (tmp_path / "inc.yaml").write_text("x: 1\ny: [a, b]\n")
    (tmp_path / "secrets.yaml").write_text("db: hunter2\n")
    (tmp_path / "d").mkdir()
    (tmp_path / "d" / "one.yaml").write_text("k: v\n")
    (tmp_path / "d" / "two.yaml").write_text("z\n")
    monkeypatch.setenv("OSTREL_TEST_VALUE", "hello")
    return tmp_path


TEXT = "a: !include inc.yaml\nb: !include_dir_named d\nc: !secret db\ne: !env_var OSTREL_TEST_VALUE\n"
VALUE = {"a": {"x": 1, "y": ["a", "b"]}, "b": {"one": {"k": "v"}, "two": "z"}, "c": "hunter2", "e": "hello"}


def test_directive_loads_give_plain_objects(tree):
    doc = ostrel.loads(TEXT, option=DIRECTIVES, include_dir=str(tree))
    assert doc == VALUE
    kinds = [type(v) for v in (doc, doc["a"], doc["a"]["y"], doc["a"]["y"][0], doc["c"], next(iter(doc)))]
    assert kinds == [dict, dict, list, str, str, str]
    assert ostrel.loads("x: !env_var OSTREL_TEST_VALUE", option=OPT_ENV_VAR) == {"x": "hello"}


def test_annotations_of_directive_results(tree):
    main = str(tree / "main.yaml")
    doc = ostrel.loads(TEXT, option=A | DIRECTIVES, include_dir=str(tree), root_path=main)
    assert doc == VALUE
    # An included document keeps its own span in its file.
    assert where(doc["a"]) == (1, 1, 2, 9, 0, 13)
    assert source(doc["a"]) == (str(tree / "inc.yaml"), "!include", "inc.yaml")
    assert doc["a"]["y"][1].__file__ == str(tree / "inc.yaml")
    # Other results sit zero-width at the directive's argument.
    assert where(doc["b"]) == (2, 23, 2, 23, 43, 43)
    assert source(doc["b"]) == (main, "!include_dir_named", "d")
    for name in ("one", "two"):
        key = [k for k in doc["b"] if k == name][0]
        assert where(key)[:2] == (1, 1) and key.__file__ == str(tree / "d" / f"{name}.yaml")
    assert source(doc["c"]) == (main, "!secret", "db")
    assert where(doc["c"]) == (3, 12, 3, 12, 56, 56)
    assert source(doc["e"]) == (main, "!env_var", "OSTREL_TEST_VALUE")
    assert doc["e"].__style__ == "single"
    assert (doc["a"].is_include, doc["c"].is_secret, doc["e"].is_env_var) == (True, True, True)


def test_included_files_are_checked_and_named(tree):
    (tree / "complex.yaml").write_text("? [a]\n: 1\n")
    for option in (OPT_INCLUDES | OPT_REJECT_COMPLEX_KEYS, OPT_INCLUDES | OPT_REJECT_COMPLEX_KEYS | A):
        with pytest.raises(OstrelComplexKeyError) as info:
            ostrel.loads("a: !include complex.yaml\n", option=option, include_dir=str(tree))
        assert info.value.file == str(tree / "complex.yaml")
    (tree / "dup.yaml").write_text("k: 1\nk: 2\n")
    with pytest.raises(OstrelDuplicateKeyError) as info:
        ostrel.loads("a: !include dup.yaml\n", option=OPT_INCLUDES | OPT_DUPLICATE_KEYS_ERROR, include_dir=str(tree))
    assert (info.value.file, info.value.line) == (str(tree / "dup.yaml"), 2)


def test_directive_errors_and_parse_errors(tree):
    with pytest.raises(OstrelIncludeNotFoundError):
        ostrel.loads("a: !include nowhere.yaml\n", option=A | OPT_INCLUDES, include_dir=str(tree))
    # The check decode of the loaded text runs first: its error wins.
    with pytest.raises(OstrelParseError) as info:
        ostrel.loads("a: !include nowhere.yaml\nb: [\n", option=A | OPT_INCLUDES, include_dir=str(tree))
    assert info.value.file is None


def test_only_the_first_document_is_returned_but_all_are_expanded(tree):
    with pytest.raises(OstrelIncludeNotFoundError):
        ostrel.loads("a: 1\n--- !include nowhere.yaml\n", option=OPT_INCLUDES, include_dir=str(tree))
    assert ostrel.loads("a: 1\n--- !include inc.yaml\n", option=OPT_INCLUDES, include_dir=str(tree)) == {"a": 1}


@pytest.mark.parametrize("road", ROADS)
def test_tags_are_read_through_the_documents_handles(road):
    seen = []
    # The handles hold for the one document they precede.
    text = "%TAG !e! tag:yaml.org,2002:\n%TAG ! !my-\n--- {n: !e!int 5, l: !light x}\n--- !light y\n"
    docs = ostrel.loads_all(text, option=A | road, tag_handler=lambda tag, value: seen.append(tag) or value)
    assert docs == [{"n": 5, "l": "x"}, "y"] and seen == ["!my-light", "!light"]
    assert docs[0]["l"].__source_tag__ == "!my-light" and docs[1].__source_tag__ == "!light"
    assert docs == ostrel.loads_all(text, tag_handler=lambda tag, value: value)


def test_missing_names_go_to_the_callbacks(tree):
    seen = []
    for option in (OPT_SECRETS | OPT_ENV_VAR, OPT_SECRETS | OPT_ENV_VAR | A):
        seen.clear()
        doc = ostrel.loads(
            "a: !secret nope\nb: !env_var OSTREL_TEST_UNSET\n",
            option=option,
            include_dir=str(tree),
            on_missing_secret=lambda *args: seen.append(("secret",) + args),
            on_missing_env_var=lambda *args: seen.append(("env",) + args),
        )
        assert doc == {"a": None, "b": None}
        assert [(kind, name, line) for kind, name, _, line in seen] == [
            ("secret", "nope", 1),
            ("env", "OSTREL_TEST_UNSET", 2),
        ]


def test_schema_findings_in_included_content(tree):
    schema = {"properties": {"a": {"properties": {"x": {"type": "string"}}}}}
    for option in (OPT_INCLUDES, OPT_INCLUDES | A):
        with pytest.raises(OstrelSchemaError) as info:
            ostrel.loads(TEXT, option=option | OPT_SECRETS | OPT_ENV_VAR, include_dir=str(tree), schema=schema)
        # The place counts in the included file.
        assert (info.value.line, info.value.column) == (1, 4)
