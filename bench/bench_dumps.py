"""Dump benchmark: ostrel.dumps against PyYAML's CSafeDumper and pure
SafeDumper, and ostrel.to_json against the standard library's json.dumps,
over every document of the benchmark corpus, in one run.

Each file's documents are loaded once with PyYAML; the time for a file is the
time to write all its documents. Every writer is timed as the best of several
rounds, and the table shows the ratios (how many times faster ostrel is).

    python bench/bench_dumps.py [corpus-dir] [--min-time SECONDS]
"""

import argparse
import gc
import json
import math
import time
from pathlib import Path

import yaml

import ostrel

DEFAULT_CORPUS = Path(__file__).resolve().parents[1].parent / "shared" / "bench-data"


def best_time(work, min_time, rounds=5, slow_after=5.0):
    """Best time of one call of `work`, over `rounds` rounds of enough calls
    to last about `min_time` each. A writer slower than `slow_after` seconds
    per call runs once."""
    gc.collect()
    start = time.perf_counter()
    work()
    first = time.perf_counter() - start
    if first > slow_after:
        return first
    calls = max(1, int(min_time / max(first, 1e-9)))
    best = first
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(calls):
            work()
        best = min(best, (time.perf_counter() - start) / calls)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("corpus", nargs="?", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--min-time", type=float, default=0.2, help="seconds per timing round (default 0.2)")
    args = parser.parse_args()

    files = sorted(p for p in args.corpus.glob("*") if p.suffix in (".yaml", ".yml", ".json"))
    if not files:
        raise SystemExit(f"no corpus files in {args.corpus}")
    loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)
    c_dumper = getattr(yaml, "CSafeDumper", None)
    if c_dumper is None:
        raise SystemExit("PyYAML was built without libyaml: CSafeDumper is missing")

    def pyyaml_dump(docs, dumper):
        # What dumps does by default: keys in insertion order, non-ASCII as is.
        return [yaml.dump(d, Dumper=dumper, sort_keys=False, allow_unicode=True) for d in docs]

    header = (
        f"{'file':40} {'docs':>4} {'KiB':>6} | {'dumps ms':>9} {'CSafe ms':>9} {'x':>6} {'Safe ms':>9} {'x':>6} |"
        f" {'to_json ms':>10} {'json ms':>9} {'x':>6}"
    )
    print(header)
    print("-" * len(header))
    totals = dict(dumps=0.0, csafe=0.0, safe=0.0, to_json=0.0, json=0.0)
    ratios = dict(csafe=[], safe=[], json=[])
    for path in files:
        docs = list(yaml.load_all(path.read_bytes(), Loader=loader))
        t = dict(
            dumps=best_time(lambda: [ostrel.dumps(d) for d in docs], args.min_time),
            csafe=best_time(lambda: pyyaml_dump(docs, c_dumper), args.min_time),
            safe=best_time(lambda: pyyaml_dump(docs, yaml.SafeDumper), args.min_time, rounds=2),
            to_json=best_time(lambda: [ostrel.to_json(d) for d in docs], args.min_time),
            json=best_time(
                lambda: [json.dumps(d, ensure_ascii=False, separators=(",", ":")).encode() for d in docs],
                args.min_time,
            ),
        )
        for key in totals:
            totals[key] += t[key]
        r = dict(csafe=t["csafe"] / t["dumps"], safe=t["safe"] / t["dumps"], json=t["json"] / t["to_json"])
        for key in ratios:
            ratios[key].append(r[key])
        print(
            f"{path.name:40} {len(docs):>4} {path.stat().st_size / 1024:>6.0f} |"
            f" {t['dumps'] * 1e3:>9.3f} {t['csafe'] * 1e3:>9.2f} {r['csafe']:>6.1f}"
            f" {t['safe'] * 1e3:>9.1f} {r['safe']:>6.1f} |"
            f" {t['to_json'] * 1e3:>10.3f} {t['json'] * 1e3:>9.3f} {r['json']:>6.1f}"
        )
    print("-" * len(header))

    def geomean(values):
        return math.exp(sum(math.log(v) for v in values) / len(values))

    print(
        f"{'total (ratio of summed times)':40} {'':>4} {'':>6} |"
        f" {totals['dumps'] * 1e3:>9.2f} {totals['csafe'] * 1e3:>9.1f} {totals['csafe'] / totals['dumps']:>6.1f}"
        f" {totals['safe'] * 1e3:>9.0f} {totals['safe'] / totals['dumps']:>6.1f} |"
        f" {totals['to_json'] * 1e3:>10.2f} {totals['json'] * 1e3:>9.2f} {totals['json'] / totals['to_json']:>6.1f}"
    )
    print(
        f"{'geometric mean of ratios':40} {'':>4} {'':>6} |"
        f" {'':>9} {'':>9} {geomean(ratios['csafe']):>6.1f} {'':>9} {geomean(ratios['safe']):>6.1f} |"
        f" {'':>10} {'':>9} {geomean(ratios['json']):>6.1f}"
    )
    print("\ntargets: dumps >= 20x CSafeDumper, to_json >= 3x json.dumps")


if __name__ == "__main__":
    main()
