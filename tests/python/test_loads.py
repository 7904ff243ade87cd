"""loads and loads_all on the plain road: settings, conversion, errors, warnings."""

import datetime
import json
import logging
import re
import sys
import threading
import time

import pytest

import ostrel
from ostrel import (
    OPT_DUPLICATE_KEYS_ERROR,
    OPT_DUPLICATE_KEYS_WARN,
    OPT_PASSTHROUGH_TAG,
    OPT_PYYAML_COMPAT,
    OPT_REJECT_COMPLEX_KEYS,
    OPT_ROUND_TRIP,
    OPT_TIMESTAMPS,
    OPT_UPGRADE_1_1,
    OPT_YAML_1_1,
    OPT_YAML_1_1_WARN,
    OstrelTag,
)
from ostrel.exceptions import (
    OstrelComplexKeyError,
    OstrelDecodeError,
    OstrelDuplicateKeyError,
    OstrelParseError,
)

TAGS_ERROR = "tags must be a dict (or Tags) mapping each tag name to a callable"
REFUSED = (
    "loads_all() does not support OPT_INCLUDES, OPT_SECRETS, OPT_ENV_VAR, or OPT_ROUND_TRIP; "
    "use loads() for include resolution and round-trip editing"
)


@pytest.fixture
def warnings(caplog):
    """The messages sent to the "ostrel" logger during the test."""
    caplog.set_level(logging.WARNING, logger="ostrel")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "ostrel"]


# --- Which rules resolve scalars -------------------------------------------

V12 = "%YAML 1.2\n---\n"
V11 = "%YAML 1.1\n---\n"


# (directive prefix, option, "x: yes", "x: y", "x: 2001-12-14")
RESOLVER_MATRIX = [
    ("", 0, "yes", "y", "2001-12-14"),
    ("", OPT_YAML_1_1, True, True, "2001-12-14"),
    ("", OPT_UPGRADE_1_1, True, True, "2001-12-14"),
    # PyYAML's narrower rules: "y" stays a string, timestamps are dates.
    ("", OPT_PYYAML_COMPAT, True, "y", datetime.date(2001, 12, 14)),
    (V11, 0, True, True, "2001-12-14"),
    (V12, OPT_YAML_1_1, "yes", "y", "2001-12-14"),
    ("%YAML 1.0\n---\n", OPT_UPGRADE_1_1, "yes", "y", "2001-12-14"),
    # The compatible mode holds even against a directive.
    (V12, OPT_PYYAML_COMPAT, True, "y", datetime.date(2001, 12, 14)),
    ("", OPT_TIMESTAMPS, "yes", "y", datetime.date(2001, 12, 14)),
]


@pytest.mark.parametrize("prefix, option, yes, y, date", RESOLVER_MATRIX)
def test_resolver_mode(prefix, option, yes, y, date):
    assert ostrel.loads(prefix + "x: yes", option=option) == {"x": yes}
    assert ostrel.loads(prefix + "x: y", option=option) == {"x": y}
    assert ostrel.loads(prefix + "x: 2001-12-14", option=option) == {"x": date}
    assert ostrel.loads_all(prefix + "x: yes", option=option) == [{"x": yes}]


@pytest.mark.parametrize(
    "text, option, count",
    [
        ("x: yes\nz: on", OPT_YAML_1_1 | OPT_YAML_1_1_WARN, 2),
        (V11 + "x: yes", OPT_YAML_1_1_WARN, 1),
        ("x: yes", OPT_YAML_1_1_WARN, 0),  # the stream is YAML 1.2: nothing to warn about
        (V12 + "x: yes", OPT_YAML_1_1 | OPT_YAML_1_1_WARN, 0),
        ("x: yes", OPT_YAML_1_1, 0),
    ],
)
def test_yaml11_warnings(warnings, text, option, count):
    ostrel.loads(text, option=option)
    logged = warnings()
    assert len(logged) == count
    if count:
        assert logged[0].startswith("YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line ")


# --- Duplicate and complex keys --------------------------------------------

DUPLICATES = "a: 1\nb: 2\na: 3\nc: {x: 1, x: 2}\n"


def test_duplicate_keys_default_keeps_last_value_first_position(warnings):
    assert list(ostrel.loads(DUPLICATES).items()) == [("a", 3), ("b", 2), ("c", {"x": 2})]
    assert warnings() == []


