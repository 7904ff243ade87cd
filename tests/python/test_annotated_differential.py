"""Annotated loads against plain loads, over the YAML test suite and the
benchmark corpus: the same values, and the same annotations whichever trees an
annotated load reads; for the suite's invalid cases, the same errors."""

import os
from pathlib import Path

import pytest

import ostrel
from ostrel import OPT_ANNOTATE_NUMBERS, OPT_ANNOTATED, OPT_DUPLICATE_KEYS_WARN

ROOT = Path(__file__).resolve().parents[2].parent / "shared"
SUITE = ROOT / "testdata" / "yaml-test-suite"
CORPUS = ROOT / "bench-data"

# Cases whose annotated values differ from the plain ones on purpose, with
# the reason.
DELIBERATE = {
    # none: both roads resolve, merge and key alike; only the order in which
    # a mapping's key and value are made differs, which equal values hide.
}

FIELDS = (
    "__line__",
    "__column__",
    "__end_line__",
    "__end_column__",
    "__offset__",
    "__end_offset__",
    "__file__",
    "__source_tag__",
    "__source_target__",
    "__style__",
)


def suite_cases(marker):
    if not SUITE.is_dir():
        return []
    return sorted(
        Path(directory).relative_to(SUITE).as_posix()
        for directory, _, files in os.walk(SUITE)
        if "in.yaml" in files and marker in files
    )


def cases():
    found = [("suite", name) for name in suite_cases("in.json")]
    if CORPUS.is_dir():
        found += [("corpus", p.name) for p in sorted(CORPUS.iterdir()) if p.suffix in (".yaml", ".yml")]
    return sorted(found) + [("text", name) for name in TEXTS]


# Texts whose positions are easy to get wrong, beside the suite's.
TEXTS = {
    "crlf": b"a: 1\r\nb:\r\n  - x\r\n  - |\r\n    y\r\n    z\r\nc: 'q\r\n  r'\r\n",
    "lone-cr": b"a: 1\rb: [x,\r y]\r",
    "bom": "\ufeffk: v\n".encode(),
    "wide": "\u00e9t\u00e9: \U0001f600 x\n\u4e2d: [\u00e9, {\u00fc: \u00f6}]\n".encode(),
    "utf16": "a: \u00e9\nb: [1]\n".encode("utf-16"),
    "empty values": b"a:\nb: []\nc: {}\n? d\ne:\n- \n",
    "empty in flow": b"[a: , : b, ? c, {d: }, {: e}]\n",
    "explicit keys": b"? a\n: 1\n? b\n? |\n  c\n: 2\n",
    "properties only": b"a: !t\nb: !!str\n--- !x\n--- !!map {}\n",
    "indentless": b"a:\n- 1\n- - 2\n  - 3\nb: c\n",
    "folded": b"a: >-\n  x\n\n  y\nb: >+\n  z\n\n",
}


def data_of(kind, name):
    if kind == "text":
        return TEXTS[name]
    return (SUITE / name / "in.yaml").read_bytes() if kind == "suite" else (CORPUS / name).read_bytes()


def shape(value):
    """The value with every annotation spelled out, for comparing two loads."""
    marks = (type(value).__name__,) + tuple(getattr(value, f, None) for f in FIELDS)
    if isinstance(value, dict):
        return marks, [(shape(k), shape(v)) for k, v in value.items()]
    if isinstance(value, list):
        return marks, [shape(item) for item in value]
    return marks, value


def tagged(tag, value):
    """A tag callback whose result is hashable whatever it is given."""
    if isinstance(value, dict):
        value = tuple(sorted(map(repr, value)))
    elif isinstance(value, list):
        value = repr(value)
    return ("tagged", tag, value)


@pytest.mark.parametrize("kind, name", cases())
def test_annotated_loads_give_the_plain_values(kind, name, caplog):
    if name in DELIBERATE:
        pytest.skip(DELIBERATE[name])
    data = data_of(kind, name)
    try:
        plain = ostrel.loads_all(data)
    except ostrel.OstrelError:
        pytest.skip("the plain load refuses it")
    annotated = ostrel.loads_all(data, option=OPT_ANNOTATED | OPT_ANNOTATE_NUMBERS)
    assert annotated == plain
    # A load with node-tree checks reads node trees; one without reads the
    # lighter content trees when it can. Both give the same annotations.
    checked = ostrel.loads_all(data, option=OPT_ANNOTATED | OPT_ANNOTATE_NUMBERS | OPT_DUPLICATE_KEYS_WARN)
    assert shape(checked) == shape(annotated)
    if plain:
        assert ostrel.loads(data, option=OPT_ANNOTATED) == plain[0]
    # Callbacks see the tags the plain road gives them ("%TAG" handles
    # applied) and make the same values.
    with_tags = ostrel.loads_all(data, tag_handler=tagged)
    for extra in (0, OPT_DUPLICATE_KEYS_WARN):
        assert ostrel.loads_all(data, option=OPT_ANNOTATED | extra, tag_handler=tagged) == with_tags


def error_of(call):
    try:
        call()
    except ostrel.OstrelError as error:
        return type(error), str(error), error.line, error.column
    return None


@pytest.mark.skipif(not SUITE.is_dir(), reason="../shared/testdata is not available")
@pytest.mark.parametrize("name", suite_cases("error"))
def test_annotated_loads_refuse_what_plain_loads_refuse(name):
    data = (SUITE / name / "in.yaml").read_bytes()
    plain = error_of(lambda: ostrel.loads_all(data))
    for extra in (0, OPT_DUPLICATE_KEYS_WARN):
        assert error_of(lambda: ostrel.loads_all(data, option=OPT_ANNOTATED | extra)) == plain
