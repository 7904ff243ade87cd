"""The recursion guard on small thread stacks: deep documents and objects
through every call, and the interpreter's own recursion (hashing, comparing
and freeing nested containers) inside those calls.

Each case runs in a child process, so that a stack overflow fails the test
instead of ending the run. The calls run on a thread with a small stack; what
they return is freed by the main thread: since 3.13 the interpreter frees
nested containers recursively down to about 10,000 levels (some 650 KB of
stack on 32-bit x86), whoever built them, so a deep result cannot be dropped
on a small thread by any code.
"""

import textwrap

import pytest

PRELUDE = """
import threading
import ostrel

def nest(inner, depth):
    return "[" * depth + inner + "]" * depth

def chain(count, depth=900, inner="x"):
    # Anchors each holding the one before `depth` levels deeper: alias
    # copies nest past the decoder's limit of 1000 levels.
    lines = ["a0: &a0 " + nest(inner, depth)]
    lines += [f"a{i}: &a{i} " + nest(f"*a{i - 1}", depth) for i in range(1, count)]
    return "\\n".join(lines) + "\\n"

def deep_list(depth):
    root = node = []
    for _ in range(depth):
        node.append([])
        node = node[0]
    return root

def boom(value):
    raise ValueError("boom")

def depth_of(value, kind=list):
    depth = 0
    while isinstance(value, kind) and value:
        depth, value = depth + 1, value[0]
    return depth

def flat(value):
    # The nodes of a tree in order, without recursion (comparing deep trees
    # with == stops at the interpreter's C recursion limit: 500 levels in
    # debug builds).
    out, stack = [], [value]
    while stack:
        node = stack.pop()
        if isinstance(node, (list, tuple)):
            out.append((type(node).__name__, len(node)))
            stack.extend(reversed(node))
        elif isinstance(node, dict):
            out.append(("dict", len(node)))
            for key, item in reversed(list(node.items())):
                stack += [item, key]
        else:
            out.append(node)
    return out

def on_thread(kib, call):
    # call() on a thread with a stack of `kib` KiB; its result (or the
    # exception it raised) comes back to the main thread.
    out = []

    def run():
        try:
            out.append(call())
        except Exception as error:
            out.append(error)

    threading.stack_size(kib * 1024)
    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    threading.stack_size(0)
    return out[0]
"""


def test_every_call_on_32_64_and_128_kib_threads(run_python):
    # A 999-deep document or object through each call; the result must be the
    # one the main thread gets.
    out = run_python(
        PRELUDE
        + textwrap.dedent(
            """
        text = nest("1", 999)
        tagged = "!t [" * 999 + "]" * 999
        obj = deep_list(998)
        calls = {
            "loads": lambda: ostrel.loads(text),
            "loads_all": lambda: ostrel.loads_all(text + "\\n---\\n" + text),
            "dumps": lambda: ostrel.dumps(obj),
            "dumps flow": lambda: ostrel.dumps(obj, option=ostrel.OPT_FLOW_STYLE),
            "to_json": lambda: ostrel.to_json(obj),
            "tag callbacks": lambda: ostrel.loads(tagged, tags={"!t": lambda v: v}),
            "deep tuple key": lambda: ostrel.loads("? " + nest("1", 998) + "\\n: v"),
            "annotated": lambda: ostrel.loads(text, option=ostrel.OPT_ANNOTATED),
            "annotated node trees": lambda: ostrel.loads(
                text, option=ostrel.OPT_ANNOTATED | ostrel.OPT_DUPLICATE_KEYS_WARN),
            "annotated loads_all": lambda: ostrel.loads_all(text + "\\n---\\n" + text, option=ostrel.OPT_ANNOTATED),
            "annotated tag callbacks": lambda: ostrel.loads(tagged, option=ostrel.OPT_ANNOTATED, tags={"!t": lambda v: v}),
            "directive load": lambda: ostrel.loads(tagged, option=ostrel.OPT_ENV_VAR, tags={"!t": lambda v: v}),
        }
        for name, call in calls.items():
            expected = flat(call())
            for kib in (32, 64, 128):
                print(name, kib, flush=True)
                assert flat(on_thread(kib, call)) == expected, (name, kib)
        print("done")
        """
        )
    )
    assert out.splitlines()[-1] == "done"


