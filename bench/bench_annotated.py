"""Annotated loads: loads_all(data, option=OPT_ANNOTATED) against the plain loads_all.

For every file of ../shared/bench-data, in the same process and from the same
bytes, the best of interleaved rounds (bench/interleave.py) of:
  - plain: loads_all(data);
  - annotated: loads_all(data, option=OPT_ANNOTATED) (strings, dicts and lists
    carry their positions);
  - numbers: the same with OPT_ANNOTATE_NUMBERS (integers and floats too);
  - checked: annotated with OPT_DUPLICATE_KEYS_WARN, a load that reads node
    trees (the duplicate-key check needs them) where the others may read the
    lighter content trees.
Printed: MB/s of each and the cost of the annotated loads relative to the
plain one. Target on k8s-examples, compose-files and stripe-fixtures3: the
annotated load at most 2x the plain time.

    python bench/bench_annotated.py               # every file
    python bench/bench_annotated.py k8s stripe    # files whose name contains a word
"""

import logging
import sys

import ostrel
from interleave import best_times
from prologue import TARGET_FILES, arguments, banner, corpus_files

TARGET_RATIO = 2.0


def main():
    args = arguments(__doc__, words="files", min_time=0.2, per="call batch of a round").parse_args()
    files = corpus_files(args.words)

    # The duplicate-key warnings of the checked load are not shown.
    logging.getLogger("ostrel").setLevel(logging.CRITICAL)
    annotated = ostrel.OPT_ANNOTATED
    numbers = ostrel.OPT_ANNOTATED | ostrel.OPT_ANNOTATE_NUMBERS
    checked = ostrel.OPT_ANNOTATED | ostrel.OPT_DUPLICATE_KEYS_WARN
    banner("MB/s (best round), annotated time over plain time")
    width = max((len(p.name) for p in files), default=10)
    print(
        f"{'file':<{width}} {'KB':>6} {'plain':>8} {'annot':>8} {'numbers':>8} {'checked':>8}"
        f" {'annot/plain':>12} {'numbers/plain':>14} {'checked/plain':>14}"
    )
    worst = 0.0
    for path in files:
        data = path.read_bytes()
        mb = len(data) / 1e6
        try:
            ostrel.loads_all(data)
        except Exception as error:  # shown, not fatal
            print(f"{path.name:<{width}} does not load: {type(error).__name__}: {error}")
            continue
        seconds = best_times(
            {
                "plain": lambda: ostrel.loads_all(data),
                "annotated": lambda: ostrel.loads_all(data, option=annotated),
                "numbers": lambda: ostrel.loads_all(data, option=numbers),
                "checked": lambda: ostrel.loads_all(data, option=checked),
            },
            min_time=args.min_time,
        )
        plain, annot, nums, check = seconds["plain"], seconds["annotated"], seconds["numbers"], seconds["checked"]
        mark = " *" if path.name in TARGET_FILES else ""
        print(
            f"{path.name:<{width}} {len(data) / 1024:6.0f} {mb / plain:8.2f} {mb / annot:8.2f} {mb / nums:8.2f}"
            f" {mb / check:8.2f} {annot / plain:11.2f}x {nums / plain:13.2f}x {check / plain:13.2f}x{mark}",
            flush=True,
        )
        if path.name in TARGET_FILES:
            worst = max(worst, annot / plain)
    if worst:
        print(f"target files (*): annotated {worst:.2f}x the plain time at most (at most {TARGET_RATIO:.0f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
