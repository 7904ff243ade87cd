"""OPT_PYYAML_COMPAT loads what PyYAML's SafeLoader loads, on real files."""

import math
import re
from pathlib import Path

import pytest

import ostrel

yaml = pytest.importorskip("yaml")

CORPUS = Path(__file__).resolve().parents[2].parent / "shared" / "bench-data"
# libyaml's parser under the same SafeLoader constructors, when present: the
# pure-Python parser gives the same data, fifty times slower.
SAFE_LOADER = getattr(yaml, "CSafeLoader", yaml.SafeLoader)


def corpus_files():
    if not CORPUS.is_dir():
        return []
    return sorted(p.name for p in CORPUS.iterdir() if p.suffix in (".yaml", ".yml", ".json"))


def first_difference(got, expected, path="$"):
    """Where two loaded values differ, types and key order included; None if nowhere."""
    if type(got) is not type(expected):
        return f"{path}: {type(got).__name__} {got!r:.60} != {type(expected).__name__} {expected!r:.60}"
    if isinstance(got, dict):
        if list(got) != list(expected):
            return f"{path}: keys {list(got)[:8]} != {list(expected)[:8]}"
        for key in got:
            found = first_difference(got[key], expected[key], f"{path}.{key}")
            if found:
                return found
    elif isinstance(got, list):
        if len(got) != len(expected):
            return f"{path}: {len(got)} items != {len(expected)}"
        for index, (a, b) in enumerate(zip(got, expected)):
            found = first_difference(a, b, f"{path}[{index}]")
            if found:
                return found
    elif isinstance(got, float) and math.isnan(got) and math.isnan(expected):
        return None
    elif got != expected:
        return f"{path}: {got!r:.80} != {expected!r:.80}"
    return None


@pytest.mark.skipif(not CORPUS.is_dir(), reason="../shared/bench-data is not available")
@pytest.mark.parametrize("name", corpus_files())
def test_same_as_pyyaml(name):
    data = (CORPUS / name).read_bytes()
    expected = list(yaml.load_all(data, Loader=SAFE_LOADER))
    got = ostrel.loads_all(data, option=ostrel.OPT_PYYAML_COMPAT)
    assert first_difference(got, expected) is None


# Small texts where YAML 1.1 as PyYAML reads it differs from YAML 1.2.
SNIPPETS = [
    "a: [yes, No, on, OFF, y, n, ~, null, Null]",
    "a: [0o17, 017, 0x1f, 0b101, 1_000, 190:20:30, +12, -0]",
    "a: [1.5, 1e3, 1.0e+3, .5, 6.8523015e+5, 190:20:30.15, .inf, -.Inf, .NaN]",
    "a: [2001-12-14, 2001-12-14t21:59:43.10-05:00, 2001-12-14 21:59:43.10, 2001-12-15T02:59:43.1Z]",
    "a: &x {k: v}\nb: *x\nc:\n  <<: *x\n  d: 1",
    "a: !!str 1\nb: !!int '2'\nc: !!float '3'",
    "a: 'x'\nb: \"\\u00e9\\t\"\nc: |\n  lit\n  eral\nd: >\n  fol\n  ded\n",
]


@pytest.mark.parametrize("text", SNIPPETS)
def test_snippets_same_as_pyyaml(text):
    expected = list(yaml.load_all(text, Loader=SAFE_LOADER))
    got = ostrel.loads_all(text, option=ostrel.OPT_PYYAML_COMPAT)
    assert first_difference(got, expected) is None


# Block mapping entries that lack their ":", whatever they begin with: PyYAML's
# parser refuses each, and every road of loads refuses it at the entry's first
# event, never reading a key with a null value or the value of a "?" key.
ENTRIES_WITHOUT_COLON = [
    ("a: 1\nb\n", 2, 1),
    ("a: 1\n!t b\n", 2, 1),
    ("a: 1\n&x b\n", 2, 1),
    ("a: 1\n!t\n", 2, 1),
    ("a: 1\n&x\nb: 2\n", 2, 1),
    ("a: 1\n!!str: 2\n", 2, 1),
    ("a: &x 1\n*x\n", 2, 1),
    ("a: 1\n[x]\n", 2, 1),
    ("a: 1\n{x: 1}\n", 2, 1),
    ("a:\n  b: 1\n  !t [x]\nc: 2\n", 3, 3),
    ("- a: 1\n  &x\n", 2, 3),
    ("? a\nb\n", 2, 1),
    ("? a\n&x [b]\n", 2, 1),
    ("[k] :: \n", 1, 1),
]

