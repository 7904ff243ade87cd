"""to_json: Python objects to JSON bytes."""

import json
import sys

import pytest

from ostrel import (
    OPT_FLOW_STYLE,
    OPT_INDENT_2,
    OPT_INDENT_4,
    OPT_NULL_AS_KEYWORD,
    OPT_NULL_AS_TILDE,
    OPT_SINGLE_QUOTES,
    OPT_SORT_KEYS,
    OstrelEncodeError,
    OstrelTag,
    OstrelUnserializableError,
    to_json,
)


@pytest.mark.parametrize(
    "value, option, expected",
    [
        ({"b": 1, "a": [True, None]}, 0, b'{"b":1,"a":[true,null]}'),
        ({"b": 1, "a": [True, None]}, OPT_SORT_KEYS, b'{"a":[true,null],"b":1}'),
        ({"b": 1, "a": [True, None]}, OPT_INDENT_2, b'{\n  "b": 1,\n  "a": [\n    true,\n    null\n  ]\n}'),
        ({"a": [1]}, OPT_INDENT_2 | OPT_INDENT_4, b'{\n    "a": [\n        1\n    ]\n}'),
        ({1: "x", None: "y", 1.5: "z", False: "f"}, 0, b'{"1":"x","null":"y","1.5":"z","false":"f"}'),
        ({float("inf"): 1}, 0, b'{"null":1}'),
        ([float("nan"), float("-inf"), 1e20, -0.0, 2**70], 0, b"[null,null,1.0e+20,-0.0,1180591620717411303424]"),
        ("a\u2028b\u2029\x7f/\x01\"\\\t", 0, b'"a\\u2028b\\u2029\x7f/\\u0001\\"\\\\\\t"'),
        ("caf\u00e9", 0, "\"caf\u00e9\"".encode()),
        (OstrelTag("!t", {"k": OstrelTag("!u", 1)}), 0, b'{"k":1}'),
        ({OstrelTag("!t", 5): 1}, 0, b'{"5":1}'),
        ([[], {}], OPT_INDENT_2, b"[\n  [],\n  {}\n]"),
        ({}, OPT_INDENT_4, b"{}"),
        (None, 0, b"null"),
        ((1, "two"), 0, b'[1,"two"]'),
    ],
)
def test_json_text(value, option, expected):
    assert to_json(value, option=option) == expected


def test_yaml_only_flags_do_not_reach_json():
    flags = OPT_NULL_AS_KEYWORD | OPT_NULL_AS_TILDE | OPT_FLOW_STYLE | OPT_SINGLE_QUOTES
    assert to_json({"a": None}, option=flags) == b'{"a":null}'


def test_duplicate_key_texts_are_all_written_and_sort_stably():
    assert to_json({1: "int", "1": "str", "0": "z"}, option=OPT_SORT_KEYS) == b'{"0":"z","1":"int","1":"str"}'


@pytest.mark.parametrize("key", [(1, 2), OstrelTag("!t", (1,)), frozenset([1])])
def test_collection_keys_are_refused(key):
    with pytest.raises(OstrelEncodeError, match="^a collection cannot be a JSON object key$"):
        to_json({"ok": 1, key: 2})


def test_to_json_reads_back_with_the_standard_library():
    value = {"s": "x\ny\u2028\U0001f600", "n": [0, -1, 2**63 - 1, 1.25, 1e-7], "t": True, "z": None, "d": {"e": []}}
    assert json.loads(to_json(value)) == value
    assert json.loads(to_json(value, option=OPT_INDENT_4)) == value


def test_escapes_anywhere_in_long_text():
    # Ordinary bytes are copied in blocks of 16 and 64: an escape at a block's
    # edge, inside it or in the tail must come out in its place.
    specials = [('"', '\\"'), ("\n", "\\n"), ("\x01", "\\u0001"), ("\u2028", "\\u2028"), ("\u2014", "\u2014")]
    for length in (15, 16, 17, 63, 64, 65, 80, 129):
        for at in range(length):
            for special, written in specials:
                text = "a" * at + special + "b" * (length - at)
                expected = '"' + "a" * at + written + "b" * (length - at) + '"'
                assert to_json(text) == expected.encode(), (length, at, special)


def test_large_outputs_and_texts_over_many_reservations():
    # Long texts are written a few KiB of input per reservation, small
    # outputs on the stack and large ones straight into their bytes object,
    # both sized from the tree: escapes that grow a text sixfold, a line
    # separator across the edge of a reservation and indentation far beyond
    # the tree's size must come out whole and in place.
    def nest(depth):
        value = [1, 2]
        for _ in range(depth):
            value = [value]
        return value

    cases = [
        ("\x01" * 20000, 0),
        ("\x02" * 1000, 0),
        ("a" * 4095 + "\u2028" + "b" * 10, 0),
        ("a" * 4094 + "\u2029" + "b", 0),
        ("\u00e9" * 5000 + "\n" * 3000 + "\u2014", 0),
        (["x\ty" * 3000, list(range(3000)), {"k" * 9000: "\x1f" * 9000}], 0),
        ([nest(30)] * 300, OPT_INDENT_4),
    ]
    for value, option in cases:
        indent = 4 if option else None
        separators = None if option else (",", ":")
        expected = json.dumps(value, ensure_ascii=False, indent=indent, separators=separators)
        expected = expected.replace("\u2028", "\\u2028").replace("\u2029", "\\u2029")
        assert to_json(value, option=option) == expected.encode()


def test_integers_in_lists_and_keys():
    numbers = [0, 7, 9, 10, 99, 100, 999, 1000, 12345, -1, -9, -999, -1000, 2**63 - 1, -(2**63), True, 1.0]
    texts = [json.dumps(n) for n in numbers]
    assert to_json(numbers) == ("[" + ",".join(texts) + "]").encode()
    assert to_json([numbers], option=OPT_INDENT_2) == json.dumps([numbers], indent=2).encode()
    pairs = {n: n for n in numbers[:-2]}
    assert to_json(pairs) == json.dumps(pairs, separators=(",", ":")).encode()


def test_long_texts_are_written_and_released():
    long_ascii = "a" * 300 + '"\n' + "b" * 300
    long_other = "\u00e9\u2028" * 200
    value = {"k": [long_ascii, long_other], long_ascii: 1}
    before = [sys.getrefcount(long_ascii), sys.getrefcount(long_other)]
    expected = json.dumps(value, ensure_ascii=False, separators=(",", ":")).replace("\u2028", "\\u2028")
    assert to_json(value) == expected.encode()
    with pytest.raises(OstrelUnserializableError):
        to_json([long_ascii, long_other, object()])
    assert [sys.getrefcount(long_ascii), sys.getrefcount(long_other)] == before


@pytest.mark.parametrize("option", [0, OPT_SORT_KEYS])
def test_callbacks_that_change_the_containers_do_not_change_what_is_written(option):
    outer = ["before", None, "after"]
    inner = {"c": list(range(3)), "a": None, "b": "kept"}
    outer[1] = inner
    inner["a"] = object()

    def default(obj):
        outer.clear()
        inner.clear()
        return "replaced"

    expected = {
        0: b'["before",{"c":[0,1,2],"a":"replaced","b":"kept"},"after"]',
        OPT_SORT_KEYS: b'["before",{"a":"replaced","b":"kept","c":[0,1,2]},"after"]',
    }[option]
    assert to_json(outer, default=default, option=option) == expected