def test_duplicate_keys_warn(warnings):
    assert ostrel.loads(DUPLICATES, option=OPT_DUPLICATE_KEYS_WARN) == {"a": 3, "b": 2, "c": {"x": 2}}
    assert warnings() == [
        "duplicate mapping key 'a' at line 3, column 1; keeping the last value",
        "duplicate mapping key 'x' at line 4, column 11; keeping the last value",
    ]


def test_duplicate_keys_warn_in_every_document_of_loads_all(warnings):
    ostrel.loads_all("a: 1\na: 2\n---\nb: 1\nb: 2\n", option=OPT_DUPLICATE_KEYS_WARN)
    assert len(warnings()) == 2


def test_duplicate_keys_error_beats_warning(warnings):
    for fn in (ostrel.loads, ostrel.loads_all):
        with pytest.raises(OstrelDuplicateKeyError) as info:
            fn(DUPLICATES, option=OPT_DUPLICATE_KEYS_ERROR | OPT_DUPLICATE_KEYS_WARN)
        assert (info.value.file, info.value.line, info.value.column) == (None, 3, 1)
        assert str(info.value).endswith(" at line 3, column 1")
    assert warnings() == []


def test_equal_keys_collide_as_python_keys():
    result = ostrel.loads("{1: a, 1.0: b, true: c}")
    assert result == {1: "c"}
    assert type(next(iter(result))) is int


# Two keys, the switches under which they are read, and whether the dict
# built from them holds them as one key. Duplicate detection (error and
# warning) and merge keys must agree with the dict: an explicit key wins
# over a merged one exactly when the dict would hold them as one.
KEY_PAIRS = [
    ("1", "1.0", 0, True),
    ("true", "1", 0, True),
    ("0.0", "-0.0", 0, True),
    ("false", "-0.0", 0, True),
    ("1e20", "100000000000000000000", 0, True),
    ("'1'", "1", 0, False),
    ("'2001-12-14'", "2001-12-14", OPT_TIMESTAMPS, False),
    ("2001-12-14T21:59:43Z", "2001-12-14T16:59:43-05:00", OPT_TIMESTAMPS, True),
    ("2001-12-14T21:59:43Z", "2001-12-14T16:59:43-05:00", OPT_PYYAML_COMPAT, True),
    ("2001-12-15 00:30:00 +1", "2001-12-14 23:30:00 Z", OPT_TIMESTAMPS, True),
    ("2001-12-14 21:59:43.1", "2001-12-14t21:59:43.100", OPT_TIMESTAMPS, True),
    ("2001-12-14 21:59:43", "2001-12-14 21:59:43 Z", OPT_TIMESTAMPS, False),
    ("2001-12-14", "2001-12-14 00:00:00", OPT_TIMESTAMPS, False),
    ("2001-12-14T21:59:43Z", "2001-12-14T21:59:43.000001Z", OPT_TIMESTAMPS, False),
    ("!custom a", "a", 0, True),
    ("!a 1", "!b 1", 0, True),
    ("!!str 1", "1", 0, False),
    ("{a: 1}", "[[a, 1.0]]", 0, True),
    ("[1, {a: 1}]", "[true, [[a, 1]]]", 0, True),
]


@pytest.mark.parametrize("first, second, option, same", KEY_PAIRS)
def test_duplicates_and_merges_agree_with_the_dict(first, second, option, same, warnings):
    text = f"? {first}\n: a\n? {second}\n: b\n"
    assert (len(ostrel.loads(text, option=option)) == 1) is same
    if same:
        with pytest.raises(OstrelDuplicateKeyError):
            ostrel.loads(text, option=option | OPT_DUPLICATE_KEYS_ERROR)
    else:
        ostrel.loads(text, option=option | OPT_DUPLICATE_KEYS_ERROR)
    ostrel.loads(text, option=option | OPT_DUPLICATE_KEYS_WARN)
    assert len(warnings()) == same
    # The explicit key keeps its value, whether the "<<" comes first or last.
    merged_after = ostrel.loads(f"? {first}\n: a\n<<:\n  ? {second}\n  : b\n", option=option)
    merged_before = ostrel.loads(f"<<:\n  ? {second}\n  : b\n? {first}\n: a\n", option=option)
    for merged in (merged_after, merged_before):
        assert sorted(merged.values()) == (["a"] if same else ["a", "b"])


