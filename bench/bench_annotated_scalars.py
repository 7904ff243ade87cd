"""Constructing the annotated scalar classes, as annotated loads do.

Builds 100,000 instances of each of OstrelAnnotatedStr, OstrelAnnotatedInt
and OstrelAnnotatedFloat with the eleven positional arguments loads pass,
against the former pure-Python classes (kept here only for comparison) and
against the plain type (``str(value)``, ``int(value)``, ``float(value)``),
in the same loop and the same run; the best of several runs counts. The
loop alone is timed too: subtract it for the cost of the call itself.

    python bench/bench_annotated_scalars.py
"""

import ostrel
from interleave import best_time
from prologue import arguments, banner

COUNT = 100_000
RUNS = 7

# ---- The former pure-Python classes, for comparison only.

_FIELDS = (
    "__line__",
    "__column__",
    "__file__",
    "__end_line__",
    "__end_column__",
    "__style__",
    "__source_tag__",
    "__source_target__",
    "__offset__",
    "__end_offset__",
)


class _PurePythonAnnotated:
    __slots__ = ()
    _base: type

    def __new__(cls, value, line, column, file, end_line, end_column, style, source_tag, source_target, offset,
                end_offset):
        self = cls._base.__new__(cls, value)
        fields = (line, column, file, end_line, end_column, style, source_tag, source_target, offset, end_offset)
        vars(self).update(zip(_FIELDS, fields))
        return self

    def __setattr__(self, name, value):
        raise AttributeError(f"{type(self).__name__} is read-only")


class PurePythonStr(_PurePythonAnnotated, str):
    _base = str


class PurePythonInt(_PurePythonAnnotated, int):
    _base = int


class PurePythonFloat(_PurePythonAnnotated, float):
    _base = float


# ---- The benchmark.


def rows(values):
    """(value, line, column, offset) for each scalar, positions as a file would give."""
    return [(value, 1 + i // 8, 1 + (i % 8) * 6, i * 12) for i, value in enumerate(values)]


def annotated(cls, data):
    return [cls(v, line, col, None, line, col + 5, "plain", None, None, off, off + 5) for v, line, col, off in data]


def plain(cls, data):
    return [cls(v) for v, line, col, off in data]


def loop_only(data):
    return [v for v, line, col, off in data]


def construction_time(make):
    """Seconds of the best of RUNS calls of `make`, without freeing what it built."""
    return best_time(make, min_runs=RUNS, warm_up=False, keep_result=True)


def main():
    arguments(__doc__).parse_args()
    cases = [
        ("str", ostrel.OstrelAnnotatedStr, PurePythonStr, str, [f"value {i}" for i in range(COUNT)]),
        ("int", ostrel.OstrelAnnotatedInt, PurePythonInt, int, list(range(COUNT))),
        ("float", ostrel.OstrelAnnotatedFloat, PurePythonFloat, float, [i / 7 for i in range(COUNT)]),
    ]
    micro = 1e6 / COUNT
    banner(f"{COUNT:,} constructions each, best of {RUNS}; microseconds per construction (loop included)")
    print(f"{'type':<6} {'native':>8} {'pure Python':>12} {'plain type':>11} {'loop only':>10} {'speed-up':>9}")
    for name, native, pure, base, values in cases:
        data = rows(values)
        assert annotated(native, data[:1]) == annotated(pure, data[:1]) == plain(base, data[:1])
        native_time = construction_time(lambda: annotated(native, data)) * micro
        pure_time = construction_time(lambda: annotated(pure, data)) * micro
        plain_time = construction_time(lambda: plain(base, data)) * micro
        loop_time = construction_time(lambda: loop_only(data)) * micro
        print(
            f"{name:<6} {native_time:>8.3f} {pure_time:>12.3f} {plain_time:>11.3f} {loop_time:>10.3f}"
            f" {pure_time / native_time:>8.1f}x"
        )


if __name__ == "__main__":
    main()
