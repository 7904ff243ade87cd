"""Merge keys read the same on every road: the plain loads and loads_all, the
round-trip document's to_dict(), the annotated loads, the configuration loads
(with and without OPT_ROUND_TRIP) and what schema validation sees. An
explicit key wins over merged ones whatever its tag or place, and the keys
are the keys of the dict a reader makes: 1, 1.0 and true are one key, two
NaN keys are two."""

import datetime
import math
from fractions import Fraction

import pytest

import ostrel
from ostrel import (
    OPT_ANNOTATED,
    OPT_DUPLICATE_KEYS_ERROR,
    OPT_INCLUDES,
    OPT_PASSTHROUGH_TAG,
    OPT_ROUND_TRIP,
    OPT_YAML_1_1,
)
from ostrel.exceptions import OstrelDuplicateKeyError

MERGE_TEXTS = [
    # An explicit key with a tag, before or after the merge key.
    "m: &m {a: 3}\n!custom a: 2\n<<: *m\n",
    "m: &m {a: 3}\n<<: *m\n!custom a: 2\n",
    "<<: {!custom a: 1}\na: 2\n",
    "!custom a: 1\n!other a: 2\n<<: {a: 3}\n",
    "!<tag:example.com,2000:k> a: 1\n<<: {a: 2}\n",
    "m: &m {a: 3}\n!!str a: 2\n<<: *m\n",
    "<<: {'1': a}\n!!str 1: b\n!!int 1: c\n",
    # Integers in every spelling, and the numbers a dict holds as one key.
    "m: &m {1: x}\n!!int 0x1: y\n<<: *m\n",
    "<<: {1: x, 0o10: y}\n0x1: z\n8: w\n",
    "<<: {1: x}\n1.0: y\n",
    "<<: [{1: x}, {1.0: y}, {true: z}]\n",
    "<<: {true: x}\n1: y\n",
    "<<: {1: x}\ntrue: y\n",
    "<<: {0: x, false: y, -0.0: z}\n0.0: w\n",
    "<<: {9223372036854775808: a}\n9.223372036854776e18: b\n",
    "<<: {1e20: a}\n100000000000000000000: b\n",
    "<<: {18446744073709551617: a}\n1.8446744073709552e19: b\n",
    # NaN keys equal nothing: each stands, explicit or merged.
    "<<: {x: 1}\n.nan: 1\n.nan: 2\n",
    "<<: {.nan: 1}\n.nan: 2\n",
    "<<: [{.nan: 1, .NaN: 2}, {.nan: 3}]\n",
    "<<: {x: 1}\n? [.nan]\n: 1\n? [.nan]\n: 2\n",
    # Explicit keys written twice: the first place, the last value.
    "<<: {x: 1}\na: 1\na: 2\n",
    "a: 1\n<<: {a: 0}\na: 2\n",
    "<<: {a: 1, a: 2}\n",
    # Sources: lists, nesting, aliases, values that cannot merge.
    "<<: [{a: 1}, {a: 2, b: 2}]\nc: 3\n",
    "<<: {a: 1}\n<<: {a: 2, b: 2}\n",
    "b: &b {x: 1, <<: {y: 2}}\nc: {<<: *b, y: 3}\n",
    "a: &a {<<: {x: 1}, x: 2}\nb: {<<: [*a, {z: 1}], z: 2}\n",
    "- &0 {k0: 0}\n- &1 {<<: *0, k1: 0}\n- {<<: [*1, *0], k2: 0, k0: 1}\n",
    "<<: 5\n<<: [6, {a: 1}, [7]]\n",
    "'<<': 1\n<<: 5\n",
    "<<: 5\n'<<': 1\n<<: 6\n",
    "<<: [{'<<': q}, 5]\n",
    "<<: ~\n<<: [~, {a: 1}]\n",
    "<<: !t {a: 1}\nb: 2\n",
    "<<: [!t {a: 1}, !u [{b: 2}]]\n",
    "!custom <<: {a: 1}\n",
    "!!str <<: {a: 1}\n",
    # Collection keys.
    "<<: {[1]: a}\n? [1]\n: b\n",
    "<<: {? {a: 1} : x}\n? [[a, 1.0]]\n: y\n",
]

YAML_1_1_TEXTS = [
    "<<: {true: x, 'yes': y}\nyes: z\n",
    "<<: {1000: x}\n1_000: y\n",
    "!!merge x: {a: 1}\nb: 2\n",
]


def number_key(key):
    """A key as the dict compares it: numbers by value, whatever their kind."""
    if isinstance(key, (bool, int)):
        return ("number", Fraction(int(key)))
    if isinstance(key, float):
        return ("number", "nan") if math.isnan(key) else ("number", Fraction(key))
    if isinstance(key, tuple):
        return ("tuple", [number_key(item) for item in key])
    return normal(key)


