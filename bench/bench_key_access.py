"""Per-key access on large round-trip mappings: the cost of a key must not
grow with the mapping.

For one mapping of n keys (n = 4,000 and 8n = 32,000), the best of
interleaved rounds (bench/interleave.py) of:
  - control: the plain loads of the same text (linear in n);
  - read, assign, delete: every key read (`doc[k]`), assigned
    (`doc[k] = v`) or deleted (`del doc[k]`, first key to last) once, in key
    order, on a fresh loads(text, option=OPT_ROUND_TRIP); each call loads
    its document first and times the edits alone;
  - the same three through a view of the mapping one level down
    (`view = doc["m"]`, then `view[k]`, ...), whose path is walked again on
    every access;
  - reading and assigning every key once in a mapping that also holds
    anchors and aliases (one key in ten anchored, one in ten an alias), and
    deleting every key of one whose first 8 keys are anchored and used by 8
    aliases at its end (the aliases first): the alias guard must not walk
    the document for edits that take no definition away, nor for documents
    without aliases;
  - reading every key again, on a document whose keys were read before;
  - ruamel.yaml: reading every key of its round-trip load (a CommentedMap).
Targets: t(8n) / t(n) of each within 1.5x of the control's, and reading a key
at most 3x ruamel's time per key.

    python bench/bench_key_access.py
"""

import argparse
import io
import sys
import time

import ostrel
from interleave import best_times

RT = ostrel.OPT_ROUND_TRIP
SIZES = (4000, 32000)


def texts(n):
    keys = [f"key{i}" for i in range(n)]
    flat = "".join(f"{k}: {i}\n" for i, k in enumerate(keys))
    nested = "m:\n" + "".join(f"  {k}: {i}\n" for i, k in enumerate(keys))
    anchored = "".join(
        f"{k}: &a{i} {i}\n" if i % 10 == 0 else (f"{k}: *a{i - i % 10}\n" if i % 10 == 5 else f"{k}: {i}\n")
        for i, k in enumerate(keys)
    )
    few = "".join(f"{k}: &a{i} {i}\n" if i < 8 else f"{k}: {i}\n" for i, k in enumerate(keys))
    few += "".join(f"alias{i}: *a{i}\n" for i in range(8))
    return keys, flat, nested, anchored, few


def read_all(container, keys):
    for k in keys:
        container[k]


def assign_all(container, keys):
    for i, k in enumerate(keys):
        container[k] = i + 1


def delete_all(container, keys):
    for k in keys:
        del container[k]


class Parts:
    """The best time of the part of a call that follows its preparation:
    each call loads a fresh document (untimed) and times the operation
    alone, so a busy machine cannot make a difference of two totals."""

    def __init__(self):
        self.best = {}

    def work(self, name, prepare, operate):
        def call():
            target = prepare()
            start = time.perf_counter()
            operate(target)
            spent = time.perf_counter() - start
            self.best[name] = min(self.best.get(name, spent), spent)

        return call


def works_for(n, rt_peer, parts):
    keys, flat, nested, anchored, few = texts(n)
    aliases_then_keys = [f"alias{i}" for i in range(8)] + keys

    def document(text):
        return lambda: ostrel.loads(text, option=RT)

    def view(text):
        return lambda: ostrel.loads(text, option=RT)["m"]

    works = {
        "control": lambda: ostrel.loads(flat),
        "read": parts.work((n, "read"), document(flat), lambda d: read_all(d, keys)),
        "assign": parts.work((n, "assign"), document(flat), lambda d: assign_all(d, keys)),
        "delete": parts.work((n, "delete"), document(flat), lambda d: delete_all(d, keys)),
        "nested read": parts.work((n, "nested read"), view(nested), lambda v: read_all(v, keys)),
        "nested assign": parts.work((n, "nested assign"), view(nested), lambda v: assign_all(v, keys)),
        "nested delete": parts.work((n, "nested delete"), view(nested), lambda v: delete_all(v, keys)),
        "anchored read": parts.work((n, "anchored read"), document(anchored), lambda d: read_all(d, keys)),
        "anchored assign": parts.work((n, "anchored assign"), document(anchored), lambda d: assign_all(d, keys)),
        "anchored delete": parts.work(
            (n, "anchored delete"), document(few), lambda d: delete_all(d, aliases_then_keys)
        ),
    }
    # The same document read again: its key index is kept between reads.
    warm = ostrel.loads(flat, option=RT)
    read_all(warm, keys)
    works["read again"] = lambda: read_all(warm, keys)
    if rt_peer is not None:
        loaded = rt_peer.load(io.StringIO(flat))
        works["ruamel read"] = lambda: read_all(loaded, keys)
    return works


# What each timed work stands for.
ROWS = (
    ("read", "read"),
    ("assign", "assign"),
    ("delete", "delete"),
    ("read through a view", "nested read"),
    ("assign through a view", "nested assign"),
    ("delete through a view", "nested delete"),
    ("read, with anchors", "anchored read"),
    ("assign, with anchors", "anchored assign"),
    ("delete, with anchors", "anchored delete"),
)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--min-time", type=float, default=0.2, help="seconds per call batch of a round (default 0.2)")
    parser.add_argument("--rounds", type=int, default=5, help="interleaved rounds (default 5)")
    args = parser.parse_args()
    try:
        from ruamel.yaml import YAML

        rt_peer = YAML(typ="rt")
    except ImportError:
        rt_peer = None

    best = {}
    parts = Parts()
    for n in SIZES:
        best[n] = best_times(works_for(n, rt_peer, parts), min_time=args.min_time, rounds=args.rounds)

    small, large = SIZES

    def net(n, work):
        return parts.best.get((n, work)) if best[n].get(work) is not None else None

    control_ratio = best[large]["control"] / best[small]["control"]
    print(f"Python {sys.version.split()[0]}; every key once, best of {args.rounds} interleaved rounds")
    print(f"{'':24} {'ms at ' + str(small):>11} {'ms at ' + str(large):>12} {'t(8n)/t(n)':>11} {'/control':>9}")
    print(
        f"{'control: plain loads':24} {best[small]['control'] * 1e3:11.2f} {best[large]['control'] * 1e3:12.2f}"
        f" {control_ratio:11.2f} {1.0:9.2f}"
    )
    worst = 0.0
    for label, work in ROWS:
        a, b = net(small, work), net(large, work)
        if a is None or b is None:
            print(f"{label:24} failed")
            continue
        ratio = b / a
        worst = max(worst, ratio / control_ratio)
        print(f"{label:24} {a * 1e3:11.2f} {b * 1e3:12.2f} {ratio:11.2f} {ratio / control_ratio:9.2f}")
    print(f"worst t(8n)/t(n) against the control's: {worst:.2f}x (target at most 1.5x)")

    if rt_peer is not None:
        print("reading a key, ns per key: ostrel on a fresh load (its key index built by these reads) and on a")
        print("document read before, against ruamel on its load:")
        ratios = []
        for n in SIZES:
            ours = net(n, "read") / n
            again = best[n]["read again"] / n
            theirs = best[n]["ruamel read"] / n
            ratios.append(ours / theirs)
            print(
                f"  {n:>6} keys: ostrel {ours * 1e9:6.0f} (read again {again * 1e9:4.0f})  ruamel {theirs * 1e9:6.0f}"
                f"  ratio {ours / theirs:5.2f} ({again / theirs:4.2f})"
            )
        print(f"reading against ruamel: {max(ratios):.2f}x its time per key at most (target at most 3x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
