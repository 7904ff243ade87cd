"""Digests of what ostrel makes of many YAML files, to compare two builds.

    load_digests.py record OUT [ROOT...]   one line per file: path, then the digest
                                           of the plain load and of a round-trip
                                           load's to_dict(), or of the error
    load_digests.py compare A B            the files whose digests differ

`record` uses whichever ostrel the interpreter imports (set PYTHONPATH to the
build to measure). Without ROOTs it reads every *.yaml and *.yml file of the
root file system (/proc, /sys, build trees and temporary test folders left
out), every file of the benchmark corpus and every yaml-test-suite input
beside this checkout.
"""

import hashlib
import re
import subprocess
import sys
from pathlib import Path

SHARED = Path(__file__).resolve().parents[1].parent / "shared"


def default_files():
    # The root file system only (-xdev). Build trees hold copies of the test
    # data and pytest's temporary folders come and go while tests run; the
    # tree that runs these sessions is not the project's to read.
    listing = subprocess.run(
        ["find", "/", "-xdev", "(", "-name", "*.yaml", "-o", "-name", "*.yml", ")", "-type", "f"],
        capture_output=True, text=True, check=False).stdout.splitlines()
    found = {name for name in listing
             if not name.startswith(("/proc/", "/sys/", "/farm/", "/tmp/pytest-of-"))
             and not re.match(r"/work/[^/]+/build/", name)}
    for folder in (SHARED / "bench-data", SHARED / "testdata" / "yaml-test-suite"):
        if folder.is_dir():
            for path in folder.rglob("*"):
                if path.is_file() and (folder.name == "bench-data" or path.name == "in.yaml"):
                    found.add(str(path))
    return sorted(found)


def digest(load):
    try:
        value = load()
    except Exception as error:  # every failure is a result to compare
        kind, text = "error", f"{type(error).__name__}: {error}"
    else:
        kind, text = "value", repr(value)
    return f"{kind}:{hashlib.sha256(text.encode('utf-8', 'surrogatepass')).hexdigest()[:16]}"


def record(out, roots):
    import ostrel

    files = []
    for root in roots:
        path = Path(root)
        files.extend(sorted(str(p) for p in path.rglob("*") if p.is_file()) if path.is_dir() else [root])
    files = files or default_files()
    with open(out, "w", encoding="utf-8") as sink:
        for name in files:
            try:
                with open(name, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            plain = digest(lambda: ostrel.loads_all(data))
            kept = digest(lambda: ostrel.loads(data, option=ostrel.OPT_ROUND_TRIP).to_dict())
            sink.write(f"{name}\t{plain}\t{kept}\n")
    print(f"{len(files)} files recorded in {out}")


def read(path):
    with open(path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("\t", 1) for line in f)


def compare(a, b):
    first, second = read(a), read(b)
    common = sorted(set(first) & set(second))
    differing = [name for name in common if first[name] != second[name]]
    for name in differing:
        print(f"differs: {name}")
    for label, digests in ((a, first), (b, second)):
        plain = sum(1 for line in digests.values() if line.startswith("value:"))
        kept = sum(1 for line in digests.values() if line.split("\t")[1].startswith("value:"))
        print(f"{label}: {len(digests)} files, {plain} load plainly, {kept} with OPT_ROUND_TRIP")
    print(f"{len(common)} files in both, {len(differing)} differ; only in {a}: {len(set(first) - set(second))},"
          f" only in {b}: {len(set(second) - set(first))}")
    return 1 if differing else 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
