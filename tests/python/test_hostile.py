"""Hostile input: text and objects an attacker controls.

Whatever arrives must end in the documented result or error, with memory
bounded by the fixed limits, and never with a crash or a stack overflow.

Nothing here measures time: a busy machine would make such a check fail now
and then. bench/bench_hostile.py times these inputs, and how the time grows
with the size of the large ones. Under the sanitizers (OSTREL_SANITIZED=1,
set by `make asan`) the memory bounds are not checked, as ASan's shadow
memory and quarantine inflate them.
"""

import os
import threading
import time
from dataclasses import dataclass, field
from typing import Any, Callable

import pytest

import ostrel
from ostrel import OPT_DUPLICATE_KEYS_ERROR, OPT_DUPLICATE_KEYS_WARN, dumps, loads, to_json
from ostrel.exceptions import OstrelDecodeError, OstrelEncodeError, OstrelParseError

SANITIZED = bool(os.environ.get("OSTREL_SANITIZED"))

BOMB = "document expands to too many nodes (possible alias bomb)"
TOO_DEEP_TEXT = "maximum nesting depth (1000) exceeded"
TOO_DEEP_OBJECT = "object is too deeply nested to serialize (possible self-reference)"


# --- Inputs ------------------------------------------------------------------


def nested_laughs(levels=10, width=10):
    """The classic: each anchored list holds ten aliases of the previous one."""
    lines = ["a0: &a0 [" + ", ".join(["lol"] * width) + "]"]
    for i in range(1, levels):
        lines.append(f"a{i}: &a{i} [" + ", ".join([f"*a{i - 1}"] * width) + "]")
    return "\n".join(lines) + "\n"


def wide_laughs(items=1000, aliases=100_000):
    """One modest anchor, aliased a hundred thousand times side by side."""
    return "a: &a [" + ", ".join(["x"] * items) + "]\nb: [" + ", ".join(["*a"] * aliases) + "]\n"


def anchors_around_a_large_sequence(anchors=50, items=1_000_000):
    """No alias at all: only nested anchors, each keeping its own copy."""
    return "".join(f"&a{i} [" for i in range(anchors)) + ", ".join(["1"] * items) + "]" * anchors


def merged_laughs(keys=1000, merges=100_000):
    """A merge key listing the same large mapping again and again."""
    mapping = "{" + ", ".join(f"k{i}: {i}" for i in range(keys)) + "}"
    return f"a: &a {mapping}\nb: {{<<: [" + ", ".join(["*a"] * merges) + "]}\n"


def chained_merges(levels=396):
    """Each mapping merges the one before it (10 KB for 396 levels)."""
    return "- &0 {0: 0}\n" + "".join(f"- &{i} {{<<: *{i - 1}, {i}: 0}}\n" for i in range(1, levels + 1))


def chained_merges_waiting(levels):
    """The same chain from a key that a tag callback takes: every merge waits
    for the conversion, which merges each copy of each mapping again."""
    return "- &0 {!t 0: 0}\n" + "".join(f"- &{i} {{<<: *{i - 1}, {i}: 0}}\n" for i in range(1, levels + 1))


def many_merge_sources(n=16000):
    """One merge key listing many small anchored mappings."""
    anchors = "".join(f"a{i}: &a{i} {{m{i}: {i}}}\n" for i in range(n))
    return anchors + "x:\n  <<: [" + ", ".join(f"*a{i}" for i in range(n)) + "]\n"


def many_merge_sources_loaded(n=16000):
    result = {f"a{i}": {f"m{i}": i} for i in range(n)}
    result["x"] = {f"m{i}": i for i in range(n)}
    return result


def indented_levels(levels=1500):
    return "".join(" " * i + "a:\n" for i in range(levels))


def self_list():
    loop = []
    loop.append(loop)
    return loop


def self_dict():
    ring = {}
    ring["self"] = [ring]
    return ring


def deep_list(depth=100_000):
    root = node = []
    for _ in range(depth):
        child = []
        node.append(child)
        node = child
    return root


# --- The table -----------------------------------------------------------------


@dataclass(frozen=True)
class Hostile:
    id: str
    make: Callable[[], Any]  # builds the input (not timed)
    call: Callable[[Any], Any]  # the call under test (timed in the benchmark)
    error: type | None = None  # the exception expected, or None for a result
    message: str = ""  # its exact text; "..." at the end makes it a prefix
    result: Any = None  # the value expected when no error is
    seconds: float = 1.0  # the benchmark's budget for the call
    max_mb: int | None = None  # peak memory growth, checked in a fresh interpreter
    kwargs: dict = field(default_factory=dict)


