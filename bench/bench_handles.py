"""Reading round-trip documents through handles, against ruamel.yaml's
round-trip mode.

For k8s-examples, compose-files and stripe-fixtures3 of ../shared/bench-data
(or the files named), in one process, the best of interleaved rounds
(bench/interleave.py) of:
  - load and walk: loads(data, option=OPT_ROUND_TRIP), then every document
    read through its view (`doc[i].walk()`, or `doc.walk()` for a single
    document), against ruamel.yaml's YAML(typ='rt').load_all and a recursive
    walk of what it loaded;
  - load and to_dict: the same load, then `to_dict()`, against ruamel's
    load_all alone.
Target: both at least 30x ruamel's. Then the cost of one `doc[k]` on a
mapping of 1000 keys without aliases, for its last, middle and first key,
alone and after a large sequence: the cost must not grow with the rest of
the document.

    python bench/bench_handles.py                 # the three target files
    python bench/bench_handles.py travis appveyor # files whose name contains a word
"""

import sys

import ostrel
from interleave import best_times
from prologue import TARGET_FILES, arguments, banner, corpus_files

RT = ostrel.OPT_ROUND_TRIP
ACCESSES = 1000  # per timed call, written out: a call for each access would cost more than the access


def walk_all(doc, documents):
    # A stream's views are its documents; one document is its root's view.
    if documents == 1:
        return doc.walk()
    leaves = []
    for index in range(len(doc)):
        item = doc[index]
        if isinstance(item, ostrel.OstrelDocumentView):
            leaves.extend(item.walk())
    return leaves


def ruamel_walk(value, path, out):
    # An explicit stack: ruamel's trees may be deeper than the recursion limit.
    stack = [(value, path)]
    while stack:
        value, path = stack.pop()
        if isinstance(value, dict):
            stack.extend((item, path + (key,)) for key, item in reversed(list(value.items())))
        elif isinstance(value, list):
            stack.extend((item, path + (index,)) for index, item in reversed(list(enumerate(value))))
        else:
            out.append((path, value))
    return out


def item_cost(text, key, expected, min_time):
    """Nanoseconds per `doc[key]`, best round."""
    doc = ostrel.loads(text, option=RT)
    assert doc[key] == expected

    def accesses():
        for _ in range(ACCESSES):
            doc[key]

    return best_times({"access": accesses}, min_time=min_time)["access"] / ACCESSES * 1e9


def main():
    args = arguments(__doc__, words="files", min_time=0.2, per="call batch of a round").parse_args()
    files = corpus_files(args.words, default=TARGET_FILES)
    try:
        from ruamel.yaml import YAML
    except ImportError:
        YAML = None

    rt = None
    if YAML is not None:
        rt = YAML(typ="rt")
        rt.allow_duplicate_keys = True

    banner("MB/s (best round)")
    width = max((len(p.name) for p in files), default=10)
    print(
        f"{'file':<{width}} {'KB':>6} {'walk':>8} {'ruamel':>8} {'x':>7} {'to_dict':>8} {'ruamel':>8} {'x':>7}"
    )
    walk_ratios, dict_ratios = [], []
    for path in files:
        data = path.read_bytes()
        mb = len(data) / 1e6
        documents = len(ostrel.loads_all(data))
        works = {
            "walk": lambda: walk_all(ostrel.loads(data, option=RT), documents),
            "to_dict": lambda: ostrel.loads(data, option=RT).to_dict(),
        }
        if rt is not None:
            try:
                list(rt.load_all(data))
                works["ruamel walk"] = lambda: [ruamel_walk(d, (), []) for d in rt.load_all(data)]
                works["ruamel load"] = lambda: list(rt.load_all(data))
            except Exception as error:  # shown, not fatal
                print(f"  ruamel fails on {path.name}: {type(error).__name__}: {error}", file=sys.stderr)
        seconds = best_times(works, min_time=args.min_time)

        def rate(seconds):
            return f"{mb / seconds:8.2f}" if seconds else f"{'-':>8}"

        def ratio(slower, faster):
            return f"{slower / faster:6.0f}x" if slower and faster else f"{'-':>7}"

        walk, to_dict = seconds["walk"], seconds["to_dict"]
        ruamel_walk_s, ruamel_load = seconds.get("ruamel walk"), seconds.get("ruamel load")
        print(
            f"{path.name:<{width}} {len(data) / 1024:6.0f} {rate(walk)} {rate(ruamel_walk_s)}"
            f" {ratio(ruamel_walk_s, walk)} {rate(to_dict)} {rate(ruamel_load)} {ratio(ruamel_load, to_dict)}",
            flush=True,
        )
        if ruamel_walk_s:
            walk_ratios.append(ruamel_walk_s / walk)
        if ruamel_load:
            dict_ratios.append(ruamel_load / to_dict)
    if walk_ratios and dict_ratios:
        print(
            f"load and walk vs ruamel {min(walk_ratios):.0f}x at least, load and to_dict vs ruamel"
            f" {min(dict_ratios):.0f}x at least (target at least 30x)"
        )

    print("doc[k] on a mapping of 1000 keys without aliases, ns per access (keys scanned from the last):")
    mapping = "".join(f"key{i}: {i}\n" for i in range(1000))
    bulky = "bulk:\n" + "".join(f"  - {{x: {i}, y: [a, b]}}\n" for i in range(100000)) + mapping
    for label, text in (("alone", mapping), ("after 100000 other items", bulky)):
        costs = ", ".join(
            f"key{p}: {item_cost(text.encode(), f'key{p}', p, args.min_time / 4):.0f}" for p in (999, 500, 0)
        )
        print(f"  {label}: {costs}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