# Each case crashed with a stack overflow: the interpreter recursed below one
# of our calls, deeper than the stack guard's red zone allowed for.
INTERPRETER_RECURSION = {
    # The key's hash recurses 9,000 levels, the insertion ran on the thread.
    "hashing a 9000-deep key": (
        512,
        """ostrel.loads(chain(10) + "? *a9\\n: deep")""",
        "max(depth_of(k, tuple) for k in result if isinstance(k, tuple))",
        "9000",
    ),
    # The second key's insertion compares it with the first, level by level,
    # up to the interpreter's C recursion limit (10,000 levels in 3.13,
    # 1,500 in 3.12, 500 in debug builds), past which the key is refused.
    "comparing two equal 6300-deep keys": (
        512,
        """ostrel.loads(chain(7) + "? *a6\\n: 1\\n? *a6\\n: 2\\n")""",
        "[v for k, v in result.items() if isinstance(k, tuple)] if isinstance(result, dict) else type(result)",
        ("[2]", "<class 'ostrel.exceptions.OstrelDecodeError'>", "<class 'RecursionError'>"),
    ),
    # A duplicate key's insertion frees the 22,500-deep value it replaces.
    "a duplicate key replacing a deep value": (512, """ostrel.loads(chain(25) + "a24: 1\\n")""", "result['a24']", "1"),
    # The error unwinds through a mapping holding a 22,500-deep value.
    "an error after a deep value": (
        512,
        """ostrel.loads(chain(25) + "b: !boom x\\n", tags={"!boom": boom})""",
        "repr(result)",
        "ValueError('boom')",
    ),
    # The same in loads_all: the first document is freed when the second fails.
    "an error in a later document": (
        512,
        """ostrel.loads_all(chain(25) + "---\\n!boom x\\n", tags={"!boom": boom})""",
        "repr(result)",
        "ValueError('boom')",
    ),
    # Without tag callbacks documents are converted while the stream decodes:
    # a syntax error found after a deep document was converted frees it.
    "a syntax error after a converted document (loads)": (
        128,
        """ostrel.loads(chain(25) + "---\\n[\\n")""",
        "type(result).__name__",
        "OstrelParseError",
    ),
    # The same in loads_all, past the first batch of documents.
    "a syntax error after a converted batch (loads_all)": (
        128,
        """ostrel.loads_all(chain(25) + "---\\n1\\n" * 70 + "---\\n[\\n")""",
        "type(result).__name__",
        "OstrelParseError",
    ),
    # The callback drops the 22,500-deep list it was given.
    "a tag callback dropping its deep value": (
        512,
        """ostrel.loads(chain(25) + "b: !t [*a24]\\n", tags={"!t": lambda value: 0})""",
        "result['b']",
        "0",
    ),
    # dumps refuses the 20,000-deep list `default` returned, then frees it.
    "dumps freeing what default returned": (
        512,
        """ostrel.dumps(object(), default=lambda o: deep_list(20_000))""",
        "type(result).__name__",
        "OstrelEncodeError",
    ),
    # A key nested 22,500 levels, and the 22,500-deep copies beside it.
    "a 22500-deep key and list": (
        512,
        """ostrel.loads(chain(25) + "? *a24\\n: deep\\n")""",
        "(depth_of(result['a24']), max(depth_of(k, tuple) for k in result if isinstance(k, tuple)))",
        "(22500, 22500)",
    ),
    # Hashing a 98,000-deep key takes more stack than a default segment has
    # on some builds: the segment is sized for the key.
    "a 98000-deep key on a 256 KiB thread": (
        256,
        """ostrel.loads(chain(100, 980) + "? *a99\\n: deep\\n")""",
        "max(depth_of(k, tuple) for k in result if isinstance(k, tuple))",
        "98000",
    ),
    # Round-trip documents: their trees become Python values on request.
    "a round-trip document's 22500-deep key and list": (
        512,
        """ostrel.loads(chain(25) + "? *a24\\n: deep\\n", option=ostrel.OPT_ROUND_TRIP).to_dict()""",
        "(depth_of(result['a24']), max(depth_of(k, tuple) for k in result if isinstance(k, tuple)))",
        "(22500, 22500)",
    ),
    # len() and keys() make the distinct keys, and drop them (len) or the
    # dict that told them apart. The list keys() returns holds the deep key
    # as a list: it goes back to the main thread to be freed.
    "len and keys of a round-trip document with a 22500-deep key": (
        512,
        """(lambda doc: (len(doc), doc.keys()))(
            ostrel.loads(chain(25) + "? *a24\\n: deep\\n", option=ostrel.OPT_ROUND_TRIP))""",
        "(result[0], len(result[1]), max(depth_of(k) for k in result[1]))",
        "(26, 26, 22500)",
    ),
    # Annotated loads: aliases share their objects, keys are expanded tuples.
    "an annotated load's 22500-deep key and list": (
        512,
        """ostrel.loads(chain(25) + "? *a24\\n: deep\\n", option=ostrel.OPT_ANNOTATED)""",
        "(depth_of(result['a24']), max(depth_of(k, tuple) for k in result if isinstance(k, tuple)))",
        "(22500, 22500)",
    ),
    "an error in a later document of an annotated loads_all": (
        512,
        """ostrel.loads_all(chain(25) + "---\\n!boom x\\n", option=ostrel.OPT_ANNOTATED, tags={"!boom": boom})""",
        "repr(result)",
        "ValueError('boom')",
    ),
    # A merge key walks a list of lists down to the mappings it merges.
    "a merge key over a 22500-deep list": (
        512,
        """ostrel.loads(chain(25, inner="{a: 1}") + "c:\\n  <<: *a24\\n", option=ostrel.OPT_ROUND_TRIP).to_dict()""",
        "result['c']",
        "{'a': 1}",
    ),
    # The merged mapping's keys are hashed again in the mapping they join.
    "a merge key bringing a 22500-deep key": (
        512,
        """ostrel.loads(chain(25) + "m: &m {? *a24 : 1}\\nc:\\n  <<: *m\\n", option=ostrel.OPT_ROUND_TRIP).to_dict()""",
        "max(depth_of(k, tuple) for k in result['c'])",
        "22500",
    ),
}