# A node on a later line than its ":", its "?" or the "-" of an indentless
# sequence, at its mapping's own column: it begins the next entry, whose key
# needs its ":" on its line, so it is refused there, never read as the value,
# the key's content or the item. An implicit key's ":" on a later line is no
# key's either.
NODES_AT_THEIR_MAPPINGS_COLUMN = [
    ("a:\nb\n", 2, 1),
    ("? a\n:\nb\n", 3, 1),
    ("?\nx\n", 2, 1),
    ("? !!str\nb\n", 2, 1),
    ("k:\n  ?\n  x\n", 3, 3),
    ("- ?\n  x\n", 2, 3),
    ("- a:\n  b\n", 2, 3),
    ("a: &x\nb\n", 2, 1),
    ("a:\n# c\n\n'b'\n", 4, 1),
    ("a:\n{x: 1}\n", 2, 1),
    ("a: &x 1\nb:\n*x\n", 3, 1),
    ("a:\n-\nb\n", 3, 1),
    ("a: 1\nb\n# c\n: 2\n", 2, 1),
    ("a: 1\n&x\n: 2\n", 2, 1),
]


def assert_refused_everywhere(text, message):
    """PyYAML's parser refuses `text`, and every road of loads with `message`."""
    with pytest.raises((yaml.scanner.ScannerError, yaml.parser.ParserError)):
        list(yaml.compose_all(text, Loader=SAFE_LOADER))
    for option in (0, ostrel.OPT_ROUND_TRIP, ostrel.OPT_ANNOTATED):
        with pytest.raises(ostrel.OstrelParseError, match=f"^{re.escape(message)}$"):
            ostrel.loads(text, option=option)


@pytest.mark.parametrize("text, line, column", ENTRIES_WITHOUT_COLON + NODES_AT_THEIR_MAPPINGS_COLUMN)
def test_entries_without_colon_are_refused(text, line, column):
    assert_refused_everywhere(text, f"expected ':' after mapping key at line {line}, column {column}")


# A block sequence holds "- " entries only: a node after a whole item is no
# second item of the same dash.
@pytest.mark.parametrize("text, line, column", [("- [a]\n  b: c\n", 2, 3), ("- a\n  # c\n  - b\n", 3, 3)])
def test_content_after_block_sequence_item_is_refused(text, line, column):
    assert_refused_everywhere(text, f"unexpected content after a block sequence item at line {line}, column {column}")


# Entries that need no ":" or have one after their properties, and properties
# on a line of their own before a block node: read as PyYAML reads them.
@pytest.mark.parametrize(
    "text",
    [
        "? a\n? b\n: 1\n",
        "a: 1\n!!str b: 2\n&x c: 3\n*x : 4\n",
        "!!str : 1\n",
        "a: 1\n&e : 2\n",
        "a:\n  !!map\n  b: 1\n",
        "a: !!map\n  b: 1\n",
        "a:\n  &x\n  - b\nc: *x\n",
        "!!map\n&x\nk: v\n",
        # Below its mapping's column only "- " stands, or a node indented past it.
        "a: &x\n- b\nc: *x\n",
        "a:\n-\n  b\n",
        "?\n  x\n: 1\n",
        "a:\n # c\n b\n",
    ],
)
def test_entries_with_properties_same_as_pyyaml(text):
    expected = list(yaml.load_all(text, Loader=SAFE_LOADER))
    got = ostrel.loads_all(text, option=ostrel.OPT_PYYAML_COMPAT)
    assert first_difference(got, expected) is None


# Continuation lines of plain scalars that begin with "? " or "- ": the scalar
# goes on, as PyYAML reads it; only a line at the block's level starts a key.
@pytest.mark.parametrize(
    "text",
    [
        "- a\n  ? c\n",
        "k: a\n  ? c\n",
        "a\n? c\n",
        "k:\n  a\n  ? c\n  - d\n  ?e\nn: 1\n",
        "- a\n  ? c\n  ? d\n- b\n",
        "? a\n  ? c\n: d\n",
        "k: a\n? c\n",
        "--- a\n? c\n--- b\n? d\n",
    ],
)
def test_plain_continuation_lines_same_as_pyyaml(text):
    expected = list(yaml.load_all(text, Loader=SAFE_LOADER))
    got = ostrel.loads_all(text, option=ostrel.OPT_PYYAML_COMPAT)
    assert first_difference(got, expected) is None


