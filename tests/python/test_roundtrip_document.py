"""loads(..., option=OPT_ROUND_TRIP): the OstrelDocument, its members, the load
options that act on node trees, and dumps/to_json of a document."""

import logging
import os
import re
from pathlib import Path

import pytest

import ostrel
from ostrel import exceptions

RT = ostrel.OPT_ROUND_TRIP
SHARED = Path(__file__).resolve().parents[2].parent / "shared"


@pytest.fixture
def warnings(caplog):
    """The messages sent to the "ostrel" logger during the test."""
    caplog.set_level(logging.WARNING, logger="ostrel")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "ostrel"]


def rt(text, option=0):
    return ostrel.loads(text, option=RT | option)


# ---- The road. ----


def test_the_null_styles_conflict_before_anything_is_parsed():
    with pytest.raises(ValueError, match="OPT_NULL_AS_KEYWORD and OPT_NULL_AS_TILDE are mutually exclusive"):
        rt("[unclosed", ostrel.OPT_NULL_AS_KEYWORD | ostrel.OPT_NULL_AS_TILDE)


def test_compose_errors_are_parse_errors():
    with pytest.raises(exceptions.OstrelParseError) as info:
        rt("a: [1\nb: 2")
    assert info.value.file is None and info.value.line >= 1


@pytest.mark.parametrize(
    "text, option",
    [
        ("? [a]\n: 1\n", ostrel.OPT_REJECT_COMPLEX_KEYS),
        ("a: !x 1\n", ostrel.OPT_PASSTHROUGH_TAG),
        ("a: !x 1\n", ostrel.OPT_ANNOTATED),
    ],
)
def test_options_of_other_roads_have_no_effect(text, option):
    doc = rt(text, option)
    assert isinstance(doc, ostrel.OstrelDocument)
    assert doc.to_yaml() == text.encode()


def test_tag_callbacks_are_not_called():
    called = []
    doc = ostrel.loads("a: !x 1\n", option=RT, tags={"!x": called.append}, tag_handler=lambda t, v: called.append(t))
    assert doc.to_dict() == {"a": "1"} and called == []


def test_duplicate_keys_error_names_the_later_key():
    text = "a: 1\n---\nb: {true: x, 1: y}\n"
    with pytest.raises(exceptions.OstrelDuplicateKeyError) as info:
        rt(text, ostrel.OPT_DUPLICATE_KEYS_ERROR)
    assert str(info.value) == "duplicate mapping key: 1 at line 3, column 14"
    assert (info.value.file, info.value.line, info.value.column) == (None, 3, 14)
    # Without the option a round-trip load keeps both pairs.
    assert rt(text).to_dict() == [{"a": 1}, {"b": {True: "y"}}]


def test_duplicate_keys_warnings(warnings):
    rt("a: 1\na: 2\na: 3\n<<: {}\n<<: {}\n", ostrel.OPT_DUPLICATE_KEYS_WARN)
    assert warnings() == [
        "duplicate mapping key 'a' at line 2, column 1; keeping the last value",
        "duplicate mapping key 'a' at line 3, column 1; keeping the last value",
    ]


def test_the_error_wins_over_the_warnings(warnings):
    with pytest.raises(exceptions.OstrelDuplicateKeyError):
        rt("a: 1\na: 2\n", ostrel.OPT_DUPLICATE_KEYS_ERROR | ostrel.OPT_DUPLICATE_KEYS_WARN)
    assert warnings() == []


def test_yaml11_warnings_come_before_the_upgrade_and_the_duplicate_error(warnings):
    # Under YAML 1.1 the upgrade makes "yes" the key "true": the duplicate
    # check then sees two "true" keys, after the warning was sent.
    with pytest.raises(exceptions.OstrelDuplicateKeyError, match="duplicate mapping key: true"):
        rt(
            "yes: 1\ntrue: 2\n",
            ostrel.OPT_YAML_1_1_WARN | ostrel.OPT_UPGRADE_1_1 | ostrel.OPT_DUPLICATE_KEYS_ERROR,
        )
    assert warnings() == ["YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line 1, column 1"]


def test_yaml11_warnings_need_yaml11(warnings):
    rt("a: yes\n", ostrel.OPT_YAML_1_1_WARN)
    assert warnings() == []
    rt("%YAML 1.1\n---\na: on\n", ostrel.OPT_YAML_1_1_WARN)
    assert warnings() == ["YAML 1.1 syntax 'on' resolves as bool in 1.1 but str in 1.2 at line 3, column 4"]


