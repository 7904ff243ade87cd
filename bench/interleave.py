"""Timing shared by the benchmarks.

Peers are timed in one process and interleaved (`best_times`): every round
runs each of them in turn (enough calls to last about `min_time`), and the
best time per call over all rounds counts. A load on the machine that comes
and goes then touches every peer alike, and the ratios stay like for like.
Pin the process to a few cores for steadier figures (`make bench
BENCH_CPUS=2,3` runs the benchmarks under `taskset -c 2,3`).

Work that is long enough to time call by call, or that must be timed alone,
goes through `best_time`: the fastest of repeated calls.
"""

import gc
import time


def best_times(works, min_time=0.2, rounds=5, slow_after=5.0):
    """{name: best seconds per call} for {name: callable}. A callable that
    raises is reported as None. One that takes longer than `slow_after`
    seconds per call runs once per round."""
    calls, best = {}, {}
    for name, work in works.items():
        try:
            gc.collect()
            start = time.perf_counter()
            work()  # warm up: imports, caches; also sizes the rounds
            first = time.perf_counter() - start
        except Exception:
            best[name] = None
            continue
        best[name] = first
        calls[name] = 1 if first > slow_after else max(1, int(min_time / max(first, 1e-9)))
    for _ in range(rounds):
        for name, work in works.items():
            if best[name] is None:
                continue
            gc.collect()
            n = calls[name]
            start = time.perf_counter()
            for _ in range(n):
                work()
            best[name] = min(best[name], (time.perf_counter() - start) / n)
    return best


def best_time(work, min_time=0.0, min_runs=5, warm_up=True, errors_expected=False, keep_result=False):
    """The fastest of at least `min_runs` calls of `work()` that take
    `min_time` seconds together, in seconds.

    warm_up: one call first that does not count (imports, caches).
    errors_expected: an exception ends a call as a result would (the hostile
    inputs end in their errors); otherwise it propagates.
    keep_result: what a call returns is freed once the clock has stopped, so
    that the figure leaves out releasing it; by default freeing it is timed."""

    def call():
        try:
            return work()
        except Exception:
            if not errors_expected:
                raise
            return None

    if warm_up:
        call()
    best, spent, runs = float("inf"), 0.0, 0
    while runs < min_runs or spent < min_time:
        gc.collect()
        start = time.perf_counter()
        result = call()
        if not keep_result:
            result = None
        elapsed = time.perf_counter() - start
        result = None
        best, spent, runs = min(best, elapsed), spent + elapsed, runs + 1
    return best


def geometric_mean(values):
    values = [v for v in values if v]
    if not values:
        return float("nan")
    product = 1.0
    for v in values:
        product *= v
    return product ** (1.0 / len(values))