def load(text, **kwargs):
    return lambda _: loads(text, **kwargs)


HOSTILE = [
    # Alias expansion: every variant meets the budget of 10,000,000 nodes.
    Hostile("nested-laughs", nested_laughs, loads, OstrelParseError, f"{BOMB} at line 7, column ...", max_mb=1024),
    Hostile("wide-laughs", wide_laughs, loads, OstrelParseError, f"{BOMB} at line 2, column ...", max_mb=1024),
    Hostile("anchors-around-a-large-sequence", anchors_around_a_large_sequence, loads, OstrelParseError,
            f"{BOMB} at line 1, column ...", seconds=2.0, max_mb=1536),
    Hostile("merged-laughs", merged_laughs, loads, OstrelParseError, f"{BOMB} at line 2, column ...", max_mb=1024),
    # Chained merge keys: each mapping merges once, and merged pairs count
    # against the budget too.
    Hostile("chained-merges", chained_merges, loads, result=[dict.fromkeys(range(i + 1), 0) for i in range(397)],
            seconds=0.02, max_mb=64),
    Hostile("chained-merges-over-budget", lambda: chained_merges(2500), loads, OstrelParseError,
            f"{BOMB} at line ...", max_mb=1024),
    # Many sources in one merge key: the merged mapping grows in linear time
    # and memory.
    Hostile("merge-key-with-many-sources", many_merge_sources, loads, result=many_merge_sources_loaded(),
            max_mb=256),
    # Converting node trees copies merged entries too: the round-trip and
    # directive roads end chains of merges at the same budget.
    Hostile("chained-merges-round-trip", lambda: chained_merges(6000),
            lambda text: loads(text, option=ostrel.OPT_ROUND_TRIP).to_dict(), OstrelParseError,
            f"{BOMB} at line ...", max_mb=1024),
    Hostile("chained-merges-with-directives", lambda: chained_merges(6000),
            lambda text: loads(text, option=ostrel.OPT_INCLUDES), OstrelParseError, f"{BOMB} at line ...",
            max_mb=1024),
    # Merges that wait for tag callbacks are made by the conversion, whose
    # copied entries count against the same budget.
    Hostile("chained-merges-waiting-for-callbacks", lambda: chained_merges_waiting(200),
            lambda text: loads(text, tags={"!t": str}),
            result=[{"0": 0} | dict.fromkeys(range(1, i + 1), 0) for i in range(201)], max_mb=256),
    Hostile("chained-merges-waiting-over-budget", lambda: chained_merges_waiting(600),
            lambda text: loads(text, tags={"!t": str}), OstrelParseError, f"{BOMB} at line 2, column 7",
            max_mb=1024),
    # A key holding a merge key leaves the merging to the end, copy by copy.
    Hostile("chained-merges-beside-a-merging-key", lambda: chained_merges(600) + "- ? {<<: {a: 1}}\n  : v\n", loads,
            OstrelParseError, f"{BOMB} at line 2, column 7", max_mb=1024),
    Hostile("laughs-across-documents", lambda: (nested_laughs(6) + "---\n") * 10, ostrel.loads_all,
            OstrelParseError, f"{BOMB} at line ...", max_mb=1024),
    # Nesting: the scanner stops the 1001st open flow collection, the decoder
    # the 1001st node level; a million levels must not reach the C stack.
    Hostile("million-brackets", lambda: "[" * 10**6, loads, OstrelParseError,
            f"{TOO_DEEP_TEXT} at line 1, column 1001"),
    Hostile("million-braces", lambda: "{a: " * 10**6, loads, OstrelParseError,
            f"{TOO_DEEP_TEXT} at line 1, column 4001"),
    Hostile("million-tagged-brackets", lambda: "!t [" * 10**6, loads, OstrelParseError,
            f"{TOO_DEEP_TEXT} at line 1, column 4004"),
    Hostile("million-block-sequences", lambda: "- " * 10**6 + "x", loads, OstrelParseError,
            f"{TOO_DEEP_TEXT} at line 1, column 2001"),
    Hostile("million-explicit-keys", lambda: "? " * 10**6 + "x", loads, OstrelParseError,
            f"{TOO_DEEP_TEXT} at line 1, column 2001"),
    Hostile("indented-mappings", indented_levels, loads, OstrelParseError,
            f"{TOO_DEEP_TEXT} at line 1000, column 1000"),
    # Bytes that are not text.
    Hostile("invalid-utf8", lambda: b"a: \xff", loads, OstrelDecodeError,
            "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 3"),
    Hostile("overlong-utf8", lambda: b"a: \xc0\xaf", loads, OstrelDecodeError,
            "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 3"),
    Hostile("utf8-encoded-surrogate", lambda: b"a: \xed\xa0\x80", loads, OstrelDecodeError,
            "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 3"),
    Hostile("utf8-cut-at-the-end", lambda: b"a: \xe2\x98", loads, OstrelDecodeError,
            "invalid UTF-8: incomplete utf-8 byte sequence from index 3"),
    Hostile("lone-surrogate-in-str", lambda: "a: \ud800", loads, UnicodeEncodeError,
            "'utf-8' codec can't encode character '\\ud800' in position 3: surrogates not allowed"),
    Hostile("lone-surrogate-in-utf16", lambda: "a: ".encode("utf-16-le") + b"\x00\xdc", loads, OstrelDecodeError,
            "invalid UTF-16: unpaired surrogate"),
    Hostile("utf32-beyond-unicode", lambda: b"\xff\xfe\x00\x00\x00\x00\x11\x00", loads, OstrelDecodeError,
            "invalid UTF-32: not a Unicode scalar value"),
    # Characters YAML refuses, wherever they are; those it allows stay content.
    Hostile("nul", lambda: "a: b\0c", loads, OstrelParseError, "disallowed control character U+0000 at line 1, column 5"),
    Hostile("nul-far-down", lambda: "a: b\n" * 100_000 + "c: \0", loads, OstrelParseError,
            "disallowed control character U+0000 at line 100001, column 4"),
    Hostile("bell-in-quotes", lambda: "a: 'x\x07'", loads, OstrelParseError,
            "disallowed control character U+0007 at line 1, column 6"),
    Hostile("c1-control", lambda: "a: \x86", loads, OstrelParseError,
            "disallowed control character U+0086 at line 1, column 4"),
    Hostile("noncharacter", lambda: "a: \ufffe", loads, OstrelParseError,
            "disallowed control character U+FFFE at line 1, column 4"),
    Hostile("escaped-nul-is-content", lambda: '"a\\0b"', loads, result="a\0b"),
    Hostile("bom-inside-a-scalar", lambda: "a: x\ufeffy", loads, result={"a": "x\ufeffy"}),
    Hostile("bom-starting-a-line", lambda: "a: 1\n\ufeffb: 2", loads, result={"a": 1, "\ufeffb": 2}),
    # Text that stops in the middle of something.
    Hostile("unterminated-single-quote", lambda: "a: 'abc", loads, OstrelParseError,
            "unterminated single-quoted scalar at line 1, column 4"),
    Hostile("unterminated-double-quote", lambda: 'a: "abc', loads, OstrelParseError,
            "unterminated double-quoted scalar at line 1, column 4"),
    Hostile("backslash-at-the-end", lambda: 'a: "abc\\', loads, OstrelParseError,
            "unterminated escape sequence at line 1, column 4"),
    Hostile("unicode-escape-cut-short", lambda: '"\\u12', loads, OstrelParseError,
            "incomplete unicode escape at line 1, column 1"),
    Hostile("unclosed-flow", lambda: "[a, b", loads, OstrelParseError,
            "unclosed flow collection at end of input at line 1, column 6"),
    Hostile("unterminated-verbatim-tag", lambda: "!<abc", loads, OstrelParseError,
            "unterminated verbatim tag: expected '>' at line 1, column 6"),
    Hostile("literal-header-at-the-end", lambda: "a: |", loads, result={"a": ""}),
    Hostile("folded-header-at-the-end", lambda: "a: >-\n", loads, result={"a": ""}),
    Hostile("kept-block-at-the-end", lambda: "a: |+\n  x\n\n", loads, result={"a": "x\n\n"}),
    # Objects that never end.
    Hostile("self-referencing-list", self_list, dumps, OstrelEncodeError, TOO_DEEP_OBJECT),
    Hostile("self-referencing-dict", self_dict, dumps, OstrelEncodeError, TOO_DEEP_OBJECT),
    Hostile("self-referencing-dict-to-json", self_dict, to_json, OstrelEncodeError, TOO_DEEP_OBJECT),
    Hostile("hundred-thousand-nested-lists", deep_list, dumps, OstrelEncodeError, TOO_DEEP_OBJECT),
]


