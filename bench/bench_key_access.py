"""Per-key access on large round-trip mappings: the cost of a key must not
grow with the mapping, nor with where the key stands.

For one mapping of n keys (n = 4,096 and 8n = 32,768), the best of
interleaved rounds (bench/interleave.py) of:
  - control: the plain loads of the same text (linear in n);
  - read, assign, delete: every key read (`doc[k]`), assigned
    (`doc[k] = v`) or deleted (`del doc[k]`, first key to last) once, in key
    order, on a fresh loads(text, option=OPT_ROUND_TRIP); each call loads
    its document first and times the edits alone;
  - delete in random order: every key deleted once, in one shuffled order;
  - the same four through a view of the mapping one level down
    (`view = doc["m"]`, then `view[k]`, ...), whose path is walked again on
    every access;
  - reading and assigning every key once in a mapping that also holds
    anchors and aliases (one key in ten anchored, one in ten an alias), and
    deleting every key of one whose first 8 keys are anchored and used by 8
    aliases at its end (the aliases first): the alias guard must not walk
    the document for edits that take no definition away, nor for documents
    without aliases;
  - reading every key again, on a document whose keys were read before;
  - ruamel.yaml: reading every key of its round-trip load (a CommentedMap),
    and deleting every key in the same shuffled order (the map filled again
    between calls, untimed).
Then, on a mapping of 131,072 keys and a sequence of 131,072 items: deleting
256 keys (items) in random places against deleting 256 at the ends (the
first and the last in turn), each call on a fresh load whose key index is
made before the clock starts.
Then edits that take an anchor away, on documents of n = 1,000 and 16,000
keys `a{i}: &x{i} {i}`, an alias to every fourth of them after them, and
n/16 plain keys: deleting n/16 of the anchored keys that no alias names, in
random order, clearing the anchors of as many (`node.anchor = None`) and
renaming them (to a name no alias bears),
against deleting the n/16 plain keys (a key without an anchor), each call on a
fresh load.
Targets: t(8n) / t(n) of each within 1.5x of the control's; reading a key at
most 3x ruamel's time per key; deleting keys in random places at most 3x the
time per key of deleting them at the ends (items are shown beside them); an
edit that takes an unaliased anchor away at most 4x its cost per edit at
1,000 keys when at 16,000, and there at most 8x the deletion of a plain key.

    python bench/bench_key_access.py [keys] [places] [anchors]
"""

import io
import random
import sys
import time

import ostrel
from interleave import best_times
from prologue import arguments, banner, chosen