def normal(value):
    """What a road made, comparable across roads: plain types for annotated
    ones, NaN as a marker, mappings as their pairs in an order of their own."""
    if isinstance(value, dict):
        pairs = [(number_key(key), normal(item)) for key, item in value.items()]
        return ("mapping", sorted(pairs, key=repr))
    if isinstance(value, list):
        return ("list", [normal(item) for item in value])
    if isinstance(value, ostrel.OstrelTag):
        return ("tag", value.tag, normal(value.value))
    if isinstance(value, bool) or value is None:
        return value
    if isinstance(value, int):
        return ("int", int(value))
    if isinstance(value, float):
        return ("float", "nan" if math.isnan(value) else float(value))
    if isinstance(value, str):
        return ("str", str(value))
    assert isinstance(value, (datetime.date, tuple)), value
    return value


def pair_count(value):
    """The pairs of the dicts in a result, outside keys."""
    if isinstance(value, dict):
        return len(value) + sum(pair_count(item) for item in value.values())
    if isinstance(value, list):
        return sum(pair_count(item) for item in value)
    return 0


def road_results(text, option):
    return {
        "loads": ostrel.loads(text, option=option),
        "loads_all": ostrel.loads_all(text, option=option)[0],
        "round trip": ostrel.loads(text, option=option | OPT_ROUND_TRIP).to_dict(),
        "annotated": ostrel.loads(text, option=option | OPT_ANNOTATED),
        "annotated loads_all": ostrel.loads_all(text, option=option | OPT_ANNOTATED)[0],
        "configuration": ostrel.loads(text, option=option | OPT_INCLUDES),
        "configuration round trip": ostrel.loads(text, option=option | OPT_INCLUDES | OPT_ROUND_TRIP).to_dict(),
    }


CASES = [(text, 0) for text in MERGE_TEXTS] + [(text, OPT_YAML_1_1) for text in YAML_1_1_TEXTS]


@pytest.mark.parametrize("text, option", CASES)
def test_every_road_reads_the_same_keys_and_values(text, option):
    results = road_results(text, option)
    expected = normal(results["loads"])
    for road, result in results.items():
        assert normal(result) == expected, road


@pytest.mark.parametrize("text, option", CASES)
def test_validation_sees_what_the_roads_read(testing, text, option):
    document = ostrel.loads(text, option=option | OPT_ROUND_TRIP).to_dict()
    seen, pairs = testing.validation_copy(text, option == OPT_YAML_1_1)
    assert normal(seen) == normal(document)
    # The copy holds no second pair of a key either.
    assert pairs == pair_count(document)


@pytest.mark.parametrize("text, option", CASES)
def test_every_road_finds_the_same_duplicates(text, option):
    found = set()
    for extra in (0, OPT_ROUND_TRIP, OPT_ANNOTATED):
        try:
            ostrel.loads(text, option=option | extra | OPT_DUPLICATE_KEYS_ERROR)
            found.add(False)
        except OstrelDuplicateKeyError:
            found.add(True)
    assert len(found) == 1


def test_merged_results():
    # The explicit key keeps its value (and the dict its first key), the
    # NaN keys all stand, and a tagged source merges as what it holds.
    assert ostrel.loads(MERGE_TEXTS[0]) == {"m": {"a": 3}, "a": 2}
    assert ostrel.loads("<<: {1: x}\ntrue: y\n") == {1: "y"}
    assert len(ostrel.loads("<<: [{.nan: 1, .NaN: 2}, {.nan: 3}]\n")) == 3
    assert ostrel.loads("<<: [!t {a: 1}, !u [{b: 2}]]\n") == {"a": 1, "b": 2}


TAGGED_TEXTS = [text for text in MERGE_TEXTS if any(tag in text for tag in ("!custom", "!other", "!t ", "!u "))]


@pytest.mark.parametrize("text", TAGGED_TEXTS)
@pytest.mark.parametrize(
    "arguments",
    [
        {"tags": {"!custom": lambda value: ("custom", value), "!t": lambda value: ("t", value)}},
        {"tag_handler": lambda tag, value: (tag, value)},
        {"option": OPT_PASSTHROUGH_TAG},
    ],
    ids=["tags", "tag_handler", "passthrough"],
)
def test_tags_that_the_load_converts_are_part_of_the_key(text, arguments):
    # The annotated road merges the objects the callbacks made; the plain
    # road's keys are one key exactly where those objects are, and what a
    # callback makes of a source (here no mapping) stays under "<<".
    arguments = dict(arguments)
    option = arguments.pop("option", 0)
    plain = ostrel.loads(text, option=option, **arguments)
    annotated = ostrel.loads(text, option=option | OPT_ANNOTATED, **arguments)
    assert normal(annotated) == normal(plain)