def test_collection_keys_become_tuples():
    assert ostrel.loads("? [a, [b, c]]\n: 1") == {("a", ("b", "c")): 1}
    assert ostrel.loads("? {x: 1, y: [2]}\n: 1") == {(("x", 1), ("y", (2,))): 1}
    assert ostrel.loads("? {x: 1, x: 2}\n: 1") == {(("x", 1), ("x", 2)): 1}  # pairs stay separate
    with pytest.raises(OstrelComplexKeyError) as info:
        ostrel.loads("a: 1\n? [a]\n: 1", option=OPT_REJECT_COMPLEX_KEYS)
    assert (info.value.line, info.value.column) == (2, 1)


def test_unhashable_key():
    with pytest.raises(OstrelDecodeError, match="^mapping key is not hashable in Python$"):
        ostrel.loads("? !t {x: 1}\n: 1")
    with pytest.raises(OstrelDecodeError, match="^mapping key is not hashable in Python$"):
        ostrel.loads("? [!t {x: 1}]\n: 1")
    with pytest.raises(OstrelDecodeError, match="^mapping key is not hashable in Python$"):
        ostrel.loads("!k a: 1", tag_handler=lambda tag, value: [value])
    (key,) = ostrel.loads("? !t {x: 1}\n: 1", option=OPT_PASSTHROUGH_TAG)
    assert isinstance(key, OstrelTag) and key.value == {"x": 1}


class FailingKey:
    """A key (made by a tag callback) whose hash or comparison raises."""

    def __init__(self, error, in_eq=False):
        self.error, self.in_eq = error, in_eq

    def __hash__(self):
        if self.in_eq:
            return hash("a")
        raise self.error

    def __eq__(self, other):
        raise self.error


class Boom(Exception):
    pass


@pytest.mark.parametrize("error", [KeyboardInterrupt, MemoryError, Boom], ids=lambda e: e.__name__)
@pytest.mark.parametrize("text", ["!k x: 1", "? [!k x]\n: 1", "? [[!k x]]\n: 1"], ids=["key", "tuple", "nested"])
def test_errors_from_hashing_a_key_pass_unchanged(error, text):
    # Only a TypeError from hashing means "not hashable"; an interrupt or a
    # failure of the key's own code is the caller's, as raised.
    with pytest.raises(error):
        ostrel.loads(text, tags={"!k": lambda _: FailingKey(error)})
    with pytest.raises(OstrelDecodeError, match="^mapping key is not hashable in Python$"):
        ostrel.loads(text, tags={"!k": lambda _: FailingKey(TypeError)})


def test_a_type_error_from_comparing_keys_is_not_unhashable():
    # The key hashes like "a", so the dict compares the two: that TypeError
    # comes from __eq__ and passes unchanged.
    with pytest.raises(TypeError):
        ostrel.loads("a: 1\n!k x: 2", tags={"!k": lambda _: FailingKey(TypeError, in_eq=True)})


# --- Key strings -------------------------------------------------------------


def test_equal_keys_are_one_object_within_a_call():
    first, second = ostrel.loads_all("name: 1\nsub: {name: 2}\n---\nname: 3\n")
    keys = [next(iter(first)), next(iter(first["sub"])), next(iter(second))]
    assert keys[0] is keys[1] is keys[2]


def test_equal_keys_stay_one_object_past_the_shared_key_table():
    # More distinct keys than the process-wide table holds, and a nested
    # load from a callback between their uses: neither may replace a key
    # the outer call already handed out.
    names = [f"k{i}" for i in range(10000)]
    body = "".join(f"{name}: 1\n" for name in names)
    inner = ostrel.loads
    text = f"{body}---\nx: !nested {{{', '.join(names[:50])}}}\n---\n{body}"
    first, nested, second = ostrel.loads_all(text, tags={"!nested": lambda v: inner(body)})
    assert all(a is b for a, b in zip(first, second, strict=True))
    assert list(nested["x"]) == names


def test_keys_are_not_interned():
    # Interned strings are immortal: a process loading documents keyed by
    # ids would keep every id forever.
    text = "zq-unique-key-8e1f7a: 1"
    (key,) = ostrel.loads(text)
    assert sys.getrefcount(key) < 100
    assert sys.intern("".join(["zq-unique-key-", "8e1f7a"])) is not key


