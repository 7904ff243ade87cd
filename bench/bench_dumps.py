"""Dump benchmark: ostrel.dumps against PyYAML's CSafeDumper and pure
SafeDumper, and ostrel.to_json against the standard library's json.dumps and
orjson.dumps, over every document of the benchmark corpus, in one run.

Each file's documents are loaded once with PyYAML; the time for a file is the
time to write all its documents. The writers are interleaved round by round
and each counts its best round; the table shows the ratios (how many times
faster ostrel is).

    python bench/bench_dumps.py                 # every file
    python bench/bench_dumps.py k8s stripe      # files whose name contains a word
    python bench/bench_dumps.py --fast          # without the pure-Python SafeDumper
"""

import json

import yaml

import ostrel
from interleave import best_times, geometric_mean
from prologue import arguments, banner, corpus_files

try:
    import orjson
except ImportError:  # its column stays empty
    orjson = None


def main():
    parser = arguments(__doc__, words="files", min_time=0.1, per="timing round", rounds=5)
    parser.add_argument("--fast", action="store_true", help="leave out the pure-Python SafeDumper")
    args = parser.parse_args()
    files = corpus_files(args.words, suffixes=(".yaml", ".yml", ".json"))
    loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)
    c_dumper = getattr(yaml, "CSafeDumper", None)
    if c_dumper is None:
        raise SystemExit("PyYAML was built without libyaml: CSafeDumper is missing")

    def pyyaml_dump(docs, dumper):
        # What dumps does by default: keys in insertion order, non-ASCII as is.
        return [yaml.dump(d, Dumper=dumper, sort_keys=False, allow_unicode=True) for d in docs]

    banner(f"milliseconds to write each file's documents (best of {args.rounds} interleaved rounds)")
    header = (
        f"{'file':40} {'docs':>4} {'KiB':>6} | {'dumps ms':>9} {'CSafe ms':>9} {'x':>6} {'Safe ms':>9} {'x':>6} |"
        f" {'to_json ms':>10} {'json ms':>9} {'x':>6} {'orjson ms':>9} {'x':>6}"
    )
    print(header)
    print("-" * len(header))
    keys = ("dumps", "csafe", "safe", "to_json", "json", "orjson")
    totals = dict.fromkeys(keys, 0.0)
    ratios = dict(csafe=[], safe=[], json=[], orjson=[])
    for path in files:
        docs = list(yaml.load_all(path.read_bytes(), Loader=loader))
        works = dict(
            dumps=lambda: [ostrel.dumps(d) for d in docs],
            csafe=lambda: pyyaml_dump(docs, c_dumper),
            to_json=lambda: [ostrel.to_json(d) for d in docs],
            json=lambda: [json.dumps(d, ensure_ascii=False, separators=(",", ":")).encode() for d in docs],
        )
        if orjson is not None:
            # Keys that are not strings become their text, as with json.dumps.
            works["orjson"] = lambda: [orjson.dumps(d, option=orjson.OPT_NON_STR_KEYS) for d in docs]
        t = best_times(works, args.min_time, args.rounds)
        t["safe"] = None if args.fast else best_times(
            {"safe": lambda: pyyaml_dump(docs, yaml.SafeDumper)}, args.min_time, 2)["safe"]
        r = {}
        for key, ours in (("csafe", "dumps"), ("safe", "dumps"), ("json", "to_json"), ("orjson", "to_json")):
            r[key] = t[key] / t[ours] if t.get(key) and t.get(ours) else None
            if r[key]:
                ratios[key].append(r[key])
        for key in keys:
            totals[key] += t.get(key) or 0.0

        def ms(key, width, digits):
            return f"{t[key] * 1e3:>{width}.{digits}f}" if t.get(key) else f"{'-':>{width}}"

        def x(key):
            return f"{r[key]:>6.2f}" if r.get(key) else f"{'-':>6}"

        print(
            f"{path.name:40} {len(docs):>4} {path.stat().st_size / 1024:>6.0f} |"
            f" {ms('dumps', 9, 3)} {ms('csafe', 9, 2)} {x('csafe')} {ms('safe', 9, 1)} {x('safe')} |"
            f" {ms('to_json', 10, 3)} {ms('json', 9, 3)} {x('json')} {ms('orjson', 9, 3)} {x('orjson')}",
            flush=True,
        )
    print("-" * len(header))

    def total_ratio(key, ours):
        return f"{totals[key] / totals[ours]:>6.2f}" if totals[key] else f"{'-':>6}"

    print(
        f"{'total (ratio of summed times)':40} {'':>4} {'':>6} |"
        f" {totals['dumps'] * 1e3:>9.2f} {totals['csafe'] * 1e3:>9.1f} {total_ratio('csafe', 'dumps')}"
        f" {totals['safe'] * 1e3:>9.0f} {total_ratio('safe', 'dumps')} |"
        f" {totals['to_json'] * 1e3:>10.2f} {totals['json'] * 1e3:>9.2f} {total_ratio('json', 'to_json')}"
        f" {totals['orjson'] * 1e3:>9.2f} {total_ratio('orjson', 'to_json')}"
    )
    print(
        f"{'geometric mean of ratios':40} {'':>4} {'':>6} |"
        f" {'':>9} {'':>9} {geometric_mean(ratios['csafe']):>6.2f} {'':>9} {geometric_mean(ratios['safe']):>6.2f} |"
        f" {'':>10} {'':>9} {geometric_mean(ratios['json']):>6.2f} {'':>9} {geometric_mean(ratios['orjson']):>6.2f}"
    )
    print("\nratios: how many times faster ostrel is (below 1: slower)")


if __name__ == "__main__":
    main()
