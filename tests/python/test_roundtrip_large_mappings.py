"""Handles on mappings large enough to keep a key index: item access, get,
assignment, deletion and len answer as comparing the Python key with every
pair's key would, through any sequence of edits; paths (key text and rank)
keep reaching their pair while other pairs come and go; an edit of a key
node itself is seen by the next lookup."""

import datetime
import enum
import math
import random

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import ostrel

RT = ostrel.OPT_ROUND_TRIP
PADDING = "".join(f"p{i}: {i}\n" for i in range(20))

# YAML key texts that read, under YAML 1.2 core, as Python values that
# compare equal across kinds (1, 0x1, 1.0, true) or only by kind ("1"); the
# empty key, bare, anchored or tagged, reads as None or "". An anchor or tag
# that stands for an empty key is followed by a space: a ":" right after it
# belongs to its name.
KEY_TEXTS = [
    "1", "0x1", "1.0", "true", '"1"', "'1'", "null", "~", "1e20", "100000000000000000000", ".nan", "a", '"a"',
    "-0.0", "0", "false", "1.5", "2001-01-01", "!!str 2", "!!int '2'", "<<", "", "&e ", "!!null ", "!!str ",
]


class EqualsOne:
    """A key of no built-in type: its own __eq__ decides."""

    def __eq__(self, other):
        return other == 1

    def __hash__(self):
        return 1

    def __repr__(self):
        return "EqualsOne()"


class Colour(enum.IntEnum):
    RED = 1


PY_KEYS = [
    1, 1.0, True, "1", None, 1e20, 10**20, math.nan, "a", 0, False, -0.0, 1.5, "2001-01-01", "zz", 2, "2",
    2**64, "<<", EqualsOne(), Colour.RED, "",
]


def leaves(doc):
    """The (key, value) of every pair, in order, as the document reads them."""
    return [(path[0], value) for path, value in doc.walk()]


def distinct(keys):
    # Every NaN read from the document is its own object, as a dict keeps it.
    return len(dict.fromkeys(keys))


class Model:
    """The mapping as a list of (key, value), searched by Python equality."""

    def __init__(self, pairs):
        self.pairs = list(pairs)

    def matches(self, key):
        return [i for i, (k, _) in enumerate(self.pairs) if k == key]


def same_key(a, b):
    return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))


def check(doc, model):
    got = leaves(doc)
    assert len(got) == len(model.pairs)
    for (key, value), (expected_key, expected_value) in zip(got, model.pairs):
        assert same_key(key, expected_key) and value == expected_value
    assert len(doc) == distinct(key for key, _ in got)


OPERATIONS = st.lists(
    st.tuples(st.sampled_from(["get", "set", "del", "len"]), st.sampled_from(range(len(PY_KEYS)))),
    min_size=1,
    max_size=40,
)


@settings(max_examples=150, deadline=None)
@given(texts=st.lists(st.sampled_from(KEY_TEXTS), min_size=1, max_size=30), operations=OPERATIONS)
def test_item_access_and_edits_answer_as_a_scan_of_the_pairs(texts, operations):
    text = PADDING + "".join(f"{key}: {1000 + i}\n" for i, key in enumerate(texts))
    doc = ostrel.loads(text, option=RT)
    model = Model(leaves(doc))
    next_value = 5000
    for operation, which in operations:
        key = PY_KEYS[which]
        found = model.matches(key)
        if operation == "get":
            if found:
                assert doc[key] == model.pairs[found[-1]][1]
                assert doc.get(key, "absent") == model.pairs[found[-1]][1]
            else:
                with pytest.raises(KeyError):
                    doc[key]
                assert doc.get(key, "absent") == "absent"
        elif operation == "set":
            next_value += 1
            if found:
                doc[key] = next_value
                model.pairs[found[-1]] = (model.pairs[found[-1]][0], next_value)
            elif isinstance(key, EqualsOne):
                with pytest.raises(TypeError):
                    doc[key] = next_value
            else:
                doc[key] = next_value
                stored = float("nan") if isinstance(key, float) and math.isnan(key) else key
                model.pairs.append((stored, next_value))
        elif operation == "del":
            if found:
                del doc[key]
                model.pairs = [pair for i, pair in enumerate(model.pairs) if i not in found]
            else:
                with pytest.raises(KeyError):
                    del doc[key]
        check(doc, model)