@pytest.mark.parametrize(
    "text, option, expected",
    [
        ("a: yes\nb: 'on'\nc: 0o17\n", 0, b'%YAML 1.2\n---\na: true\nb: \'on\'\nc: "0o17"\n'),
        ("a: 0o17\n", ostrel.OPT_SINGLE_QUOTES, b"%YAML 1.2\n---\na: '0o17'\n"),
        ("%YAML 1.1\n---\na: 1_000\n", 0, b"%YAML 1.2\n---\na: 1000\n"),
        ("# hdr\n---\na: x\n", 0, b"%YAML 1.2\n# hdr\n---\na: x\n"),
        ("a: 1e5\n", ostrel.OPT_PYYAML_COMPAT, b'%YAML 1.2\n---\na: "1e5"\n'),
        ("# no documents\n", 0, b"# no documents\n"),
    ],
)
def test_upgrade(text, option, expected):
    doc = rt(text, ostrel.OPT_UPGRADE_1_1 | option)
    assert doc.to_yaml() == expected
    # What the upgraded text means under YAML 1.2 is what the text meant.
    mode = ostrel.OPT_PYYAML_COMPAT if option & ostrel.OPT_PYYAML_COMPAT else ostrel.OPT_YAML_1_1
    assert ostrel.loads_all(expected) == ostrel.loads_all(text, option=mode)


def test_the_schema_checks_the_upgraded_first_document():
    schema = {"type": "object", "properties": {"a": {"type": "boolean"}}}
    with pytest.raises(exceptions.OstrelSchemaError):
        ostrel.loads("a: yes\n", option=RT, schema=schema)
    doc = ostrel.loads("a: yes\n", option=RT | ostrel.OPT_UPGRADE_1_1, schema=schema)
    assert doc.to_dict() == {"a": True}
    # Only the first document is checked.
    assert len(ostrel.loads("a: true\n--- 5\n", option=RT, schema=schema)) == 2


# ---- Bytes out. ----


@pytest.mark.parametrize(
    "data",
    [
        b"a:   1 # c\n\n\nb:  [x,y]\n",
        b"\xef\xbb\xbfa: 1",
        b"",
        "\u00e9t\u00e9: \u2603\n",
        b"--- a\n...\n--- b\n",
    ],
)
def test_unedited_documents_are_their_text(data):
    doc = rt(data)
    expected = data.encode() if isinstance(data, str) else data
    assert doc.to_yaml() == expected
    assert ostrel.dumps(doc) == expected
    assert ostrel.dumps(doc, option=ostrel.OPT_FLOW_STYLE | ostrel.OPT_NULL_AS_KEYWORD | ostrel.OPT_NULL_AS_TILDE) == (
        expected
    )


def test_utf16_input_comes_back_as_utf8():
    text = "\ufeffk: \u00fc\n"
    assert rt(text.encode("utf-16-le")).to_yaml() == text.encode()


def test_edited_documents_are_reemitted(testing):
    doc = rt("# top\na:   1    # one\nb:\n- x\n\n- {c: d}\n")
    testing.touch(doc)
    assert doc.to_yaml() == b"# top\na:   1    # one\nb:\n- x\n\n- {c: d}\n"
    doc = rt("a: 'x\n\n  y'\n...\n%YAML 1.2\n---\nb: 2\n", ostrel.OPT_NULL_AS_TILDE)
    testing.touch(doc, 1)
    assert doc.to_yaml() == b'a: "x\\ny"\n...\n%YAML 1.2\n---\nb: 2\n'


def test_to_json_of_documents():
    assert ostrel.to_json(rt("")) == b"null"
    doc = rt("a: &x [1, 2]\nb: *x\n")
    assert ostrel.to_json(doc) == ostrel.to_json(doc.to_dict()) == b'{"a":[1,2],"b":[1,2]}'
    assert ostrel.to_json(rt("--- 1\n--- [2]\n"), option=ostrel.OPT_INDENT_2) == b"[\n  1,\n  [\n    2\n  ]\n]"
    assert ostrel.to_json(rt("t: 2020-01-02\n", ostrel.OPT_TIMESTAMPS)) == b'{"t":"2020-01-02"}'


# ---- Members. ----


@pytest.mark.parametrize(
    "text, length, keys",
    [
        ("", 0, TypeError("keys() is only available on a single mapping document")),
        ("a: 1\nb: 2\na: 3\n", 2, ["a", "b"]),
        ("{1: x, 0x1: y, 1.0: z, '1': w}", 2, [1, "1"]),
        ("[a, b]: 1\n? [a, b]\n: 2\n", 1, [["a", "b"]]),
        ("&k a: 1\n*k : 2\n", 1, ["a"]),
        ("- 1\n- 2\n- 3\n", 3, TypeError("node is not a mapping")),
        ("scalar", 1, TypeError("node is not a mapping")),
        ("a: 1\n--- b\n--- [c]\n", 3, TypeError("keys() is only available on a single mapping document")),
    ],
)
def test_len_and_keys(text, length, keys):
    doc = rt(text)
    assert len(doc) == length
    if isinstance(keys, Exception):
        with pytest.raises(type(keys), match=re.escape(str(keys))):
            doc.keys()
    else:
        assert doc.keys() == keys


