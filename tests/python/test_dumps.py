"""dumps: Python objects to YAML bytes, through the options that shape the text.

The writer's own rules are tested in C++ (tests/cpp/encode); these cases check
that Python objects arrive as the right values and that every option reaches
the writer.
"""

import collections
import enum
import threading

import pytest

import ostrel
from ostrel import (
    OPT_EXPLICIT_END,
    OPT_EXPLICIT_START,
    OPT_FLOW_STYLE,
    OPT_INDENT_2,
    OPT_INDENT_4,
    OPT_INDENTLESS_SEQUENCES,
    OPT_NULL_AS_KEYWORD,
    OPT_NULL_AS_TILDE,
    OPT_PYYAML_COMPAT,
    OPT_SINGLE_QUOTES,
    OPT_SORT_KEYS,
    OPT_YAML_1_1,
    OstrelTag,
    dumps,
)

LAYOUTS = [
    ({"a": 1, "b": [1, 2]}, 0, b"a: 1\nb:\n  - 1\n  - 2\n"),
    ({"a": 1, "b": [1, 2]}, OPT_INDENTLESS_SEQUENCES, b"a: 1\nb:\n- 1\n- 2\n"),
    ({"a": {"b": [1, 2]}}, OPT_INDENT_4, b"a:\n    b:\n        - 1\n        - 2\n"),
    ({"a": {"b": [1, 2]}}, OPT_INDENT_2, b"a:\n  b:\n    - 1\n    - 2\n"),
    ([{"a": 1, "b": 2}], 0, b"- a: 1\n  b: 2\n"),
    ([[1, 2]], 0, b"-\n  - 1\n  - 2\n"),
    ({"a": {}, "b": []}, 0, b"a: {}\nb: []\n"),
    ({"a": [1, 2], "b": {"c": "d"}}, OPT_FLOW_STYLE, b"{a: [1, 2], b: {c: d}}\n"),
    # The three null styles: nothing after "key:" and "-" by default.
    ({"a": None, "b": [None]}, 0, b"a:\nb:\n  -\n"),
    ({"a": None, "b": [None]}, OPT_NULL_AS_KEYWORD, b"a: null\nb:\n  - null\n"),
    ({"a": None, "b": [None]}, OPT_NULL_AS_TILDE, b"a: ~\nb:\n  - ~\n"),
    (None, 0, b"null\n"),
    ({}, 0, b"{}\n"),
    # Literal blocks and their chomping headers.
    ({"k": "line1\nline2\n"}, 0, b"k: |\n  line1\n  line2\n"),
    ({"k": "line1\nline2"}, 0, b"k: |-\n  line1\n  line2\n"),
    ({"k": "line1\nline2\n\n"}, 0, b"k: |+\n  line1\n  line2\n\n"),
    ("x", OPT_EXPLICIT_START | OPT_EXPLICIT_END, b"---\nx\n...\n"),
    ({"b": 1, "a": 2, 1: 3, None: 4}, OPT_SORT_KEYS, b"null: 4\n1: 3\na: 2\nb: 1\n"),
    ({"b": 1, "a": 2}, 0, b"b: 1\na: 2\n"),
    # Tagged values and keys; a later tagged key takes the explicit form.
    ({"a": OstrelTag("!t", [1, 2])}, 0, b"a: !t\n  - 1\n  - 2\n"),
    ({"a": 1, OstrelTag("!t", "k"): 2}, 0, b"a: 1\n? !t k\n: 2\n"),
    (OstrelTag("!<tag:x.org,2024:a>", {"k": "v"}), 0, b"!<tag:x.org,2024:a>\n  k: v\n"),
    # Quoting preferences.
    (["", "-x", "'a"], 0, b"- \"\"\n- \"-x\"\n- \"'a\"\n"),
    (["", "-x", "'a"], OPT_SINGLE_QUOTES, b"- ''\n- '-x'\n- \"'a\"\n"),
]