@pytest.mark.parametrize("order", ["first to last", "last to first", "middle out"])
def test_paths_keep_their_pair_while_others_are_deleted(order):
    n = 200
    text = "".join(f"k{i}: {{v: {i}}}\n" for i in range(n)) + "'1': {v: quoted}\n1: {v: plain}\n"
    doc = ostrel.loads(text, option=RT)
    # Two pairs with the key text 1: the view and the cursor name the one
    # they were made for by its rank among them.
    plain, quoted = doc[1], doc["1"]
    cursor = doc.node["k150"]["v"]
    if order == "first to last":
        doomed = list(range(150))
    elif order == "last to first":
        doomed = list(range(n - 1, 150, -1))
    else:
        doomed = [i for i in sorted(range(n), key=lambda i: abs(i - n // 2))[: n // 2] if i != 150]
    for i in doomed:
        del doc[f"k{i}"]
        assert cursor.value == 150
    assert plain["v"] == "plain" and quoted["v"] == "quoted"
    assert doc["k150"]["v"] == 150
    assert len(doc) == n - len(doomed) + 2
    del doc[1]
    # A path names a place: the last pair with the text 1 is now the quoted
    # one, and no second pair with that text is left.
    assert plain["v"] == "quoted"
    with pytest.raises(KeyError, match="stale view"):
        quoted["v"]
    assert doc.to_dict()["1"] == {"v": "quoted"}


def test_an_edited_key_node_is_found_by_its_new_value():
    text = PADDING + "? &k a\n: 1\nb: 2\n"
    doc = ostrel.loads(text, option=RT)
    assert doc["a"] == 1 and len(doc) == 22
    doc.anchors["k"].value = "c"
    assert doc["c"] == 1
    with pytest.raises(KeyError):
        doc["a"]
    doc["c"] = 3
    assert doc.to_dict()["c"] == 3 and "a" not in doc.to_dict()
    del doc["c"]
    assert len(doc) == 21
    assert ostrel.loads(doc.to_yaml()) == {**{f"p{i}": i for i in range(20)}, "b": 2}


def test_keys_read_as_dates_are_compared_one_by_one():
    text = PADDING + "2001-01-01: date\n'2001-01-02': text\n"
    doc = ostrel.loads(text, option=RT | ostrel.OPT_TIMESTAMPS)
    assert doc[datetime.date(2001, 1, 1)] == "date"
    with pytest.raises(KeyError):
        doc["2001-01-01"]
    assert doc["2001-01-02"] == "text"
    assert len(doc) == 22
    del doc[datetime.date(2001, 1, 1)]
    assert len(doc) == 21
    # Without the option the same key is a string.
    assert ostrel.loads(text, option=RT)["2001-01-01"] == "date"


def test_len_counts_collection_and_nan_keys_as_keys_does():
    text = PADDING + "[a, b]: 1\n[a, b]: 2\n.nan: 3\n.nan: 4\n1: 5\ntrue: 6\n"
    doc = ostrel.loads(text, option=RT)
    assert len(doc) == len(doc.keys()) == 20 + 1 + 2 + 1
    assert doc[True] == 6
    del doc[1]
    assert len(doc) == len(doc.keys()) == 23


@pytest.mark.parametrize("seed", range(3))
def test_deleting_in_random_order_among_assignments_keeps_the_order_and_every_lookup(seed):
    # Keys deleted anywhere, many times over the point where the removed
    # pairs outnumber the rest, among assignments of new and present keys;
    # duplicates (some of them int keys, looked up by value) and a refused
    # deletion of pairs far apart; a cursor on a pair that stays.
    rnd = random.Random(seed)
    n = 600
    model = [(f"k{i}", i) for i in range(n)]
    for i in range(0, n, 37):
        model.insert(rnd.randrange(len(model) + 1), (f"k{i}", -i))
    model += [(i, 10 * i) for i in range(0, 40, 3)] + [(i, -10 * i) for i in range(0, 40, 6)]
    text = "".join(f"{k}: {v}\n" for k, v in model)
    # An anchored pair with a duplicate key after it, and an alias of the
    # anchor that stays: deleting that key must be refused and undone.
    text = "held: &h 1\n" + text + "held: 2\nuse: *h\nstay: kept\n"
    model = [("held", 1)] + model + [("held", 2), ("use", 1), ("stay", "kept")]
    doc = ostrel.loads(text, option=RT)
    cursor = doc.node["stay"]

    def matches(key):
        return [i for i, (k, _) in enumerate(model) if k == key]

    next_value = 10**6
    for step in range(3000):
        live = [k for k, _ in model if k not in ("held", "use", "stay")]
        roll = rnd.random()
        key = rnd.choice(live) if live and roll < 0.85 else f"new{rnd.randrange(400)}"
        found = matches(key)
        if roll < 0.6:
            if found:
                del doc[key]
                model = [pair for i, pair in enumerate(model) if i not in found]
            else:
                with pytest.raises(KeyError):
                    del doc[key]
        elif roll < 0.95:
            next_value += 1
            doc[key] = next_value
            if found:
                model[found[-1]] = (key, next_value)
            else:
                model.append((key, next_value))
        else:
            before = doc.to_yaml()
            with pytest.raises(ValueError, match="anchor '&h'"):
                del doc["held"]
            assert doc.to_yaml() == before
        if found or step % 97 == 0:
            probe = rnd.choice(model)[0]
            assert doc[probe] == model[matches(probe)[-1]][1]
        if step % 250 == 0:
            assert leaves(doc) == model
            assert cursor.value == "kept"
    assert leaves(doc) == model
    assert len(doc) == len(dict(model))
    assert leaves(ostrel.loads(doc.to_yaml(), option=RT)) == model
    assert ostrel.loads(doc.to_yaml()) == dict(model)


@pytest.mark.parametrize("nested", [False, True])
def test_deleting_sequence_items_in_random_order_keeps_the_order(nested):
    rnd = random.Random(5)
    items = list(range(700))
    text = "".join(f"- {i}\n" for i in items)
    if nested:
        text = "s:\n" + "".join(f"  - {i}\n" for i in items) + "after: 1\n"
    doc = ostrel.loads(text, option=RT)
    target = doc["s"] if nested else doc
    cursor = doc.node["s"][0] if nested else doc.node[0]
    for step in range(900):
        i = rnd.randrange(len(items) + 1) if step % 5 or not items else rnd.choice([0, len(items) - 1])
        if rnd.random() < 0.8:
            if i < len(items):
                del target[i]
                del items[i]
            else:
                with pytest.raises(IndexError):
                    del target[i]
        elif i < len(items):
            target[i] = -step
            items[i] = -step
        if step % 100 == 0 and items:
            # A cursor names a place: the item now first.
            assert cursor.value == items[0]
            assert target[len(items) - 1] == items[-1]
    expected = {"s": items, "after": 1} if nested else items
    assert doc.to_dict() == expected
    assert ostrel.loads(doc.to_yaml()) == expected