def check_outcome(case, data):
    if case.error is None:
        assert case.call(data) == case.result
        return
    with pytest.raises(case.error) as caught:
        case.call(data)
    assert type(caught.value) is case.error
    text = str(caught.value)
    if case.message.endswith("..."):
        assert text.startswith(case.message[:-3]), text
    else:
        assert text == case.message


@pytest.mark.parametrize("case", HOSTILE, ids=lambda c: c.id)
def test_hostile_input(case):
    check_outcome(case, case.make())


@pytest.mark.skipif(SANITIZED, reason="ASan's shadow memory and quarantine inflate the peak")
@pytest.mark.parametrize("case", [c for c in HOSTILE if c.max_mb], ids=lambda c: c.id)
def test_hostile_input_memory(case, run_python):
    # A fresh interpreter, so the peak belongs to this input alone.
    out = run_python(
        f"""
        import test_hostile
        from peak_memory import peak_kib
        case = next(c for c in test_hostile.HOSTILE if c.id == {case.id!r})
        data = case.make()
        before = peak_kib()
        try:
            case.call(data)
        except case.error:
            pass
        after = peak_kib()
        print((after - before) // 1024)
        """
    )
    assert int(out) < case.max_mb


# --- Large inputs ----------------------------------------------------------------


@dataclass(frozen=True)
class Scaling:
    id: str
    make: Callable[[int], Any]  # the input for size n
    call: Callable[[Any], Any]
    n: int  # the large size (the benchmark also times n / 16)
    check: Callable[[Any, int], bool]  # whether the call's result is right for size n


