"""Time of hostile and large inputs: each must end quickly, and time must grow
with the input, no faster.

Four tables, all printed, none failing a run (a busy machine slows any of
them; read the figures, and compare runs on the same machine):

- the hostile inputs of tests/python/test_hostile.py, each against the budget
  it should meet on an idle machine;
- its large inputs at size n / 16 and n: linear work costs about 16 times
  as much at n (caches make it somewhat more), quadratic work 256 times;
- big-integer literals in base 16, 8 and 2 converted to decimal text, at
  1 MiB of digits and at 4 MiB (subquadratic conversion: well under 16 times
  the cost for 4 times the digits);
- chains of mappings that each merge the one before ("- &i {<<: *i-1, i: 0}"):
  time and peak memory of loads, measured in a fresh interpreter; each
  mapping merges once, so both grow with the result (quadratic in the
  levels), and the longest chains end with the budget error;
- one merge key listing many small anchored mappings ("<<: [*a0, *a1, ...]"),
  at 9,000 and 16,000 sources: time and peak memory of loads beside
  PyYAML's CSafeLoader, each size and loader in a fresh interpreter (the
  target: within twice CSafeLoader's time and memory).

    python bench/bench_hostile.py               # every table
    python bench/bench_hostile.py literals      # tables whose name contains a word
"""

import subprocess
import sys
import textwrap

import ostrel
from interleave import best_time
from prologue import ROOT, arguments, banner, chosen

sys.path.insert(0, str(ROOT / "tests" / "python"))

import test_hostile  # noqa: E402  (the inputs and their expected outcomes)


def hostile_inputs():
    print("hostile input                              best of 3    budget")
    for case in test_hostile.HOSTILE:
        data = case.make()
        # No warm-up call in these tables: some inputs take seconds, and the
        # largest are timed once.
        elapsed = best_time(lambda: case.call(data), min_runs=3, warm_up=False, errors_expected=True)
        verdict = "" if elapsed < case.seconds else "  OVER BUDGET"
        print(f"  {case.id:40} {elapsed:8.3f}s  {case.seconds:6.2f}s{verdict}")


def large_inputs():
    print("large input                                 n/16 (best of 3)      n (best of 1)   ratio per item")
    for case in test_hostile.SCALING:
        small_n = case.n // 16
        data = case.make(small_n)
        small = best_time(lambda: case.call(data), min_runs=3, warm_up=False)
        data = case.make(case.n)
        large = best_time(lambda: case.call(data), min_runs=1, warm_up=False)
        ratio = (large / case.n) / (small / small_n)
        print(f"  {case.id:42} {small:8.3f}s {small_n:>9}  {large:8.3f}s {case.n:>9}  {ratio:6.2f}")


LITERALS = [
    ("hex", "0x", "0123456789abcdef", 0),
    ("octal", "0o", "01234567", 0),
    ("binary", "0b", "01", ostrel.OPT_YAML_1_1),
]


def based_literals():
    print("big-integer literal             digits     decimal digits   best of 3")
    for name, prefix, alphabet, option in LITERALS:
        for size in (1 << 20, 1 << 22):
            text = prefix + "1" + alphabet * (size // len(alphabet) - 1) + alphabet[: len(alphabet) - 1]
            value = ostrel.loads(text, option=option)
            elapsed = best_time(lambda: ostrel.loads(text, option=option), min_runs=3, warm_up=False)
            print(f"  {name:10} {size:>20} {len(str(value)):>18}  {elapsed:8.3f}s")


# Measured in a child process, so that the peak memory is this input's alone.
MERGE_CHAIN_RUN = """
import sys
sys.path[:0] = [{tests!r}, {bench!r}]
from peak_memory import peak_kib
import ostrel, test_hostile
from interleave import best_time
text = test_hostile.chained_merges({levels}) + {tail!r}
before = peak_kib()
best = best_time(lambda: ostrel.loads(text), min_runs=3, warm_up=False, errors_expected=True)
after = peak_kib()
try:
    ostrel.loads(text)
    outcome = "result"
except ostrel.exceptions.OstrelParseError:
    outcome = "budget error"
print(len(text), best, (after - before) / 1024, outcome)
"""


def merge_chains():
    print("merge chain                                  text   best of 3   peak memory   outcome")
    tests, bench = str(ROOT / "tests" / "python"), str(ROOT / "bench")
    merging_key = "- ? {<<: {a: 1}}\n  : v\n"  # every merge waits for the end of the stream
    for levels, tail in ((100, ""), (396, ""), (1000, ""), (2500, ""), (100, merging_key), (600, merging_key)):
        code = textwrap.dedent(MERGE_CHAIN_RUN.format(tests=tests, bench=bench, levels=levels, tail=tail))
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
        size, seconds, megabytes, outcome = out.split(maxsplit=3)
        name = f"{levels} levels" + (" beside a merging key" if tail else "")
        print(f"  {name:38} {int(size) / 1024:7.1f} KB {float(seconds) * 1000:8.1f} ms"
              f" {float(megabytes):9.1f} MB   {outcome.strip()}")


MERGE_SOURCES_RUN = """
import sys
sys.path[:0] = [{tests!r}, {bench!r}]
from peak_memory import peak_kib
import test_hostile
from interleave import best_time
text = test_hostile.many_merge_sources({n})
if {loader!r} == "ostrel":
    import ostrel
    load = ostrel.loads
else:
    import yaml
    load = lambda t: yaml.load(t, Loader=yaml.CSafeLoader)
before = peak_kib()
best = best_time(lambda: load(text), min_runs=3, warm_up=False)
after = peak_kib()
print(best, (after - before) / 1024)
"""


def merge_sources():
    try:
        import yaml

        yaml.CSafeLoader
    except (ImportError, AttributeError):
        print("merge sources: PyYAML with libyaml is not installed")
        return
    print("merge-key sources     ostrel time / peak     CSafeLoader time / peak    ratio time / peak")
    tests, bench = str(ROOT / "tests" / "python"), str(ROOT / "bench")
    for n in (9000, 16000):
        figures = {}
        for loader in ("ostrel", "CSafeLoader"):
            code = textwrap.dedent(MERGE_SOURCES_RUN.format(tests=tests, bench=bench, n=n, loader=loader))
            out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
            figures[loader] = [float(x) for x in out.split()]
        (ours, our_mb), (peer, peer_mb) = figures["ostrel"], figures["CSafeLoader"]
        print(f"  {n:>6}          {ours * 1000:8.1f} ms {our_mb:7.1f} MB    {peer * 1000:8.1f} ms {peer_mb:7.1f} MB"
              f"      {ours / peer:5.2f}x / {our_mb / max(peer_mb, 0.1):5.2f}x")


TABLES = {"hostile": hostile_inputs, "large": large_inputs, "literals": based_literals, "merges": merge_chains,
          "sources": merge_sources}


def main():
    args = arguments(__doc__, words="tables").parse_args()
    banner()
    for name, table in TABLES.items():
        if chosen(name, args.words):
            table()
    return 0


if __name__ == "__main__":
    sys.exit(main())