@pytest.mark.parametrize("case", INTERPRETER_RECURSION, ids=list(INTERPRETER_RECURSION))
def test_interpreter_recursion_inside_calls(run_python, case):
    kib, call, summary, expected = INTERPRETER_RECURSION[case]
    expected = expected if isinstance(expected, tuple) else (expected,)
    out = run_python(
        PRELUDE
        + f"""
result = on_thread({kib}, lambda: {call})
print({summary})
"""
    )
    assert out.strip() in expected


def test_a_key_nested_past_the_text_limit_on_64_to_512_kib_threads(run_python):
    # A 4 KB alias ladder makes a key nested some 2,000 levels: its hash
    # recurses that deep whatever the thread, so the insertion moves to a
    # segment by the stack that remains, not past a fixed nesting.
    out = run_python(
        PRELUDE
        + textwrap.dedent(
            """
        ladder = "a0: &a0 x\\n" + "".join(
            f"a{i}: &a{i} {'[' * 990}*a{i - 1}{']' * 990}\\n" for i in range(1, 3)) + "? *a2\\n: v\\n"
        calls = {
            "loads": lambda: ostrel.loads(ladder),
            "round trip": lambda: ostrel.loads(ladder, option=ostrel.OPT_ROUND_TRIP).to_dict(),
        }
        for name, call in calls.items():
            for kib in (64, 128, 256, 512):
                result = on_thread(kib, call)
                print(name, kib, [(depth_of(k, tuple), v) for k, v in result.items() if isinstance(k, tuple)])
        """
        )
    )
    lines = out.splitlines()
    assert lines == [f"{name} {kib} [(1980, 'v')]" for name in ("loads", "round trip") for kib in (64, 128, 256, 512)]
