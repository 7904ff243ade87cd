"""Per-key access on large round-trip mappings: the cost of a key must not
grow with the mapping.

For one mapping of n keys (n = 4,000 and 8n = 32,000), the best of
interleaved rounds (bench/interleave.py) of:
  - control: the plain loads of the same text (linear in n);
  - load: loads(text, option=OPT_ROUND_TRIP) alone;
  - read, assign, delete: the same load, then every key read (`doc[k]`),
    assigned (`doc[k] = v`) or deleted (`del doc[k]`, first key to last)
    once, in key order; the load's time is taken off;
  - the same three through a view of the mapping one level down
    (`view = doc["m"]`, then `view[k]`, ...), whose path is walked again on
    every access;
  - reading every key once in a mapping that also holds anchors and
    aliases;
  - reading every key again, on a document whose keys were read before;
  - ruamel.yaml: reading every key of its round-trip load (a CommentedMap).
Targets: t(8n) / t(n) of each within 1.5x of the control's, and reading a key
at most 3x ruamel's time per key.

    python bench/bench_key_access.py
"""

import argparse
import io
import sys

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
    return keys, flat, nested, anchored


def read_all(container, keys):
    for k in keys:
        container[k]


def assign_all(container, keys):
    for i, k in enumerate(keys):
        container[k] = i + 1


def delete_all(container, keys):
    for k in keys:
        del container[k]


def works_for(n, rt_peer):
    keys, flat, nested, anchored = texts(n)
    works = {
        "control": lambda: ostrel.loads(flat),
        "load": lambda: ostrel.loads(flat, option=RT),
        "read": lambda: read_all(ostrel.loads(flat, option=RT), keys),
        "assign": lambda: assign_all(ostrel.loads(flat, option=RT), keys),
        "delete": lambda: delete_all(ostrel.loads(flat, option=RT), keys),
        "nested load": lambda: ostrel.loads(nested, option=RT),
        "nested read": lambda: read_all(ostrel.loads(nested, option=RT)["m"], keys),
        "nested assign": lambda: assign_all(ostrel.loads(nested, option=RT)["m"], keys),
        "nested delete": lambda: delete_all(ostrel.loads(nested, option=RT)["m"], keys),
        "anchored load": lambda: ostrel.loads(anchored, option=RT),
        "anchored read": lambda: read_all(ostrel.loads(anchored, option=RT), keys),
    }
    # The same document read again: its key index is kept between reads.
    warm = ostrel.loads(flat, option=RT)
    read_all(warm, keys)
    works["read again"] = lambda: read_all(warm, keys)
    if rt_peer is not None:
        loaded = rt_peer.load(io.StringIO(flat))
        works["ruamel read"] = lambda: read_all(loaded, keys)
    return works


# What each timed work stands for, and the load taken off it.
ROWS = (
    ("read", "read", "load"),
    ("assign", "assign", "load"),
    ("delete", "delete", "load"),
    ("read through a view", "nested read", "nested load"),
    ("assign through a view", "nested assign", "nested load"),
    ("delete through a view", "nested delete", "nested load"),
    ("read, with anchors", "anchored read", "anchored load"),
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
    for n in SIZES:
        best[n] = best_times(works_for(n, rt_peer), min_time=args.min_time, rounds=args.rounds)

    small, large = SIZES

    def net(n, work, load):
        total, base = best[n].get(work), best[n].get(load)
        if total is None or base is None:
            return None
        # Never below a tenth of the total: rounding must not make a ratio.
        return max(total - base, total / 10)

    control_ratio = best[large]["control"] / best[small]["control"]
    print(f"Python {sys.version.split()[0]}; every key once, best of {args.rounds} interleaved rounds")
    print(f"{'':24} {'ms at ' + str(small):>11} {'ms at ' + str(large):>12} {'t(8n)/t(n)':>11} {'/control':>9}")
    print(
        f"{'control: plain loads':24} {best[small]['control'] * 1e3:11.2f} {best[large]['control'] * 1e3:12.2f}"
        f" {control_ratio:11.2f} {1.0:9.2f}"
    )
    worst = 0.0
    for label, work, load in ROWS:
        a, b = net(small, work, load), net(large, work, load)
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
            ours = net(n, "read", "load") / n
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