@pytest.mark.parametrize("value, option, expected", LAYOUTS)
def test_layout(value, option, expected):
    assert dumps(value, option=option) == expected


@pytest.mark.parametrize("mode", [0, OPT_YAML_1_1, OPT_PYYAML_COMPAT], ids=["yaml12", "yaml11", "pyyaml"])
def test_long_keys_take_the_explicit_form_in_flow_mappings(mode):
    # Readers refuse implicit keys over 1024 characters, in flow as in block.
    long, limit = "a" * 1100, "b" * 1024
    data = {long: 1, "k": {limit: [long], long: {long: 2}}}
    text = dumps(data, option=mode | OPT_FLOW_STYLE)
    assert text.decode() == f"{{? {long} : 1, k: {{{limit}: [{long}], ? {long} : {{? {long} : 2}}}}}}\n"
    assert ostrel.loads(text, option=mode) == data
    yaml = pytest.importorskip("yaml")
    assert yaml.safe_load(text) == data
    # A collection key is measured as written.
    key = ("c" * 600, "d" * 600)
    text = dumps({key: 1}, option=mode | OPT_FLOW_STYLE)
    assert text.decode() == f"{{? [{key[0]}, {key[1]}] : 1}}\n"
    assert ostrel.loads(text, option=mode) == {key: 1}


def test_width_folds_flow_collections_and_quoted_strings():
    assert dumps([1000, 2000, 3000], option=OPT_FLOW_STYLE, width=10) == b"[1000, 2000,\n  3000]\n"
    assert dumps({"k": "alpha beta gamma delta epsilon"}, width=20) == b'k: "alpha beta gamma\n   delta epsilon"\n'
    # 0 is the same as no width.
    assert dumps({"k": "alpha beta gamma delta epsilon"}, width=0) == b"k: alpha beta gamma delta epsilon\n"
    # A width past 32 bits never folds (it is not refused either).
    assert dumps([1000, 2000, 3000], option=OPT_FLOW_STYLE, width=2**40) == b"[1000, 2000, 3000]\n"


# Text that YAML 1.1 readers take for something else is quoted only in the
# YAML 1.1 modes.
@pytest.mark.parametrize(
    "text, core, yaml11, pyyaml",
    [
        ("y", b"y\n", b'"y"\n', b"y\n"),
        ("12:30", b"12:30\n", b'"12:30"\n', b'"12:30"\n'),
        ("2001-12-14", b"2001-12-14\n", b'"2001-12-14"\n', b'"2001-12-14"\n'),
        ("yes", b'"yes"\n', b'"yes"\n', b'"yes"\n'),
        ("1_000", b'"1_000"\n', b'"1_000"\n', b'"1_000"\n'),
        ("foo-bar", b"foo-bar\n", b"foo-bar\n", b"foo-bar\n"),
    ],
)
def test_resolver_mode_reaches_the_quoting_decision(text, core, yaml11, pyyaml):
    assert dumps(text) == core
    assert dumps(text, option=OPT_YAML_1_1) == yaml11
    # PyYAML-compatible mode wins over YAML 1.1.
    assert dumps(text, option=OPT_PYYAML_COMPAT | OPT_YAML_1_1) == pyyaml


class Color(enum.IntEnum):
    RED = 1


class Word(str, enum.Enum):
    HELLO = "hello"


class Dict(dict):
    def items(self):  # not consulted: the dict's own storage is read
        raise AssertionError


class List(list):
    def __iter__(self):  # consulted: subclasses are iterated
        return iter([9])


Point = collections.namedtuple("Point", "x y")


class Big(int):
    def __str__(self):  # the digits come from the int value, not from here
        return "nope"

    __repr__ = __str__


