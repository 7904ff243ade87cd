"""Composing round-trip node trees: ostrel against ruamel.yaml's round-trip composer.

For every file of ../shared/bench-data, in the same process and from the same
bytes, the best of several runs of:
  - ostrel compose: scan, compose and attach comments (the test-only hook
    _ostrel_testing.compose, the work a round-trip load does before it wraps
    the trees), trees dropped at the end;
  - ruamel rt compose: YAML(typ='rt').compose_all (duplicate keys allowed);
  - ostrel loads_all: the plain load into Python objects, for scale.
Printed: MB/s of each, the speed-up over ruamel (target: at least 50x on
k8s-examples, compose-files and stripe-fixtures3) and the cost relative to
loads_all (target: at most 3x on those files).

    python bench/bench_compose.py               # every file
    python bench/bench_compose.py k8s stripe    # files whose name contains a word
"""

import sys

import ostrel
from interleave import best_time
from prologue import TARGET_FILES, arguments, banner, corpus_files


def main():
    args = arguments(__doc__, words="files", min_time=0.5, per="file and composer").parse_args()

    try:
        import _ostrel_testing
    except ImportError:
        print("_ostrel_testing is not built (OSTREL_BUILD_TESTING_MODULE); nothing to do")
        return 0
    files = corpus_files(args.words)
    try:
        from ruamel.yaml import YAML
    except ImportError:
        YAML = None

    runners = {"ostrel compose": _ostrel_testing.compose, "ostrel loads_all": ostrel.loads_all}
    if YAML is not None:
        rt = YAML(typ="rt")
        rt.allow_duplicate_keys = True
        runners["ruamel rt compose"] = lambda data: list(rt.compose_all(data))

    banner("MB/s (best run)")
    width = max((len(p.name) for p in files), default=10)
    print(
        f"{'file':<{width}} {'KB':>6} {'compose':>9} {'loads_all':>9} {'ruamel':>9}"
        f" {'vs ruamel':>10} {'vs loads_all':>12}"
    )
    speedups, costs = [], []
    for path in files:
        data = path.read_bytes()
        seconds = {}
        for name, run in runners.items():
            slow = name.startswith("ruamel")
            try:
                seconds[name] = best_time(
                    lambda: run(data), args.min_time / 5 if slow else args.min_time, min_runs=1 if slow else 5
                )
            except Exception as error:  # shown, not fatal
                seconds[name] = None
                print(f"  {name} fails on {path.name}: {type(error).__name__}: {error}", file=sys.stderr)

        def rate(name):
            s = seconds.get(name)
            return f"{len(data) / s / 1e6:9.2f}" if s else f"{'-':>9}"

        compose, plain, ruamel = (seconds.get(n) for n in ("ostrel compose", "ostrel loads_all", "ruamel rt compose"))
        speedup = ruamel / compose if compose and ruamel else None
        cost = compose / plain if compose and plain else None
        mark = " *" if path.name in TARGET_FILES else ""
        print(
            f"{path.name:<{width}} {len(data) / 1024:6.0f} {rate('ostrel compose')} {rate('ostrel loads_all')}"
            f" {rate('ruamel rt compose')} {f'{speedup:9.1f}x' if speedup else '-':>10}"
            f" {f'{cost:11.2f}x' if cost else '-':>12}{mark}",
            flush=True,
        )
        if path.name in TARGET_FILES:
            if speedup:
                speedups.append(speedup)
            if cost:
                costs.append(cost)
    if speedups:
        print(
            f"target files (*): compose vs ruamel {min(speedups):.1f}x at least (at least 50x),"
            f" compose vs loads_all {max(costs):.2f}x at most (at most 3x)"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
