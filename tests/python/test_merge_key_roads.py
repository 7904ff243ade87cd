"""Merge keys read the same on every road: the plain loads and loads_all, the
round-trip document's to_dict(), the annotated loads, the configuration loads
(with and without OPT_ROUND_TRIP) and what schema validation sees. An
explicit key wins over merged ones whatever its tag or place, and the keys
are the keys of the dict a reader makes: 1, 1.0 and true are one key, two
NaN keys are two, and a NaN reached through one anchor twice is one. Tag
callbacks make keys and sources before the keys are judged."""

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
    OPT_PYYAML_COMPAT,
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
    # ...but one NaN node reached again through an alias is one key.
    "m: &m {.nan: 9}\n<<: [*m, *m]\n",
    "n: &n .nan\nm:\n  <<: {*n : 1}\n  *n : 2\n",
    "n: &n .nan\nm:\n  <<: [{*n : 1}, {.nan: 2}, {*n : 3}]\n",
    "a: &a {&n .nan : 1}\nb: {<<: *a, *n : 2}\n",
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

# Keys that PyYAML's rules read otherwise than YAML 1.1's.
PYYAML_TEXTS = [
    "<<: {18446744073709551616: a}\n1.8446744073709552e19: b\n",
    "<<: {1000: a, 1e3: b}\n1.0e+3: c\n",
    "<<: {true: x, 'y': y}\ny: z\nn: w\n",
    "<<: {1: a}\n_1: b\n",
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


CASES = (
    [(text, 0) for text in MERGE_TEXTS]
    + [(text, OPT_YAML_1_1) for text in YAML_1_1_TEXTS]
    + [(text, OPT_PYYAML_COMPAT) for text in PYYAML_TEXTS]
)
# The resolver mode of the validation copy, by the load's option.
COPY_MODES = {0: 0, OPT_YAML_1_1: 1, OPT_PYYAML_COMPAT: 2}


@pytest.mark.parametrize("text, option", CASES)
def test_every_road_reads_the_same_keys_and_values(text, option):
    results = road_results(text, option)
    expected = normal(results["loads"])
    for road, result in results.items():
        assert normal(result) == expected, road


@pytest.mark.parametrize("text, option", CASES)
def test_validation_sees_what_the_roads_read(testing, text, option):
    document = ostrel.loads(text, option=option | OPT_ROUND_TRIP).to_dict()
    seen, pairs = testing.validation_copy(text, COPY_MODES[option])
    assert normal(seen) == normal(document)
    # The copy holds no second pair of a key either.
    assert pairs == pair_count(document)


def test_validation_copy_keeps_the_dates_the_load_keeps_apart(testing):
    # A plain date is a date in the PyYAML-compatible load, not its text.
    text = "<<: {2001-12-14: a, '2001-12-15': b}\n'2001-12-14': c\n2001-12-15: d\n"
    document = ostrel.loads(text, option=OPT_PYYAML_COMPAT | OPT_ROUND_TRIP).to_dict()
    assert len(document) == 4
    assert testing.validation_copy(text, 2)[1] == 4
    assert testing.validation_copy(text, 1)[1] == 2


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
    # NaN keys written apart all stand, and a tagged source merges as what
    # it holds.
    assert ostrel.loads(MERGE_TEXTS[0]) == {"m": {"a": 3}, "a": 2}
    assert ostrel.loads("<<: {1: x}\ntrue: y\n") == {1: "y"}
    assert len(ostrel.loads("<<: [{.nan: 1, .NaN: 2}, {.nan: 3}]\n")) == 3
    assert ostrel.loads("<<: [!t {a: 1}, !u [{b: 2}]]\n") == {"a": 1, "b": 2}
    assert ostrel.loads(PYYAML_TEXTS[0], option=OPT_PYYAML_COMPAT) == {
        18446744073709551616: "a",
        "1.8446744073709552e19": "b",
    }


# A NaN reached through one anchor more than once is one object, so one
# key, as PyYAML gives; NaNs written apart stay apart.
NAN_ALIAS_TEXTS = [
    ("n: &n .nan\nm: {*n : 1, *n : 2}\n", [2]),
    ("m: {&n .nan : 1, *n : 2}\n", [2]),
    ("s: &s {.nan: 9}\nm: {<<: [*s, *s]}\n", [9]),
    ("n: &n .nan\nm:\n  <<: {*n : 1}\n  *n : 2\n", [2]),
    ("n: &n .nan\nm:\n  <<: [{*n : 1}, {*n : 3}]\n", [1]),
    ("n: &n .nan\nm: {*n : 1, .nan : 2}\n", [1, 2]),
    ("n: &n .nan\nm: {[*n] : 1, [*n] : 2}\n", [2]),
]


@pytest.mark.parametrize("text, values", NAN_ALIAS_TEXTS)
def test_a_nan_reached_through_one_anchor_is_one_key(text, values):
    for road, result in road_results(text, 0).items():
        assert list(result["m"].values()) == values, road


# Tag callbacks that make keys equal to keys written otherwise, or make a
# merge source a mapping: the keys are judged as the load returns them.
CALLBACK_TEXTS = [
    ("!up a: 2\n<<: {A: 1}\n", {"A": 2}),
    ("<<: {A: 1}\n!up a: 2\n", {"A": 2}),
    ("<<: [{!up a: 1}, {A: 2}]\nb: 3\n", {"A": 1, "b": 3}),
    ("b: 1\n<<: {!u b: 2}\n", {"b": 1}),
    ("<<: [{!u b: 2}, {b: 3}]\n", {"b": 2}),
    ("<<: {!u b: 2, b: 3}\n", {"b": 3}),
    ("<<: !pairs [[a, 1], [b, 2]]\nb: 3\n", {"a": 1, "b": 3}),
    ("<<: [!pairs [[a, 1]], !u 5]\na: 2\n", {"a": 2, "<<": ["5"]}),
    # A mapping that merges one whose merge waited for a callback.
    ("x: &x {<<: {!up k: 1}, k: 2}\ny: {<<: *x, K: 3}\n", {"x": {"K": 1, "k": 2}, "y": {"K": 3, "k": 2}}),
]
CALLBACKS = {"!up": str.upper, "!u": lambda value: value, "!pairs": dict}


@pytest.mark.parametrize("text, expected", CALLBACK_TEXTS)
def test_callbacks_make_the_keys_that_merges_judge(text, expected):
    results = {
        "loads": ostrel.loads(text, tags=CALLBACKS),
        "loads_all": ostrel.loads_all(text, tags=CALLBACKS)[0],
        "tag_handler": ostrel.loads(text, tag_handler=lambda tag, value: CALLBACKS[tag](value)),
        "annotated": ostrel.loads(text, option=OPT_ANNOTATED, tags=CALLBACKS),
        "configuration": ostrel.loads(text, option=OPT_INCLUDES, tags=CALLBACKS),
    }
    for road, result in results.items():
        assert normal(result) == normal(expected), road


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