@pytest.mark.parametrize(
    "value, expected",
    [
        (True, b"true\n"),
        ([True, False, 1, 0], b"- true\n- false\n- 1\n- 0\n"),
        (2**64, b"18446744073709551616\n"),
        (-(2**63), b"-9223372036854775808\n"),
        (-(2**200), ("-" + str(2**200)).encode() + b"\n"),
        (Big(2**70), b"1180591620717411303424\n"),
        (Big(7), b"7\n"),
        (1.5, b"1.5\n"),
        (float("-inf"), b"-.inf\n"),
        (Color.RED, b"1\n"),
        (Word.HELLO, b"hello\n"),
        ((1, "a"), b"- 1\n- a\n"),
        (Point(1, 2), b"- 1\n- 2\n"),
        (frozenset(["x"]), b"- x\n"),
        ({(1, 2): "v"}, b"[1, 2]: v\n"),
        (b"caf\xc3\xa9", "café\n".encode()),
        (Dict(a=1), b"a: 1\n"),
        (List([1, 2]), b"- 9\n"),
        ("\U0001f600 \u00e9", "\U0001f600 \u00e9\n".encode()),
    ],
)
def test_python_types(value, expected):
    assert dumps(value) == expected


def test_sets_are_sequences_in_iteration_order():
    value = {3, 1, 2}
    assert dumps(value) == b"".join(b"- %d\n" % item for item in value)


def test_both_null_flags_refused():
    with pytest.raises(ValueError, match="^OPT_NULL_AS_KEYWORD and OPT_NULL_AS_TILDE are mutually exclusive$"):
        dumps({}, option=OPT_NULL_AS_KEYWORD | OPT_NULL_AS_TILDE)


def test_a_dict_changed_by_default_does_not_disturb_the_walk():
    data = {"a": object(), "b": 1}

    def default(obj):
        data.clear()
        data.update({i: i for i in range(100)})
        return "x"

    assert dumps(data, default=default) == b"a: x\nb: 1\n"


def test_a_list_emptied_by_default_does_not_disturb_the_walk():
    data = [object(), "kept", "kept"]

    def default(obj):
        data.clear()
        return "x"

    assert dumps(data, default=default) == b"- x\n- kept\n- kept\n"


def test_text_is_written_from_copies_while_other_threads_run():
    # The writer runs without the interpreter lock. Another thread replaces
    # (and so frees) every string meanwhile: each output must still be one of
    # the two states, whole.
    def fresh(tag):
        return ["".join([tag, str(i)]) * 20 for i in range(3000)]

    data = fresh("a")
    expected = {dumps(fresh("a")), dumps(fresh("b"))}
    stop = threading.Event()

    def mutate():
        while not stop.is_set():
            data[:] = fresh("b")
            data[:] = fresh("a")

    mutator = threading.Thread(target=mutate)
    mutator.start()
    try:
        outputs = [dumps(data) for _ in range(30)]
    finally:
        stop.set()
        mutator.join()
    assert set(outputs) <= expected


@pytest.mark.parametrize("depth", [1, 40, 400])
def test_large_texts_whatever_the_room_guessed_for_them(depth):
    # Large texts are written straight into their bytes object, sized from
    # the tree; deep nesting outgrows that guess through its indentation,
    # long texts and wide lists do not. Every road gives the same bytes.
    nested = leaf = {}
    for _ in range(depth - 1):
        leaf["k"] = leaf = {}
    leaf["k"] = "v"
    lines = ["".join(("  " * i, "k:")) for i in range(depth - 1)] + ["  " * (depth - 1) + "k: v"]
    assert dumps(nested) == ("\n".join(lines) + "\n").encode()
    text = "line of a long text\n" * (depth * 50)
    assert dumps({"t": text}) == b"t: |\n" + b"".join(b"  line of a long text\n" for _ in range(depth * 50))
    assert dumps(list(range(depth * 100))) == "".join(f"- {i}\n" for i in range(depth * 100)).encode()
    assert ostrel.loads(dumps([nested, text])) == [nested, text]
