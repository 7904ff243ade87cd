"""Loading speed: ostrel.loads_all against PyYAML and ruamel.yaml.

Every file of ../shared/bench-data is loaded whole (all documents) by each
loader in the same process, from the same bytes, the loaders interleaved
round by round; the best round counts. Printed: MB/s per loader and the ratio
to PyYAML's CSafeLoader (libyaml's parser with Python constructors), the
usual fast baseline. JSON files are also read by orjson.loads, and again
minified to one line; the orjson column shows ostrel's speed over orjson's.

    python bench/bench_loads.py                 # every file, every loader
    python bench/bench_loads.py k8s stripe      # files whose name contains a word
    python bench/bench_loads.py --fast          # only ostrel, CSafeLoader and orjson
"""

import json
import sys

import ostrel
from interleave import best_times, geometric_mean
from prologue import arguments, banner, corpus_files

try:
    import orjson
except ImportError:  # the peer for JSON texts; its column is left out without it
    orjson = None


def make_loaders(fast):
    loaders = {"ostrel": ostrel.loads_all}
    try:
        import yaml
    except ImportError:
        yaml = None
    if yaml is not None and getattr(yaml, "CSafeLoader", None):
        loaders["CSafeLoader"] = lambda data: list(yaml.load_all(data, Loader=yaml.CSafeLoader))
    if fast:
        return loaders
    if yaml is not None:
        loaders["SafeLoader"] = lambda data: list(yaml.load_all(data, Loader=yaml.SafeLoader))
    try:
        from ruamel.yaml import YAML
    except ImportError:
        return loaders
    safe, round_trip = YAML(typ="safe"), YAML(typ="rt")
    for instance in (safe, round_trip):
        instance.allow_duplicate_keys = True  # as PyYAML and ostrel: the last value wins
    loaders["ruamel safe"] = lambda data: list(safe.load_all(data))
    loaders["ruamel rt"] = lambda data: list(round_trip.load_all(data))
    return loaders


def minified_json(path):
    """The JSON file as one line (no white space between tokens), or None."""
    try:
        return json.dumps(json.loads(path.read_bytes()), separators=(",", ":"), ensure_ascii=False).encode()
    except ValueError:
        return None


def main():
    parser = arguments(__doc__, words="files", min_time=0.1, per="round, file and loader", rounds=5)
    parser.add_argument("--fast", action="store_true", help="only ostrel, CSafeLoader and orjson")
    args = parser.parse_args()
    files = corpus_files(args.words, suffixes=(".yaml", ".yml", ".json"))
    inputs = []
    for path in files:
        inputs.append((path.name, path.read_bytes()))
        if path.suffix == ".json":
            one_line = minified_json(path)
            if one_line is not None:
                inputs.append((path.stem + " (one line).json", one_line))
    loaders = make_loaders(args.fast)
    names = list(loaders)
    if orjson is not None:
        names.append("orjson")
    baseline = "CSafeLoader" if "CSafeLoader" in loaders else None

    banner(f"MB/s (best of {args.rounds} interleaved rounds), and in brackets")
    print("the ratio to CSafeLoader (orjson: ostrel's speed over orjson's, JSON files only)")
    width = max(len(name) for name, _ in inputs) if inputs else 10
    print(f"{'file':<{width}} {'KB':>6} " + " ".join(f"{name:>19}" for name in names))
    ratios = {name: [] for name in names}
    for file_name, data in inputs:
        works = {name: (lambda load=load: load(data)) for name, load in loaders.items()}
        is_json = file_name.endswith(".json")
        if orjson is not None and is_json:
            works["orjson"] = lambda: orjson.loads(data)
        seconds = best_times(works, args.min_time, args.rounds)
        for name, value in seconds.items():
            if value is None:
                print(f"  {name} fails on {file_name}", file=sys.stderr)
        cells = []
        for name in names:
            value = seconds.get(name)
            if value is None or (baseline and seconds.get(baseline) is None):
                cells.append(f"{'-':>19}")
                continue
            rate = len(data) / value / 1e6
            if name == "orjson":
                ratio = value / seconds["ostrel"] if seconds.get("ostrel") else float("nan")
            elif baseline:
                ratio = seconds[baseline] / value
            else:
                cells.append(f"{rate:19.2f}")
                continue
            ratios[name].append(ratio)
            cells.append(f"{rate:9.2f} ({ratio:6.2f}x)")
        print(f"{file_name:<{width}} {len(data) / 1024:6.0f} " + " ".join(cells), flush=True)
    if baseline and inputs:
        means = " ".join(f"{geometric_mean(ratios[name]):>11.2f}x" + " " * 7 for name in names)
        print(f"{'geometric mean ratio':<{width + 7}} {means}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
