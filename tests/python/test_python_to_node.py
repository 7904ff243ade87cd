"""Python values as new nodes of a round-trip document: the node each value
becomes, how a new string is quoted, and the property that what is written
loads back as the value (through the test hook that puts a value in place of
a document's root, as an assignment will)."""

import decimal
import fractions
import math

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import ostrel
from test_roundtrip_property import MODES, keys, same, values

RT = ostrel.OPT_ROUND_TRIP
numpy = pytest.importorskip("numpy")


def written(testing, value, option=0):
    doc = ostrel.loads("seed\n", option=RT | option)
    testing.assign_root(doc, value)
    return doc.to_yaml()


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Real:
    def __float__(self):
        return 2.5


@pytest.mark.parametrize(
    "value, option, text",
    [
        # A document that is only a null still needs a word to stand on.
        (None, 0, b"null\n"),
        (None, ostrel.OPT_NULL_AS_TILDE, b"~\n"),
        (True, 0, b"true\n"),
        (numpy.bool_(False), 0, b"false\n"),
        (-42, 0, b"-42\n"),
        (2**70, 0, b"1180591620717411303424\n"),
        (-(2**70), 0, b"-1180591620717411303424\n"),
        (Index(7), 0, b"7\n"),
        # Beyond 64 bits an __index__ object keeps its exact digits.
        (numpy.uint64(2**64 - 1), 0, b"18446744073709551615\n"),
        (Index(2**70), 0, b"1180591620717411303424\n"),
        (1.5e300, 0, b"1.5e+300\n"),
        (float("-inf"), 0, b"-.inf\n"),
        (-0.0, 0, b"-0.0\n"),
        (numpy.float32(0.5), 0, b"0.5\n"),
        (decimal.Decimal("0.25"), 0, b"0.25\n"),
        (fractions.Fraction(1, 4), 0, b"0.25\n"),
        (Real(), 0, b"2.5\n"),
        ("plain words", 0, b"plain words\n"),
        ("null", 0, b'"null"\n'),
        ("null", ostrel.OPT_SINGLE_QUOTES, b"'null'\n"),
        ("", 0, b'""\n'),
        ("", ostrel.OPT_SINGLE_QUOTES, b"''\n"),
        ("it's: x", ostrel.OPT_SINGLE_QUOTES, b'"it\'s: x"\n'),
        ("a\nb: c", ostrel.OPT_SINGLE_QUOTES, b'"a\\nb: c"\n'),
        # What the scanner refuses can only be written as an escape.
        ("bell\x07", ostrel.OPT_SINGLE_QUOTES, b'"bell\\x07"\n'),
        ("del\x7f", ostrel.OPT_SINGLE_QUOTES, b'"del\\x7f"\n'),
        ("c1\x9b", ostrel.OPT_SINGLE_QUOTES, b'"c1\\x9b"\n'),
        ("yes", 0, b'"yes"\n'),
        ("y", 0, b"y\n"),
        ("y", ostrel.OPT_YAML_1_1, b'"y"\n'),
        ([1, [2, "x"]], 0, b"- 1\n-\n  - 2\n  - x\n"),
        ({"a": {"b": [1]}, 2: None}, 0, b"a:\n  b:\n  - 1\n2:\n"),
        # None as a key is the scalar null, which lookups find.
        ({None: 1}, 0, b"null: 1\n"),
        ({None: None}, ostrel.OPT_NULL_AS_KEYWORD, b"null: null\n"),
    ],
)
def test_the_node_of_each_value(testing, value, option, text):
    out = written(testing, value, option)
    assert out == text
    if isinstance(value, dict) and None in value:
        assert ostrel.loads(out, option=RT)[None] == value[None]


@pytest.mark.parametrize("option", [0, ostrel.OPT_SINGLE_QUOTES])
def test_refused_characters_read_back(testing, option):
    text = "".join(chr(c) for c in [*range(0, 9), 0xB, 0xC, *range(0xE, 0x20), 0x7F, *range(0x80, 0xA0), 0xFFFE])
    out = written(testing, {"k": text}, option)
    assert ostrel.loads(out) == {"k": text}


def test_values_that_have_no_node(testing):
    class Loud:
        def __repr__(self):
            raise ZeroDivisionError("repr")

    doc = ostrel.loads("a: 1\n", option=RT)
    for value, error, message in [
        ((1, 2), TypeError, "cannot convert (1, 2) to a YAML node"),
        ({1, 2}, TypeError, "cannot convert {1, 2} to a YAML node"),
        (b"x", TypeError, "cannot convert b'x' to a YAML node"),
        ({"k": [ostrel.OstrelTag("!t", 1)]}, TypeError, "cannot convert OstrelTag("),
        ({(1,): 2}, TypeError, "cannot convert (1,) to a YAML node"),
        (Loud(), ZeroDivisionError, "repr"),
    ]:
        with pytest.raises(error) as info:
            testing.assign_root(doc, value)
        assert str(info.value).startswith(message)
    assert doc.to_yaml() == b"a: 1\n"


def test_nesting_is_limited(testing):
    deep = inner = []
    for _ in range(999):
        inner.append([])
        inner = inner[0]
    assert written(testing, deep).count(b"-") == 999  # depths 0 to 999 convert
    inner.append([])
    with pytest.raises(ValueError, match=r"^value is too deeply nested to assign \(possible self-reference\)$"):
        written(testing, deep)
    loop = []
    loop.append(loop)
    with pytest.raises(ValueError, match="too deeply nested"):
        written(testing, loop)


def test_containers_changed_during_conversion(testing):
    items = [1, None, 3]

    class Shrinks:
        def __index__(self):
            items.clear()
            return 2

    items[1] = Shrinks()
    assert ostrel.loads(written(testing, items)) == [1, 2]
    mapping = {"a": 1}

    class Grows:
        def __float__(self):
            mapping["c"] = 3
            return 1.0

    mapping["b"] = Grows()
    assert ostrel.loads(written(testing, mapping)) == {"a": 1, "b": 1.0}


QUOTES = {"double": 0, "single": ostrel.OPT_SINGLE_QUOTES}
# A YAML 1.2 document that reads timestamps as well.
READERS = {**MODES, "timestamps": ostrel.OPT_TIMESTAMPS}


@pytest.mark.parametrize("quotes", QUOTES.values(), ids=QUOTES.keys())
@pytest.mark.parametrize("mode", READERS.values(), ids=READERS.keys())
@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture])
@given(value=st.one_of(values, st.floats(allow_nan=True), st.dictionaries(keys, values, max_size=4)))
def test_assigned_values_load_back(testing, mode, quotes, value):
    out = written(testing, value, mode | quotes)
    loaded = ostrel.loads(out, option=mode)
    if isinstance(value, float) and math.isnan(value):
        assert math.isnan(loaded)
    else:
        assert same(loaded, value), out
