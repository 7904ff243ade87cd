"""What every benchmark script starts with: its command line, the files of
the benchmark corpus it reads, and the line above its tables.

The corpus is ../shared/bench-data beside the repository; a script without
it has nothing to measure, says so and ends with status 0, so that `make
bench` goes on with the others.
"""

import argparse
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
CORPUS = ROOT.parent / "shared" / "bench-data"
# The files whose figures the benchmarks' targets speak of.
TARGET_FILES = ("k8s-examples.yaml", "compose-files.yaml", "stripe-fixtures3.yaml")


def arguments(doc, words=None, min_time=None, per=None, rounds=None):
    """An argument parser whose help is the script's docstring `doc`; the
    script may add its own options before parsing.

    words: what the positional words choose ("files", "tables"): only those
      whose name contains one of the words given (see `chosen`).
    min_time: the default of --min-time, in seconds per `per`.
    rounds: the default of --rounds, the interleaved rounds."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    if words:
        parser.add_argument("words", nargs="*", help=f"only {words} whose name contains one of these")
    if min_time is not None:
        parser.add_argument(
            "--min-time", type=float, default=min_time, help=f"seconds per {per} (default {min_time:g})"
        )
    if rounds is not None:
        parser.add_argument("--rounds", type=int, default=rounds, help=f"interleaved rounds (default {rounds})")
    return parser


def chosen(name, words):
    """Whether `name` passes the word filter: no words choose everything."""
    return not words or any(word in name for word in words)


def corpus_path(name=None):
    """The corpus folder, or its file `name`; ends the script when missing."""
    path = CORPUS if name is None else CORPUS / name
    if not path.exists():
        print(f"no benchmark corpus at {path}; nothing to do")
        raise SystemExit(0)
    return path


def corpus_files(words=(), suffixes=(".yaml", ".yml"), default=None):
    """The corpus files with one of `suffixes`, sorted by name: those that
    `words` choose, or without words those named in `default` (every file
    when there is no default)."""
    files = sorted(p for p in corpus_path().iterdir() if p.suffix in suffixes)
    if words or default is None:
        return [p for p in files if chosen(p.name, words)]
    return [p for p in files if p.name in default]


def banner(text=None):
    """The first line a script prints: the interpreter's version, then what
    its figures are."""
    print(f"Python {sys.version.split()[0]}" + (f"; {text}" if text else ""), flush=True)
