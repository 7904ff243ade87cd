"""Property: what dumps writes loads back as the same data, in every resolver
mode and layout; what to_json writes the standard library reads back; a
round-trip document written again after an edit keeps every comment, with its
bytes, in its order."""

import itertools
import json
import math
import re

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from ostrel import (
    OPT_EXPLICIT_END,
    OPT_EXPLICIT_START,
    OPT_FLOW_STYLE,
    OPT_INDENT_4,
    OPT_INDENTLESS_SEQUENCES,
    OPT_NULL_AS_KEYWORD,
    OPT_NULL_AS_TILDE,
    OPT_PYYAML_COMPAT,
    OPT_ROUND_TRIP,
    OPT_SINGLE_QUOTES,
    OPT_SORT_KEYS,
    OPT_YAML_1_1,
    dumps,
    loads,
    loads_all,
    to_json,
)

MODES = {"yaml12": 0, "yaml11": OPT_YAML_1_1, "pyyaml": OPT_PYYAML_COMPAT}
LAYOUTS = [
    0,
    OPT_FLOW_STYLE,
    OPT_INDENT_4 | OPT_INDENTLESS_SEQUENCES | OPT_NULL_AS_KEYWORD,
    OPT_SINGLE_QUOTES | OPT_NULL_AS_TILDE | OPT_SORT_KEYS | OPT_EXPLICIT_START | OPT_EXPLICIT_END,
]

# Text with the characters that trouble writers: indicators, quotes, line
# breaks (also NEL and the Unicode separators), BOM, controls, non-BMP.
tricky_text = st.text(
    alphabet=st.one_of(
        st.sampled_from(list(" \t\n\r-?:,[]{}#&*!|>'\"%@`~.0123456789eExXoObB+_yYnN\\/\x00\x85\u2028\u2029\ufeff")),
        st.characters(exclude_categories=["Cs"]),
    ),
    max_size=20,
)
# Words that resolvers like to read as something else.
keywords = st.sampled_from(
    ["", "null", "Null", "~", "true", "False", "yes", "No", "on", "OFF", "y", "n", "<<", ".inf", "-.Inf", ".NaN",
     "0x1F", "0o17", "017", "0b101", "1_000", "1:30", "190:20:30", "1e3", "+1", ".5", "2001-12-14",
     "2001-12-14 21:59:43.10 -5", "2001-12-14t21:59:43.10z", "2001-12-14T21:59:43.Z", "...", "---", "- a", "a: b",
     "a #b", "=", "|", ">"]
)
texts = st.one_of(tricky_text, keywords)
scalars = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(),
    st.integers(min_value=-(2**200), max_value=2**200),
    st.floats(allow_nan=False),
    texts,
)
keys = st.one_of(st.none(), st.booleans(), st.integers(), st.floats(allow_nan=False), texts)
values = st.recursive(
    scalars,
    lambda children: st.one_of(st.lists(children, max_size=5), st.dictionaries(keys, children, max_size=5)),
    max_leaves=25,
)


def same(a, b):
    """Equality that also tells 1 from 1.0 and True from 1, and -0.0 from 0.0."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return a == b and math.copysign(1, a) == math.copysign(1, b)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        b_keys = {key: key for key in b}
        return len(a) == len(b) and all(
            key in b_keys and same(key, b_keys[key]) and same(value, b[key]) for key, value in a.items()
        )
    return a == b


@pytest.mark.parametrize("mode", MODES.values(), ids=MODES.keys())
@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(value=values, layout=st.sampled_from(LAYOUTS), width=st.sampled_from([None, 1, 12, 40]))
def test_dumps_loads_back(mode, value, layout, width):
    text = dumps(value, option=mode | layout, width=width)
    loaded = loads(text, option=mode)
    assert same(loaded, value), text


json_scalars = st.one_of(
    st.none(), st.booleans(), st.integers(min_value=-(2**100), max_value=2**100), st.floats(allow_nan=False,
    allow_infinity=False), tricky_text
)
json_values = st.recursive(
    json_scalars,
    lambda children: st.one_of(st.lists(children, max_size=5), st.dictionaries(tricky_text, children, max_size=5)),
    max_leaves=25,
)


@settings(max_examples=300, deadline=None)
@given(value=json_values, indent=st.sampled_from([0, OPT_INDENT_4]))
def test_to_json_reads_back_with_json(value, indent):
    assert same(json.loads(to_json(value, option=indent)), value)


# What may follow a comment's "#": the usual space, none, more, a tab, or
# characters that make it read as something else ("#!", "#-", "##").
COMMENT_STARTS = st.sampled_from(["", " ", "  ", "\t", "!", "-", "#"])
COMMENT_ENDS = st.sampled_from(["", " ", "\t "])


@st.composite
def commented_documents(draw):
    """Block mappings and sequences nested a few levels (a sequence under a
    key sometimes at the key's column), with comment lines at any column up
    to past the deepest entry between all lines and after the documents, and
    comments after keys and values; every comment's text is unique."""
    lines = []
    numbers = itertools.count()

    def comment():
        return "#" + draw(COMMENT_STARTS) + f"c{next(numbers)}" + draw(COMMENT_ENDS)

    def comment_lines(columns):
        for _ in range(draw(st.integers(0, 2))):
            lines.append(" " * draw(st.integers(0, columns)) + comment())

    def inline():
        return " " + comment() if draw(st.booleans()) else ""

    def block(indent, depth, mapping):
        for i in range(draw(st.integers(1, 3))):
            comment_lines(indent + 4)
            entry = " " * indent + (f"k{i}:" if mapping else "-")
            if depth < 3 and draw(st.booleans()):
                lines.append(entry + inline())
                inner_mapping = draw(st.booleans())
                indentless = mapping and not inner_mapping and draw(st.booleans())
                block(indent if indentless else indent + 2, depth + 1, inner_mapping)
            else:
                lines.append(entry + " v" + inline())

    for document in range(draw(st.integers(1, 3))):
        if document:
            lines.append("---")
        block(0, 0, True)
        comment_lines(8)
    return "\n".join(lines) + "\n"


COMMENT = re.compile(r"(?:^|[ \t])#(.*)$")


def comments_in_order(text):
    """What follows each "#" of a comment, trailing white space removed."""
    found = (COMMENT.search(line) for line in text.splitlines())
    return [match.group(1).rstrip() for match in found if match]


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(text=commented_documents())
def test_an_edit_keeps_every_comment_with_its_bytes_in_its_order(text):
    doc = loads(text, option=OPT_ROUND_TRIP)
    first = doc[0] if text.count("---") else doc
    first["added"] = 1
    out = doc.to_yaml().decode()
    assert comments_in_order(out) == comments_in_order(text), out
    expected = loads_all(text)
    expected[0]["added"] = 1
    assert loads_all(out) == expected
