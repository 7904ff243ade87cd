"""Round-trip documents: ostrel against ruamel.yaml's round-trip mode.

For every file of ../shared/bench-data, in the same process and from the same
bytes, the best of interleaved rounds (bench/interleave.py) of:
  - load: loads(data, option=OPT_ROUND_TRIP) against ruamel.yaml's
    YAML(typ='rt').load_all (duplicate keys allowed);
  - unedited to_yaml: the loaded bytes handed back (one copy), in ms per MB;
  - edited to_yaml: the stream re-emitted from the trees after one node was
    marked modified (the test-only hook _ostrel_testing.touch, until
    documents can be edited from Python), against ruamel's dump_all of the
    documents it loaded.
Targets on k8s-examples, compose-files and stripe-fixtures3: load at least 50x
ruamel's, unedited to_yaml under 1 ms per MB, edited to_yaml at least 50x
ruamel's dump.

    python bench/bench_roundtrip.py               # every file
    python bench/bench_roundtrip.py k8s stripe    # files whose name contains a word
"""

import io
import sys

import ostrel
from interleave import best_times
from prologue import TARGET_FILES, arguments, banner, corpus_files


def main():
    args = arguments(__doc__, words="files", min_time=0.2, per="call batch of a round").parse_args()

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

    rt = None
    if YAML is not None:
        rt = YAML(typ="rt")
        rt.allow_duplicate_keys = True

    banner("load and edited to_yaml in MB/s (best round), unedited to_yaml in ms/MB")
    width = max((len(p.name) for p in files), default=10)
    print(
        f"{'file':<{width}} {'KB':>6} {'load':>8} {'ruamel':>8} {'x':>7}"
        f" {'unedited':>9} {'edited':>8} {'ruamel':>8} {'x':>7}"
    )
    load_ratios, dump_ratios, unedited_costs = [], [], []
    for path in files:
        data = path.read_bytes()
        mb = len(data) / 1e6
        unedited_doc = ostrel.loads(data, option=ostrel.OPT_ROUND_TRIP)
        assert unedited_doc.to_yaml() == data
        edited_doc = ostrel.loads(data, option=ostrel.OPT_ROUND_TRIP)
        _ostrel_testing.touch(edited_doc)
        works = {
            "load": lambda: ostrel.loads(data, option=ostrel.OPT_ROUND_TRIP),
            "unedited": unedited_doc.to_yaml,
            "edited": edited_doc.to_yaml,
        }
        if rt is not None:
            try:
                documents = list(rt.load_all(data))
                works["ruamel load"] = lambda: list(rt.load_all(data))
                works["ruamel dump"] = lambda: rt.dump_all(documents, io.BytesIO())
            except Exception as error:  # shown, not fatal
                print(f"  ruamel fails on {path.name}: {type(error).__name__}: {error}", file=sys.stderr)
        seconds = best_times(works, min_time=args.min_time)
        load, unedited, edited = seconds["load"], seconds["unedited"], seconds["edited"]
        ruamel_load, ruamel_dump = seconds.get("ruamel load"), seconds.get("ruamel dump")

        def rate(seconds):
            return f"{mb / seconds:8.2f}" if seconds else f"{'-':>8}"

        def ratio(slower, faster):
            return f"{slower / faster:6.0f}x" if slower and faster else f"{'-':>7}"

        mark = " *" if path.name in TARGET_FILES else ""
        print(
            f"{path.name:<{width}} {len(data) / 1024:6.0f} {rate(load)} {rate(ruamel_load)} {ratio(ruamel_load, load)}"
            f" {unedited * 1e3 / mb:9.3f} {rate(edited)} {rate(ruamel_dump)} {ratio(ruamel_dump, edited)}{mark}",
            flush=True,
        )
        if path.name in TARGET_FILES:
            unedited_costs.append(unedited * 1e3 / mb)
            if ruamel_load:
                load_ratios.append(ruamel_load / load)
            if ruamel_dump:
                dump_ratios.append(ruamel_dump / edited)
    if load_ratios:
        print(
            f"target files (*): load vs ruamel {min(load_ratios):.0f}x at least (at least 50x),"
            f" unedited to_yaml {max(unedited_costs):.3f} ms/MB at most (under 1),"
            f" edited to_yaml vs ruamel dump {min(dump_ratios):.0f}x at least (at least 50x)"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