# A flow entry is at most "? key : value": a second ":" or a "?" after its
# start would begin another entry, and PyYAML's parser refuses each text as
# every road of loads does, never reading an extra pair with a null key.
FLOW_ENTRIES_WITHOUT_COMMA = [
    ("{[k]::}\n", 1, 6),
    ("[[k]::]\n", 1, 6),
    ('{"k"::}\n', 1, 6),
    ("{a: :}\n", 1, 5),
    ("{a: b: c}\n", 1, 6),
    ("{? a : b : c}\n", 1, 10),
    ("{a: ? b}\n", 1, 5),
    ('["a" ? b]\n', 1, 6),
]


@pytest.mark.parametrize("text, line, column", FLOW_ENTRIES_WITHOUT_COMMA)
def test_flow_entries_without_comma_are_refused(text, line, column):
    assert_refused_everywhere(text, f"missing ',' between flow collection entries at line {line}, column {column}")


# What is refused after a plain key is refused after a key that begins with a
# property or a flow collection, and nothing opens a block collection on an
# implicit key's line, with a node before it or not: PyYAML refuses each.
BLOCK_COLLECTIONS_ON_THE_KEY_LINE = [
    ("a: b: c", "a block collection cannot be a mapping key", 1, 5),
    ("&y a: b: c", "a block collection cannot be a mapping key", 1, 8),
    ("!t a: b: c", "a block collection cannot be a mapping key", 1, 8),
    ("[a]: b: c", "a block collection cannot be a mapping key", 1, 7),
    ("- &y a: b: c", "a block collection cannot be a mapping key", 1, 10),
    ("a: ? b", "a block collection cannot be a mapping key", 1, 4),
    ("a: : b", "a block collection cannot be a mapping key", 1, 4),
    ("'a': ? b", "a block collection cannot be a mapping key", 1, 6),
    ("&y a: : b", "a block collection cannot be a mapping key", 1, 7),
    ("a: &x ? b", "a block collection cannot be a mapping key", 1, 7),
    (": b: c", "a block collection cannot be a mapping key", 1, 3),
    ("- : - b", "a block collection cannot be a mapping key", 1, 5),
    ("a: - b", "a block sequence cannot start on the same line as its mapping key", 1, 4),
    ("[a]: - b", "a block sequence cannot start on the same line as its mapping key", 1, 6),
    ("&y a: - b", "a block sequence cannot start on the same line as its mapping key", 1, 7),
    # A property needs whitespace before the flow collection it stands on.
    ("&x{a: b}", "an anchor or tag must be separated from a flow collection by whitespace", 1, 3),
    ("k: &x[a]", "an anchor or tag must be separated from a flow collection by whitespace", 1, 6),
    ("!t{a: b}", "an anchor or tag must be separated from a flow collection by whitespace", 1, 3),
    ("- !<tag:x>{a: b}", "an anchor or tag must be separated from a flow collection by whitespace", 1, 11),
]


@pytest.mark.parametrize("text, message, line, column", BLOCK_COLLECTIONS_ON_THE_KEY_LINE)
def test_block_collections_on_the_key_line_are_refused(text, message, line, column):
    assert_refused_everywhere(text, f"{message} at line {line}, column {column}")


# Their near neighbours load as PyYAML loads them, on every road.
@pytest.mark.parametrize("text", [
    "&y a: b", "a: &x b", "{c: [a]}", "&x {a: b}", "!!map {a: b}", "a: !!seq [b]", "[&x a, *x]",
    "&y a:\n  b: c", "- &y a: b\n  c: d", "? a\n: b: c", "? a\n: ? b", "&a a: &b b\n*b : *a",
])
def test_properties_and_flow_keys_that_load(text):
    expected = yaml.load(text, Loader=SAFE_LOADER)
    for option in (0, ostrel.OPT_ROUND_TRIP, ostrel.OPT_ANNOTATED):
        got = ostrel.loads(text, option=option)
        got = got.to_dict() if option == ostrel.OPT_ROUND_TRIP else got
        assert got == expected