def keys_with_equal_low_bits(n):
    # Integer keys that agree in their low 32 bits: a hash that looks only at
    # the low bits would put them all in one bucket.
    return "".join(f"{i << 32}: {i}\n" for i in range(n))


def all_keys_kept(result, n):
    return len(result) == n and result[(n - 1) << 32] == n - 1


SCALING = [
    Scaling("plain-scalar-100MB", lambda n: "a" * n, loads, 100_000_000, lambda r, n: len(r) == n),
    Scaling("mapping-1M-keys", lambda n: "".join(f"k{i}: {i}\n" for i in range(n)), loads, 1_000_000,
            lambda r, n: len(r) == n and r[f"k{n - 1}"] == n - 1),
    Scaling("flow-sequence-1M-items", lambda n: "[" + "x, " * n + "]", loads, 1_000_000,
            lambda r, n: r == ["x"] * n),
    Scaling("equal-low-bit-keys-checked-for-duplicates", keys_with_equal_low_bits,
            lambda text: loads(text, option=OPT_DUPLICATE_KEYS_ERROR), 400_000, all_keys_kept),
    Scaling("equal-low-bit-keys-warned-for-duplicates", keys_with_equal_low_bits,
            lambda text: loads(text, option=OPT_DUPLICATE_KEYS_WARN), 400_000, all_keys_kept),
    Scaling("anchors-and-aliases",
            lambda n: "".join(f"- &a{i} {i}\n" for i in range(n)) + "".join(f"- *a{i}\n" for i in range(n)),
            loads, 400_000, lambda r, n: r == list(range(n)) * 2),
    Scaling("dumps-sorted-equal-low-bit-keys", lambda n: {(i << 32): i for i in range(n)},
            lambda d: dumps(d, option=ostrel.OPT_SORT_KEYS), 400_000,
            lambda r, n: r.startswith(b"0: 0\n4294967296: 1\n") and r.count(b"\n") == n),
]


@pytest.mark.parametrize("case", SCALING, ids=lambda c: c.id)
def test_large_inputs_give_the_whole_result(case):
    assert case.check(case.call(case.make(case.n)), case.n)


# --- Threads -------------------------------------------------------------------


def test_dumps_of_containers_mutated_from_another_thread():
    # The encoder runs Python code in the middle of its walk (here `default`,
    # which lets other threads run); meanwhile another thread inserts and
    # deletes keys of the dict being written and items of its nested lists.
    class Slow:
        pass

    def default(obj):
        time.sleep(0)
        return "slow"

    shared = {f"k{i}": [i, Slow() if i % 100 == 0 else "s", {"n": i}] for i in range(300)}
    stop = threading.Event()

    def mutate():
        i = 0
        while not stop.is_set():
            shared[f"new{i % 200}"] = {"x": [i, str(i)]}
            shared.pop(f"new{(i + 100) % 200}", None)
            key = i % 300
            entry = shared.get(f"k{key}")
            if entry is not None:
                entry.append(i)
                del entry[1:]
                entry[0:0] = [i, Slow() if key % 100 == 0 else "s"]
                shared[f"k{key}"] = entry
            i += 1

    mutator = threading.Thread(target=mutate)
    mutator.start()
    try:
        for _ in range(20):
            assert isinstance(loads(dumps(shared, default=default)), dict)
            assert to_json(shared, default=default).startswith(b"{")
    finally:
        stop.set()
        mutator.join()
