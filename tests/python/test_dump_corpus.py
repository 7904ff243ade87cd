"""Differential: PyYAML reads what dumps writes (in PyYAML-compatible mode) as
the same data, for every document of the benchmark corpus; and ostrel's own
loads does, in each resolver mode."""

import datetime
import functools
import math
from pathlib import Path

import pytest

yaml = pytest.importorskip("yaml")

from ostrel import OPT_PYYAML_COMPAT, OPT_YAML_1_1, dumps, loads  # noqa: E402

CORPUS = Path(__file__).resolve().parents[2].parent / "shared" / "bench-data"
FILES = sorted(p for p in CORPUS.glob("*") if p.suffix in (".yaml", ".yml", ".json")) if CORPUS.is_dir() else []
# The pure-Python loader is the reference; on the largest files (plain maps
# and sequences of numbers) the libyaml scanner under the same resolver is
# used, to keep the run short.
PURE_LOADER_LIMIT = 300_000
CLoader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)


@functools.cache
def corpus_documents(path):
    return list(yaml.load_all(path.read_bytes(), Loader=CLoader))


def as_written(value):
    """The data as dumps writes it: dates and times become their ISO text."""
    if isinstance(value, (datetime.date, datetime.time)):
        return value.isoformat()
    if isinstance(value, list):
        return [as_written(item) for item in value]
    if isinstance(value, dict):
        return {as_written(k): as_written(v) for k, v in value.items()}
    return value


def same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    return a == b


@pytest.mark.skipif(not FILES, reason="benchmark corpus not found")
@pytest.mark.parametrize("path", FILES, ids=[p.name for p in FILES])
def test_pyyaml_reads_dumps_output_as_the_same_data(path):
    loader = yaml.SafeLoader if path.stat().st_size < PURE_LOADER_LIMIT else CLoader
    for index, document in enumerate(corpus_documents(path)):
        text = dumps(document, option=OPT_PYYAML_COMPAT)
        assert same(yaml.load(text, Loader=loader), as_written(document)), f"document {index}"


@pytest.mark.skipif(not FILES, reason="benchmark corpus not found")
@pytest.mark.parametrize("path", FILES, ids=[p.name for p in FILES])
@pytest.mark.parametrize("mode", [0, OPT_YAML_1_1, OPT_PYYAML_COMPAT], ids=["yaml12", "yaml11", "pyyaml"])
def test_loads_reads_dumps_output_as_the_same_data(path, mode):
    for index, document in enumerate(corpus_documents(path)):
        expected = as_written(document)
        assert same(loads(dumps(expected, option=mode), option=mode), expected), f"document {index}"
