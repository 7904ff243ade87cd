"""The YAML test suite through loads_all: every case with an `in.json` loads
to the same data, every case with an `error` file raises."""

import json
import os
from pathlib import Path

import pytest

import ostrel

SUITE = Path(__file__).resolve().parents[2].parent / "shared" / "testdata" / "yaml-test-suite"

# Cases whose result differs from the suite on purpose, with the reason.
DELIBERATE = {
    # none: plain "<<" is a merge key in every mode, but no in.json case uses
    # it as an ordinary key.
}

# Invalid cases this scanner accepts on purpose, kept visible here rather
# than hidden in the totals.
KNOWN_FAULTS = {
    # A tag suffix keeps a "]" or "}" that closes a bracket opened inside it,
    # so "!foo[x] a" has the tag "!foo[x]"; "!invalid{}tag" is then a tag too.
    "LHL4": "brackets opened inside a tag shorthand are part of the tag",
}


def suite_cases():
    if not SUITE.is_dir():
        return []
    cases = []
    for directory, _, files in os.walk(SUITE):
        if "in.yaml" in files and ("in.json" in files or "error" in files):
            cases.append(Path(directory).relative_to(SUITE).as_posix())
    return sorted(cases)


def json_stream(text):
    """Every JSON value of `text`, one after another."""
    decoder, values, index = json.JSONDecoder(), [], 0
    while True:
        while index < len(text) and text[index].isspace():
            index += 1
        if index == len(text):
            return values
        value, index = decoder.raw_decode(text, index)
        values.append(value)


@pytest.mark.skipif(not SUITE.is_dir(), reason="../shared/testdata is not available")
@pytest.mark.parametrize("case", suite_cases())
def test_suite_case(case, request):
    if case in DELIBERATE:
        pytest.skip(DELIBERATE[case])
    if case in KNOWN_FAULTS:
        request.node.add_marker(pytest.mark.xfail(reason=KNOWN_FAULTS[case], strict=False))
    directory = SUITE / case
    data = (directory / "in.yaml").read_bytes()
    if (directory / "error").exists():
        with pytest.raises(ostrel.exceptions.OstrelError):
            ostrel.loads_all(data)
        return
    expected = json_stream((directory / "in.json").read_text(encoding="utf-8"))
    assert ostrel.loads_all(data) == expected
