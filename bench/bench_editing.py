"""Editing round-trip documents: ostrel against ruamel.yaml's round-trip mode.

For k8s-examples, compose-files and stripe-fixtures3 of ../shared/bench-data
(or the files named), in the same process and from the same bytes, the best
of interleaved rounds (bench/interleave.py) of:
  - sequence: load, 100 assignments into the mappings of the first document
    (every other one an existing key, the others new keys), write the stream;
  - edited dump: writing the stream once those edits are made.
Targets: the whole sequence at least 30x ruamel's, the edited to_yaml at least
50x ruamel's dump_all.

    python bench/bench_editing.py                 # the three target files
    python bench/bench_editing.py compose         # files whose name contains a word
"""

import io
import sys

import ostrel
from interleave import best_times
from prologue import TARGET_FILES, arguments, banner, corpus_files

EDITS = 100


def mapping_paths(value, limit=50):
    """Paths (str keys, list positions) to the mappings of a plain value."""
    paths, work = [], [((), value)]
    while work and len(paths) < limit:
        path, at = work.pop(0)
        if isinstance(at, dict):
            if all(isinstance(k, str) for k in at):
                paths.append(path)
                work.extend((path + (k,), v) for k, v in at.items())
        elif isinstance(at, list):
            work.extend((path + (i,), v) for i, v in enumerate(at))
    return paths


def edit_plan(first):
    """(path, key, value) of every assignment."""
    paths = mapping_paths(first)
    plan = []
    for i in range(EDITS):
        path = paths[i % len(paths)]
        at = first
        for step in path:
            at = at[step]
        existing = [k for k in at if not isinstance(at[k], (dict, list))]
        key = existing[i % len(existing)] if i % 2 == 0 and existing else f"new_key_{i}"
        plan.append((path, key, i))
    return plan


def apply_plan(root, plan):
    for path, key, value in plan:
        at = root
        for step in path:
            at = at[step]
        at[key] = value


def main():
    args = arguments(__doc__, words="files", min_time=0.2, per="call batch of a round").parse_args()
    files = corpus_files(args.words, default=TARGET_FILES)
    try:
        from ruamel.yaml import YAML
    except ImportError:
        print("ruamel.yaml is not installed; nothing to compare with")
        return 0
    rt = YAML(typ="rt")
    rt.allow_duplicate_keys = True
    option = ostrel.OPT_ROUND_TRIP

    banner(f"{EDITS} assignments; times in ms (best round)")
    print(f"{'file':<24} {'sequence':>9} {'ruamel':>9} {'x':>6} {'to_yaml':>9} {'ruamel':>9} {'x':>6}")
    sequence_ratios, dump_ratios = [], []
    for path in files:
        data = path.read_bytes()
        plain = ostrel.loads_all(data)
        plan = edit_plan(plain[0])

        def first_root(doc):
            # One document: the document itself; a stream: its first.
            return doc if len(plain) == 1 else doc[0]

        def ostrel_sequence():
            doc = ostrel.loads(data, option=option)
            apply_plan(first_root(doc), plan)
            return doc.to_yaml()

        def ruamel_sequence():
            documents = list(rt.load_all(data))
            apply_plan(documents[0], plan)
            out = io.BytesIO()
            rt.dump_all(documents, out)
            return out.getvalue()

        edited = ostrel.loads(data, option=option)
        apply_plan(first_root(edited), plan)
        ruamel_documents = list(rt.load_all(data))
        apply_plan(ruamel_documents[0], plan)
        # Both read back to the same values.
        assert ostrel.loads_all(edited.to_yaml()) == ostrel.loads_all(ruamel_sequence())

        seconds = best_times(
            {
                "sequence": ostrel_sequence,
                "ruamel sequence": ruamel_sequence,
                "to_yaml": edited.to_yaml,
                "ruamel dump": lambda: rt.dump_all(ruamel_documents, io.BytesIO()),
            },
            min_time=args.min_time,
        )
        seq, rseq = seconds["sequence"], seconds["ruamel sequence"]
        dump, rdump = seconds["to_yaml"], seconds["ruamel dump"]
        sequence_ratios.append(rseq / seq)
        dump_ratios.append(rdump / dump)
        print(
            f"{path.name:<24} {seq * 1e3:9.3f} {rseq * 1e3:9.3f} {rseq / seq:5.0f}x"
            f" {dump * 1e3:9.3f} {rdump * 1e3:9.3f} {rdump / dump:5.0f}x",
            flush=True,
        )
    if sequence_ratios:
        print(
            f"sequence vs ruamel {min(sequence_ratios):.0f}x at least (at least 30x),"
            f" edited to_yaml vs ruamel dump {min(dump_ratios):.0f}x at least (at least 50x)"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