RT = ostrel.OPT_ROUND_TRIP
SIZES = (4096, 32768)
LARGE = 131072  # keys or items of the deletions in random places
LARGE_DELETIONS = 256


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
    shuffled = keys[:]
    random.Random(n).shuffle(shuffled)

    def document(text):
        return lambda: ostrel.loads(text, option=RT)

    def view(text):
        return lambda: ostrel.loads(text, option=RT)["m"]

    works = {
        "control": lambda: ostrel.loads(flat),
        "read": parts.work((n, "read"), document(flat), lambda d: read_all(d, keys)),
        "assign": parts.work((n, "assign"), document(flat), lambda d: assign_all(d, keys)),
        "delete": parts.work((n, "delete"), document(flat), lambda d: delete_all(d, keys)),
        "delete random": parts.work((n, "delete random"), document(flat), lambda d: delete_all(d, shuffled)),
        "nested read": parts.work((n, "nested read"), view(nested), lambda v: read_all(v, keys)),
        "nested assign": parts.work((n, "nested assign"), view(nested), lambda v: assign_all(v, keys)),
        "nested delete": parts.work((n, "nested delete"), view(nested), lambda v: delete_all(v, keys)),
        "nested delete random": parts.work(
            (n, "nested delete random"), view(nested), lambda v: delete_all(v, shuffled)
        ),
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
        emptied = rt_peer.load(io.StringIO(flat))

        def refilled():
            for i, k in enumerate(keys):
                emptied[k] = i
            return emptied

        works["ruamel delete random"] = parts.work(
            (n, "ruamel delete random"), refilled, lambda m: delete_all(m, shuffled)
        )
    return works


def large_works(parts):
    """Deleting LARGE_DELETIONS keys of a mapping (items of a sequence) of
    LARGE, in random places and at the ends, each call on a fresh load."""
    keys = [f"key{i}" for i in range(LARGE)]
    mapping = "".join(f"{k}: {i}\n" for i, k in enumerate(keys))
    sequence = "".join(f"- {i}\n" for i in range(LARGE))
    half = LARGE_DELETIONS // 2
    ends = [i for pair in zip(range(half), range(LARGE - 1, LARGE - 1 - half, -1)) for i in pair]
    # Each list made of new str objects, one after the other: where the key
    # stands in the mapping differs, not where its object stands in memory.
    at_ends = [f"key{i}" for i in ends]
    in_random_places = [f"key{i}" for i in random.Random(LARGE).sample(range(LARGE), LARGE_DELETIONS)]
    # Item indices as they stand when each deletion comes.
    item_ends = [i % 2 * (LARGE - 1 - i) for i in range(LARGE_DELETIONS)]
    places = random.Random(LARGE + 1)
    item_random = [places.randrange(LARGE - i) for i in range(LARGE_DELETIONS)]

    def loaded(text):
        return lambda: ostrel.loads(text, option=RT)

    def indexed(text):
        # The key index made before the clock starts: its making costs
        # as much wherever the keys deleted stand.
        def prepare():
            doc = ostrel.loads(text, option=RT)
            assert "absent" not in doc
            return doc

        return prepare

    def delete_items(doc, indices):
        for i in indices:
            del doc[i]

    return {
        "keys at the ends": parts.work("keys at the ends", indexed(mapping), lambda d: delete_all(d, at_ends)),
        "keys in random places": parts.work(
            "keys in random places", indexed(mapping), lambda d: delete_all(d, in_random_places)
        ),
        "items at the ends": parts.work("items at the ends", loaded(sequence), lambda d: delete_items(d, item_ends)),
        "items in random places": parts.work(
            "items in random places", loaded(sequence), lambda d: delete_items(d, item_random)
        ),
    }


ANCHOR_SIZES = (1000, 16000)


def anchor_works(parts):
    """Per size of ANCHOR_SIZES, n/16 edits that each take an anchor no
    alias names away (deleting its key, clearing or renaming it), and n/16 deletions of
    keys without an anchor, in random order, each call on a fresh load."""
    works = {}
    for n in ANCHOR_SIZES:
        count = n // 16
        text = "".join(f"a{i}: &x{i} {i}\n" for i in range(n))
        text += "".join(f"b{i}: *x{i}\n" for i in range(0, n, 4))
        text += "".join(f"p{i}: {i}\n" for i in range(count))
        order = random.Random(n)
        unaliased = [f"a{i}" for i in order.sample([i for i in range(n) if i % 4], count)]
        plain = [f"p{i}" for i in range(count)]
        order.shuffle(plain)

        def loaded(text=text):
            return ostrel.loads(text, option=RT)

        def clear_all(doc, keys):
            for k in keys:
                doc.node[k].anchor = None

        def rename_all(doc, keys):
            for k in keys:
                doc.node[k].anchor = "r" + k

        works[(n, "plain")] = parts.work((n, "plain"), loaded, lambda d, keys=plain: delete_all(d, keys))
        works[(n, "delete")] = parts.work((n, "delete"), loaded, lambda d, keys=unaliased: delete_all(d, keys))
        works[(n, "clear")] = parts.work((n, "clear"), loaded, lambda d, keys=unaliased: clear_all(d, keys))
        works[(n, "rename")] = parts.work((n, "rename"), loaded, lambda d, keys=unaliased: rename_all(d, keys))
    return works


def report_anchor_works(parts, timed):
    small, large = ANCHOR_SIZES
    print(
        f"taking away n/16 anchors no alias names (n = {small:,} and {large:,}; an alias to every fourth"
        " anchor), us per edit, each call on a fresh load:"
    )

    def per_edit(n, what):
        return parts.best[(n, what)] / (n // 16) if timed.get((n, what)) is not None else None

    print(f"  {'':34} {'at ' + str(small):>9} {'at ' + str(large):>9} {'growth':>7} {'/plain':>7}")
    for label, what in (
        ("delete a plain key (the control)", "plain"),
        ("delete an anchored key", "delete"),
        ("clear an anchor", "clear"),
        ("rename an anchor", "rename"),
    ):
        a, b, control = per_edit(small, what), per_edit(large, what), per_edit(large, "plain")
        if a is None or b is None or control is None:
            print(f"  {label:34} failed")
            continue
        print(f"  {label:34} {a * 1e6:9.2f} {b * 1e6:9.2f} {b / a:7.2f} {b / control:7.2f}")
    print("targets: growth at most 4x, at most 8x the plain key's deletion at the larger size")


# What each timed work stands for.
ROWS = (
    ("read", "read"),
    ("assign", "assign"),
    ("delete", "delete"),
    ("delete in random order", "delete random"),
    ("read through a view", "nested read"),
    ("assign through a view", "nested assign"),
    ("delete through a view", "nested delete"),
    ("random delete, a view", "nested delete random"),
    ("read, with anchors", "anchored read"),
    ("assign, with anchors", "anchored assign"),
    ("delete, with anchors", "anchored delete"),
)


def key_tables(args):
    """Every key of 4,096 and 32,768 read, assigned and deleted, against
    the control and ruamel.yaml."""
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
    print(f"every key once, best of {args.rounds} interleaved rounds")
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
        print("deleting every key in random order, ns per key:")
        for n in SIZES:
            ours, theirs = net(n, "delete random"), net(n, "ruamel delete random")
            if ours is None or theirs is None:
                print(f"  {n:>6} keys: failed")
                continue
            print(
                f"  {n:>6} keys: ostrel {ours / n * 1e9:6.0f}  ruamel {theirs / n * 1e9:6.0f}"
                f"  ratio {ours / theirs:5.2f}"
            )


def places_table(args):
    """Deleting keys or items in random places against at the ends."""
    parts = Parts()
    removals = best_times(large_works(parts), min_time=args.min_time, rounds=args.rounds)
    print(f"deleting {LARGE_DELETIONS} of {LARGE}, us per deletion, each call on a fresh load:")
    ratios = {}
    for what in ("keys", "items"):
        ends, places = (
            parts.best.get(name) if removals.get(name) is not None else None
            for name in (f"{what} at the ends", f"{what} in random places")
        )
        if ends is None or places is None:
            print(f"  {what}: failed")
            continue
        ratios[what] = places / ends
        print(
            f"  {what:>5}: at the ends {ends / LARGE_DELETIONS * 1e6:7.2f}  in random places"
            f" {places / LARGE_DELETIONS * 1e6:7.2f}  ratio {ratios[what]:5.2f}"
        )
    if "keys" in ratios:
        print(f"keys in random places against the ends: {ratios['keys']:.2f}x (target at most 3x)")


def anchors_table(args):
    """Edits that take an unaliased anchor away, at two sizes."""
    parts = Parts()
    report_anchor_works(parts, best_times(anchor_works(parts), min_time=args.min_time, rounds=args.rounds))


TABLES = {"keys": key_tables, "places": places_table, "anchors": anchors_table}


def main():
    parser = arguments(
        __doc__, words="tables (keys, places, anchors)", min_time=0.2, per="call batch of a round", rounds=5
    )
    args = parser.parse_args()
    banner()
    for name, table in TABLES.items():
        if chosen(name, args.words):
            table(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