def test_strings():
    text = 'a: "x\\0y"\n\u00e9t\u00e9: [\u65e5\u672c, "\\U0001F600", caf\u00e9, ""]\n'
    assert ostrel.loads(text) == {"a": "x\x00y", "\u00e9t\u00e9": ["\u65e5\u672c", "\U0001f600", "caf\u00e9", ""]}


@pytest.mark.parametrize(
    "pattern",
    [
        "caf\u00e9 \u00fcber\u00df",  # accented Latin-1 between ASCII
        "\u043f\u0440\u0438\u0432\u0435\u0442 ",  # two-byte letters between spaces
        "\u00e9t\u00e9 \u0416",  # two bytes throughout, one wider than Latin-1
        "\u65e5\u672c\u8a9e\u3002",  # three-byte runs
        "ab\u65e5\u0436c\u00e9\u672c\u07ff\u0800",  # every width mixed, the edges of each
        "\u0436" * 7 + "\u65e5" * 5 + "x" * 17,  # runs crossing step edges
        "\u0436\U0001f600",  # four-byte characters
    ],
)
def test_wide_strings_at_every_length_and_offset(pattern):
    # Long texts are decoded in steps of several bytes: every length and
    # starting offset puts characters across the edges of those steps.
    for start in range(len(pattern)):
        for length in (1, 15, 16, 17, 31, 47, 48, 49, 64, 100, 257):
            value = (pattern * (length // len(pattern) + 2))[start : start + length]
            text = "- " + json.dumps(value, ensure_ascii=False) + "\n"
            assert ostrel.loads(text) == [value], (start, length)


# --- Numbers and timestamps ------------------------------------------------


@pytest.mark.parametrize(
    "text, option, expected",
    [
        ("123456789012345678901234567890", 0, 123456789012345678901234567890),
        ("-123456789012345678901234567890", 0, -123456789012345678901234567890),
        ("+123456789012345678901234567890", 0, 123456789012345678901234567890),
        ("9223372036854775807", 0, 2**63 - 1),
        ("-9223372036854775808", 0, -(2**63)),
        ("9223372036854775808", 0, 2**63),
        ("123_456_789_012_345_678_901_234_567_890", OPT_YAML_1_1, 123456789012345678901234567890),
        ("0x10000000000000000", 0, 2**64),
        ("9" * 4300, 0, int("9" * 4300)),
        ("9" * 4301, 0, "9" * 4301),  # beyond the interpreter's digit limit: the text itself
        ("1_" + "0" * 4300, OPT_YAML_1_1, "1" + "0" * 4300),
    ],
    ids=lambda v: str(v)[:24],
)
def test_integers(text, option, expected):
    value = ostrel.loads(text, option=option)
    assert value == expected and type(value) is type(expected)


@pytest.mark.parametrize(
    "prefix, base, digits, option",
    [
        ("0x", 16, "0123456789abcdef" * 65536, 0),
        ("-0x", 16, "fedcba9876543210" * 5000, 0),
        ("0o", 8, "1234567" * 20000, 0),
        ("0b", 2, "1101" * 50000, OPT_YAML_1_1),
        ("-0", 8, "7654321" * 20000, OPT_YAML_1_1),
    ],
    ids=["hex-1MiB", "negative-hex", "octal", "binary", "yaml11-octal"],
)
def test_large_based_literals_convert_exactly(prefix, base, digits, option):
    # Far beyond the interpreter's digit limit, so the decimal text itself
    # comes back; it must be exactly Python's own conversion.
    value = ostrel.loads(prefix + digits, option=option)
    limit = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(0)
    try:
        number = int(digits, base)
        expected = str(-number if prefix.startswith("-") else number)
    finally:
        sys.set_int_max_str_digits(limit)
    assert type(value) is str and value == expected


def test_floats():
    result = ostrel.loads("[1.5, -0.0, .inf, -.inf, .nan, 1e3]")
    assert result[:2] == [1.5, 0.0] and str(result[1]) == "-0.0"
    assert result[2:4] == [float("inf"), float("-inf")]
    assert result[4] != result[4] and result[5] == 1000.0


def test_timestamps():
    text = (
        "- 2001-12-14t21:59:43.10-05:00\n"
        "- 2001-12-14 21:59:43.10 +5:30\n"
        "- 2002-12-14\n"
        "- 2001-12-14T21:59:43Z\n"
        "- 2001-12-14 21:59:43.000001\n"
        "- 2002-02-30\n"
    )
    aware, plus, date, utc, naive, invalid = ostrel.loads(text, option=OPT_TIMESTAMPS)
    assert aware == datetime.datetime(
        2001, 12, 14, 21, 59, 43, 100000, tzinfo=datetime.timezone(datetime.timedelta(hours=-5))
    )
    assert aware.utcoffset() == datetime.timedelta(hours=-5)
    assert plus.utcoffset() == datetime.timedelta(hours=5, minutes=30)
    assert type(date) is datetime.date and date == datetime.date(2002, 12, 14)
    assert utc.utcoffset() == datetime.timedelta(0) and utc.tzinfo is not None
    assert naive.tzinfo is None and naive.microsecond == 1
    assert invalid == "2002-02-30"
    assert ostrel.loads("- 2002-12-14") == ["2002-12-14"]  # only when asked for


# --- Custom tags -------------------------------------------------------------


def test_tag_dispatch_order():
    calls = []

    def record(name):
        return lambda *args: calls.append((name, args)) or name

    text = "a: !<x> 1"
    assert ostrel.loads(text, tags={"x": record("tags")}, tag_handler=record("handler")) == {"a": "tags"}
    assert calls == [("tags", ("1",))]
    calls.clear()
    # A miss in `tags` falls through to the handler, which sees the lookup form.
    assert ostrel.loads(text, tags={"y": record("tags")}, tag_handler=record("handler")) == {"a": "handler"}
    assert calls == [("handler", ("x", "1"))]
    (tag,) = ostrel.loads(text, option=OPT_PASSTHROUGH_TAG).values()
    assert (tag.tag, tag.value) == ("!<x>", "1")
    assert ostrel.loads(text, tags={}) == {"a": "1"}  # no taker: the tag is dropped


def test_tags_apply_bottom_up():
    calls = []

    def handler(tag, value):
        calls.append((tag, value))
        return {"tag": tag, "value": value}

    result = ostrel.loads("!outer [!inner 1, {k: !inner 2}]", tag_handler=handler)
    assert [tag for tag, _ in calls] == ["!inner", "!inner", "!outer"]
    assert result["value"][0] == {"tag": "!inner", "value": "1"}
    assert calls[-1][1][1] == {"k": {"tag": "!inner", "value": "2"}}


def test_tag_texts_and_core_tags():
    seen = []
    text = "%TAG !e! tag:example.com,2000:\n---\n[!e!foo 1, !local 2, !!str 3, !!int '4']"
    result = ostrel.loads(text, tag_handler=lambda tag, value: seen.append(tag) or value)
    assert seen == ["tag:example.com,2000:foo", "!local"]
    assert result == ["1", "2", "3", 4]


def test_callbacks_never_see_half_built_containers(run_python):
    # A callback that walks every object the collector knows must find each
    # list and tuple complete: one with empty slots crashes the interpreter
    # when iterated. Items, tuple keys, pairs of mapping keys and the list of
    # documents are all built while callbacks run.
    out = run_python(
        """
        import gc, ostrel

        def walk(tag, value):
            for obj in gc.get_objects():
                if type(obj) in (list, tuple):
                    for item in obj:
                        pass
            return value

        text = "[!t a, !t b, [!t c, !t d]]"
        keys = "? [!t a, [!t b, !t c]]\\n: 1\\n? {!t k: !t v, j: [!t w]}\\n: 2\\n"
        print(ostrel.loads(text, tag_handler=walk))
        print(ostrel.loads(keys, tag_handler=walk))
        print(ostrel.loads_all("!t a\\n---\\n!t b\\n---\\n[!t c]", tag_handler=walk))
        """
    )
    assert out.splitlines() == [
        "['a', 'b', ['c', 'd']]",
        "{('a', ('b', 'c')): 1, (('k', 'v'), ('j', ('w',))): 2}",
        "['a', 'b', ['c']]",
    ]


def test_callback_exceptions_propagate():
    class Boom(Exception):
        pass

    def fail(*_):
        raise Boom

    with pytest.raises(Boom):
        ostrel.loads("a: !t 1", tags={"!t": fail})
    with pytest.raises(Boom):
        ostrel.loads_all("a: 1\n---\n[!t 1]", tag_handler=fail)


def test_tags_must_be_a_dict():
    class Tags(dict):
        pass

    assert ostrel.loads("!t 1", tags=Tags({"!t": int})) == 1
    for fn in (ostrel.loads, ostrel.loads_all):
        with pytest.raises(TypeError, match=f"^{re.escape(TAGS_ERROR)}$"):
            fn("a: 1", tags=[])


# --- Streams and errors ------------------------------------------------------


@pytest.mark.parametrize(
    "text, first, every",
    [
        ("", None, []),
        ("# only a comment\n", None, []),
        ("---", None, [None]),
        ("a: 1\n---\nb: 2", {"a": 1}, [{"a": 1}, {"b": 2}]),
        ("--- 1\n--- 2\n...\n", 1, [1, 2]),
    ],
)
def test_documents(text, first, every):
    assert ostrel.loads(text) == first
    assert ostrel.loads_all(text) == every


def test_loads_decodes_later_documents_but_converts_only_the_first():
    called = []
    assert ostrel.loads("a: 1\n---\n!t b", tag_handler=lambda *a: called.append(a)) == {"a": 1}
    assert called == []
    with pytest.raises(OstrelParseError) as info:
        ostrel.loads("a: 1\n---\nb: [1")
    assert (info.value.file, info.value.line) == (None, 3)


@pytest.mark.parametrize(
    "text, message, line, column",
    [
        ("a: [1, 2", "unclosed flow collection at end of input", 1, 9),
        ("a:\n  b: 1\n c: 2", None, 3, 2),
        ("x: *missing", None, 1, 4),
    ],
)
def test_error_positions(text, message, line, column):
    for fn in (ostrel.loads, ostrel.loads_all):
        with pytest.raises(OstrelParseError) as info:
            fn(text)
        error = info.value
        assert (error.file, error.line, error.column) == (None, line, column)
        assert str(error).endswith(f" at line {line}, column {column}")
        if message:
            assert str(error) == f"{message} at line {line}, column {column}"


def test_check_order():
    # Input text, then option and schema checks, then `tags`.
    with pytest.raises(TypeError, match="requires str"):
        ostrel.loads(5, tags=[], schema_resolver=print)
    with pytest.raises(OstrelDecodeError):
        ostrel.loads(b"\xff", schema_resolver=print)
    with pytest.raises(ValueError, match='^schema_resolver requires schema="auto"$'):
        ostrel.loads("a: 1", schema_resolver=print, tags=[])
    with pytest.raises(TypeError, match="requires str"):
        ostrel.loads_all(5, option=OPT_ROUND_TRIP)
    with pytest.raises(ValueError) as info:
        ostrel.loads_all("a: 1", option=OPT_ROUND_TRIP, tags=[])
    assert str(info.value) == REFUSED
    with pytest.raises(TypeError, match=re.escape(TAGS_ERROR)):
        ostrel.loads("a: 1", option=OPT_ROUND_TRIP, tags=[])
    with pytest.raises(TypeError):
        ostrel.loads("a: 1", include_dir=5)


@pytest.mark.parametrize("bit", [4, 7, 9, 10])
def test_loads_all_refuses_options(bit):
    with pytest.raises(ValueError) as info:
        ostrel.loads_all("a: 1", option=1 << bit)
    assert str(info.value) == REFUSED
    assert ostrel.loads_all("a: 1", option=1 << 8) == [{"a": 1}]  # OPT_INCLUDE_DIR_RECURSIVE


def test_failing_logger_does_not_fail_the_load(monkeypatch):
    def broken(self, *args, **kwargs):
        raise RuntimeError("logging is broken")

    monkeypatch.setattr(logging.Logger, "warning", broken)
    assert ostrel.loads("a: 1\na: 2", option=OPT_DUPLICATE_KEYS_WARN) == {"a": 2}


# --- Depth and threads -------------------------------------------------------


def test_other_threads_run_during_the_decode():
    text = "".join(f"- {{name: item{i}, value: {i}, tags: [a, b, c], note: 'some text here'}}\n" for i in range(60000))
    stamps = []
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            stamps.append(time.perf_counter())
            time.sleep(0.0002)

    # With a switch interval far longer than the call, the interpreter never
    # takes the lock from the calling thread: the spinning thread can stamp
    # during the call only if the call itself lets the lock go.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    thread = threading.Thread(target=spin)
    thread.start()
    try:
        while not stamps:
            time.sleep(0.001)
        start = time.perf_counter()
        ostrel.loads(text)
        end = time.perf_counter()
    finally:
        stop.set()
        thread.join()
        sys.setswitchinterval(interval)
    assert any(start < s < end for s in stamps)
