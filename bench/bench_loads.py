"""Loading speed: ostrel.loads_all against PyYAML and ruamel.yaml.

Every file of ../shared/bench-data is loaded whole (all documents) by each
loader in the same process, from the same bytes; the best of several runs
counts. Printed: MB/s per loader and the ratio to PyYAML's CSafeLoader
(libyaml's parser with Python constructors), the usual fast baseline.

    python bench/bench_loads.py                 # every file, every loader
    python bench/bench_loads.py k8s stripe      # files whose name contains a word
    python bench/bench_loads.py --fast          # only ostrel and CSafeLoader
"""

import argparse
import gc
import statistics
import sys
import time
from pathlib import Path

import ostrel

ROOT = Path(__file__).resolve().parents[1]
CORPUS = ROOT.parent / "shared" / "bench-data"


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


def best_time(load, data, min_time, min_runs):
    """The fastest of at least `min_runs` runs taking `min_time` seconds together."""
    load(data)  # warm up: imports, caches
    best, spent, runs = float("inf"), 0.0, 0
    while runs < min_runs or spent < min_time:
        gc.collect()
        start = time.perf_counter()
        load(data)
        elapsed = time.perf_counter() - start
        best, spent, runs = min(best, elapsed), spent + elapsed, runs + 1
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("words", nargs="*", help="only files whose name contains one of these")
    parser.add_argument("--fast", action="store_true", help="only ostrel and CSafeLoader")
    parser.add_argument("--min-time", type=float, default=0.5, help="seconds per file and loader (default 0.5)")
    args = parser.parse_args()

    if not CORPUS.is_dir():
        print(f"no benchmark corpus at {CORPUS}; nothing to do")
        return 0
    files = sorted(p for p in CORPUS.iterdir() if p.suffix in (".yaml", ".yml", ".json"))
    if args.words:
        files = [p for p in files if any(word in p.name for word in args.words)]
    loaders = make_loaders(args.fast)
    names = list(loaders)
    baseline = "CSafeLoader" if "CSafeLoader" in loaders else None

    print(f"Python {sys.version.split()[0]}; MB/s (best run), and in brackets the ratio to CSafeLoader")
    width = max(len(p.name) for p in files) if files else 10
    print(f"{'file':<{width}} {'KB':>6} " + " ".join(f"{name:>19}" for name in names))
    ratios = {name: [] for name in names}
    for path in files:
        data = path.read_bytes()
        seconds = {}
        for name, load in loaders.items():
            try:
                seconds[name] = best_time(load, data, args.min_time, 5 if name == "ostrel" else 2)
            except Exception as error:  # a loader that cannot read the file is shown, not fatal
                seconds[name] = None
                print(f"  {name} fails on {path.name}: {type(error).__name__}", file=sys.stderr)
        cells = []
        for name in names:
            if seconds[name] is None or (baseline and seconds[baseline] is None):
                cells.append(f"{'-':>19}")
                continue
            rate = len(data) / seconds[name] / 1e6
            if baseline:
                ratio = seconds[baseline] / seconds[name]
                ratios[name].append(ratio)
                cells.append(f"{rate:9.2f} ({ratio:6.2f}x)")
            else:
                cells.append(f"{rate:19.2f}")
        print(f"{path.name:<{width}} {len(data) / 1024:6.0f} " + " ".join(cells), flush=True)
    if baseline and files:
        means = " ".join(
            f"{statistics.geometric_mean(ratios[name]) if ratios[name] else float('nan'):>11.2f}x" + " " * 7
            for name in names
        )
        print(f"{'geometric mean ratio':<{width + 7}} {means}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