def test_to_dict():
    doc = rt("base: &b {x: 1, y: 2}\nd: {<<: *b, y: 3}\ns: &s [1]\nt: *s\nn: !!null\nm:\n")
    value = doc.to_dict()
    assert value == {"base": {"x": 1, "y": 2}, "d": {"x": 1, "y": 3}, "s": [1], "t": [1], "n": None, "m": None}
    assert value["s"] is value["t"]
    assert doc.to_dict() is not doc.to_dict()
    assert rt("--- 1\n--- [2]\n").to_dict() == [1, [2]]
    assert rt("").to_dict() == []
    assert rt("<<: [{a: 1}, 5]\n").to_dict() == {"a": 1, "<<": [5]}
    assert rt("{[1, 2]: a, {k: v}: b}").to_dict() == {(1, 2): "a", (("k", "v"),): "b"}


def test_to_dict_follows_the_load_options():
    assert rt("t: 2020-01-02\n", ostrel.OPT_TIMESTAMPS).to_dict()["t"].isoformat() == "2020-01-02"
    assert rt("t: '2020-01-02'\n", ostrel.OPT_TIMESTAMPS).to_dict() == {"t": "2020-01-02"}
    assert rt("a: yes\n", ostrel.OPT_YAML_1_1).to_dict() == {"a": True}
    # After the upgrade the document reads as YAML 1.2 (its text says 1.2 now).
    assert rt("a: yes\n", ostrel.OPT_UPGRADE_1_1).to_dict() == {"a": True}


def test_repr_range_and_origin():
    doc = rt("# c\n  a: 1\n  b: [2,\n     3]\n")
    assert repr(doc) == "OstrelDocument(documents=1)"
    # The root ends where its last-ending child ends (the "3").
    assert doc.range() == (2, 3, 4, 7)
    assert rt("").range() is None
    assert repr(rt("--- 1\n--- 2\n")) == "OstrelDocument(documents=2)"
    assert doc.origin is None
    assert doc.set_origin("conf/app.yaml") is None
    assert doc.origin == "conf/app.yaml"
    doc.set_origin(path="other.yaml")
    assert doc.origin == "other.yaml"
    with pytest.raises(TypeError) as info:
        doc.set_origin(Path("p.yaml"))
    assert info.value.__notes__ == ["while processing 'path'"]
    with pytest.raises(TypeError):
        doc.set_origin()


def test_the_class_cannot_be_made_from_python():
    with pytest.raises(TypeError):
        ostrel.OstrelDocument()
    assert ostrel.OstrelDocument.to_yaml.__text_signature__ == "($self)"
    assert ostrel.OstrelDocument.get.__text_signature__ == "($self, key, default)"
    assert ostrel.OstrelDocument.save.__text_signature__ == "($self, path=None)"
    with pytest.raises(TypeError):
        rt("a: 1\n").get("a")  # both arguments are required
    assert ostrel.OstrelDocument.to_yaml.__doc__.startswith("Serialize the document back to YAML bytes")


# Which borrow each member takes, seen from Python code that runs while an
# operation holds the document (a key's __eq__ or __hash__ during item
# access does this).
READERS = {
    "to_yaml": lambda d: d.to_yaml(),
    "dumps": lambda d: ostrel.dumps(d),
    "to_json": lambda d: ostrel.to_json(d),
    "len": len,
    "repr": repr,
    "range": lambda d: d.range(),
    "origin": lambda d: d.origin,
    "keys": lambda d: d.keys(),
    "to_dict": lambda d: d.to_dict(),
}


@pytest.mark.parametrize("member", sorted(READERS))
def test_readers_take_a_shared_borrow(testing, member):
    doc = rt("a: 1\n")
    read = READERS[member]
    expected = read(doc)
    assert testing.while_borrowed(doc, "shared", lambda: read(doc)) == expected
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        testing.while_borrowed(doc, "exclusive", lambda: read(doc))


def test_set_origin_takes_an_exclusive_borrow(testing):
    doc = rt("a: 1\n")
    for kind in ("shared", "exclusive"):
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            testing.while_borrowed(doc, kind, lambda: doc.set_origin("x"))
    assert doc.origin is None
    testing.while_borrowed(doc, "shared", lambda: doc.to_yaml())
    doc.set_origin("x")  # every borrow was given back
    assert doc.origin == "x"


# ---- The corpus. ----


def corpus():
    files = []
    bench = SHARED / "bench-data"
    if bench.is_dir():
        files += sorted(p for p in bench.iterdir() if p.suffix != ".md")
    suite = SHARED / "testdata" / "yaml-test-suite"
    if suite.is_dir():
        for directory, _, names in sorted(os.walk(suite)):
            if "in.yaml" in names and "error" not in names:
                files.append(Path(directory) / "in.yaml")
    return files


@pytest.mark.skipif(not corpus(), reason="../shared is not available")
def test_corpus_round_trips(testing):
    checked = 0
    for path in corpus():
        data = path.read_bytes()
        try:
            values = ostrel.loads_all(data)
        except ostrel.exceptions.OstrelError:
            continue  # the conformance tests' business
        doc = ostrel.loads(data, option=RT)
        assert doc.to_yaml() == data, path
        for index in range(len(values)):
            testing.touch(doc, index)
        written = doc.to_yaml()
        assert repr(ostrel.loads_all(written)) == repr(values), f"{path}\n{written.decode()}"
        checked += 1
    assert checked > 300
