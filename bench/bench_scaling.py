"""Cost per byte as a stream grows, and the peak memory of loading it.

The stream is ../shared/bench-data/k8s-examples.yaml concatenated as
documents 1, 2, 4, ... 64 times; its JSON twin (for orjson) is json.dumps of
the same documents. Two tables:

- scaling: MB/s of ostrel.loads_all, PyYAML's CSafeLoader and orjson.loads
  at every size, each against its own speed at 1x (a figure above 1 is a
  higher cost per byte than at 1x); the loaders are interleaved round by
  round, the best round counts;
- peak memory: each library loads the largest stream in a fresh process,
  and the table shows its peak resident size (VmHWM) over the resident
  size it had after its imports and reading the input, in MB, as a multiple
  of the input and of CSafeLoader's.

    python bench/bench_scaling.py               # both tables
    python bench/bench_scaling.py memory        # tables whose name contains a word
"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

import yaml

import ostrel
from interleave import best_times
from prologue import arguments, banner, chosen, corpus_path

try:
    import orjson
except ImportError:
    orjson = None

FACTORS = (1, 2, 4, 8, 16, 32, 64)


def make_stream(text, factor):
    """`text` repeated: every document of the file opens with "---", so the
    copies are documents of one stream."""
    body = text if text.endswith(b"\n") else text + b"\n"
    return body * factor


def json_twin(documents, factor):
    return json.dumps(documents * factor, default=str, ensure_ascii=False).encode()


def scaling_table(text, documents, rounds, min_time):
    print("scaling: MB/s per loader, and in brackets the cost per byte against the same loader at 1x")
    names = ["ostrel", "CSafeLoader"] + (["orjson"] if orjson else [])
    print(f"{'copies':>6} {'MB':>7} " + " ".join(f"{name:>19}" for name in names))
    base = {}
    for factor in FACTORS:
        data = make_stream(text, factor)
        twin = json_twin(documents, factor)
        works = {
            "ostrel": lambda: ostrel.loads_all(data),
            "CSafeLoader": lambda: list(yaml.load_all(data, Loader=yaml.CSafeLoader)),
        }
        if orjson:
            works["orjson"] = lambda: orjson.loads(twin)
        seconds = best_times(works, min_time, rounds)
        sizes = {"ostrel": len(data), "CSafeLoader": len(data), "orjson": len(twin)}
        cells = []
        for name in names:
            per_byte = seconds[name] / sizes[name]
            base.setdefault(name, per_byte)
            cells.append(f"{sizes[name] / seconds[name] / 1e6:9.2f} ({per_byte / base[name]:6.2f}x)")
        print(f"{factor:>6} {len(data) / 1e6:7.2f} " + " ".join(cells), flush=True)


CHILD = r"""
import resource, sys
library, path = sys.argv[1], sys.argv[2]
if library == "ostrel":
    import ostrel
    load = ostrel.loads_all
elif library == "CSafeLoader":
    import yaml
    load = lambda data: list(yaml.load_all(data, Loader=yaml.CSafeLoader))
else:
    import orjson
    load = orjson.loads
with open(path, "rb") as f:
    data = f.read()
# The baseline is what is resident now: the peak so far may lie higher
# (reading the file can take twice its size for a moment), and a load that
# fits below it would not show.
with open("/proc/self/statm") as f:
    before = int(f.read().split()[1]) * resource.getpagesize()
result = load(data)
# The kernel's high-water mark of this process: ru_maxrss would carry the
# parent's peak over.
with open("/proc/self/status") as f:
    after = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) * 1024
print(after - before)
"""


def peak_memory(library, path):
    out = subprocess.run([sys.executable, "-c", CHILD, library, str(path)], capture_output=True, text=True, check=True)
    return int(out.stdout.strip())


def memory_table(text, documents, factor):
    data = make_stream(text, factor)
    twin = json_twin(documents, factor)
    print(f"peak memory: loading k8s-examples x{factor} ({len(data) / 1e6:.1f} MB; JSON twin {len(twin) / 1e6:.1f} MB),")
    print("each library in a fresh process: VmHWM over the resident size after imports and reading the input")
    with tempfile.TemporaryDirectory() as folder:
        yaml_path, json_path = Path(folder) / "stream.yaml", Path(folder) / "stream.json"
        yaml_path.write_bytes(data)
        json_path.write_bytes(twin)
        runs = [("ostrel", yaml_path, len(data)), ("CSafeLoader", yaml_path, len(data))]
        if orjson:
            runs.append(("orjson", json_path, len(twin)))
        # The median of three fresh processes.
        peaks = {name: sorted(peak_memory(name, path) for _ in range(3))[1] for name, path, _ in runs}
    print(f"{'library':<12} {'peak MB':>9} {'x input':>8} {'x CSafeLoader':>14}")
    for name, _, size in runs:
        print(f"{name:<12} {peaks[name] / 1e6:9.1f} {peaks[name] / size:8.2f} {peaks[name] / peaks['CSafeLoader']:14.2f}")


def main():
    args = arguments(__doc__, words="tables", min_time=0.2, per="call batch of a round", rounds=3).parse_args()
    text = corpus_path("k8s-examples.yaml").read_bytes()
    documents = list(yaml.load_all(text, Loader=yaml.CSafeLoader))
    banner()
    if chosen("scaling", args.words):
        scaling_table(text, documents, args.rounds, args.min_time)
        print()
    if chosen("memory", args.words):
        memory_table(text, documents, FACTORS[-1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
