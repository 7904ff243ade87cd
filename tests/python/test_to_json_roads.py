"""to_json with and without OPT_SORT_KEYS gives the same result.

Both read the objects into the value tree; sorted output orders each
mapping's keys while it is written. For dicts whose keys already come in
sorted order the two texts must be identical, and so must the errors, the
calls of `default` and the behaviour when a callback changes the containers
being written.
"""

import datetime
import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from ostrel import OPT_INDENT_2, OPT_SORT_KEYS, OstrelTag, to_json


def sorted_dict(pairs):
    # Insertion order = the sorted order (UTF-8 bytes).
    return dict(sorted(pairs, key=lambda kv: kv[0].encode("utf-8", "surrogatepass")))


class Text(str):
    pass


class Number(int):
    pass


scalars = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(),
    st.integers(min_value=-(2**80), max_value=2**80),
    st.floats(allow_nan=True, allow_infinity=True),
    st.text(alphabet=st.characters(blacklist_categories=["Cs"]), max_size=40),
    st.sampled_from(["", "a\u2028b", '"\\', "\x00\x1f\x7f", "caf\u00e9 \u2014 \u20ac", "\U0001f600" * 5]),
    st.builds(Text, st.text(max_size=5)),
    st.builds(Number, st.integers(-5, 5)),
    st.dates(min_value=datetime.date(1, 1, 1)),
)

values = st.recursive(
    scalars,
    lambda inner: st.one_of(
        st.lists(inner, max_size=6),
        st.lists(inner, max_size=4).map(tuple),
        st.lists(st.tuples(st.text(max_size=8), inner), max_size=6).map(sorted_dict),
        st.builds(OstrelTag, st.sampled_from(["!t", "!u"]), inner),
    ),
    max_leaves=40,
)


def outcome(value, **kwargs):
    try:
        return ("ok", to_json(value, **kwargs))
    except Exception as error:  # the exact class and message are compared
        return (type(error), str(error))


@settings(max_examples=300, deadline=None)
@given(values)
def test_direct_and_tree_roads_write_the_same_text(value):
    for option in (0, OPT_INDENT_2):
        assert outcome(value, option=option) == outcome(value, option=option | OPT_SORT_KEYS)


def nested_lists(depth):
    root = leaf = []
    for _ in range(depth):
        leaf.append([])
        leaf = leaf[0]
    return root


@pytest.mark.parametrize(
    "value",
    [
        # An encoding failure later in the walk wins over a key the JSON
        # writer refuses earlier.
        [{(1, 2): 1}, object()],
        {"a": {(1,): 1}, "b": object()},
        # Among writer failures, the first in the text.
        [{"x": {(1,): 1}}, {(2,): 2}],
        {1: "int key", "a": [float("nan")]},
        nested_lists(998),
        nested_lists(1000),
        [1, [2, [3, OstrelTag("!t", OstrelTag("!u", 1))]]],
        [2**64, -(2**63) - 1, 2**63 - 1, "\ud800"],
    ],
)
def test_both_roads_fail_and_succeed_alike(value):
    assert outcome(value) == outcome(value, option=OPT_SORT_KEYS)


def test_default_is_called_in_the_same_order():
    class Thing:
        def __init__(self, n):
            self.n = n

    def run(option):
        seen = []

        def default(obj):
            seen.append(obj.n)
            return {"n": obj.n}

        value = [Thing(1), {"a": Thing(2), "b": [Thing(3), (Thing(4),)]}, Thing(5)]
        return to_json(value, default=default, option=option), seen

    assert run(0) == run(OPT_SORT_KEYS)
    assert run(0)[1] == [1, 2, 3, 4, 5]


def test_callbacks_that_change_the_containers_do_not_change_what_is_written():
    def run(option):
        outer = ["before", None, "after"]
        inner = {"a": None, "b": "kept", "c": list(range(3))}
        outer[1] = inner

        class Mutator:
            pass

        inner["a"] = Mutator()

        def default(obj):
            outer.clear()
            inner.clear()
            return "replaced"

        return to_json(outer, default=default, option=option)

    assert run(0) == run(OPT_SORT_KEYS) == b'["before",{"a":"replaced","b":"kept","c":[0,1,2]},"after"]'


def test_floats_and_special_strings():
    value = [math.pi, -0.0, 1e300, float("inf"), "\u2029\x08\x0c\r", "x" * 100 + '"' + "y" * 100]
    assert to_json(value) == to_json(value, option=OPT_SORT_KEYS)
