"""loads and dumps through the Python module, under atheris.

Every input is loaded as bytes (so the UTF-8/16/32 sniffing runs) under one
of the resolver modes; a load either fails with one of the package's errors
or gives objects, which dumps must write and loads must read back equal, and
which to_json must write as JSON that the json module reads.

Run (see `make fuzz-python`): the extension is built with clang and
-fsanitize=fuzzer-no-link,address,undefined, and atheris's ASan runtime is
preloaded:
    LD_PRELOAD=.../asan_with_fuzzer.so PYTHONPATH=python:build/fuzz-py \\
        python fuzz/python/loads_dumps_fuzzer.py corpus/ -max_total_time=600
"""

import datetime
import json
import logging
import math
import re
import sys

import atheris

with atheris.instrument_imports():
    import ostrel
    from ostrel.exceptions import OstrelEncodeError, OstrelError

# Warnings (duplicate keys, YAML 1.1) are expected; keep them off the output.
logging.getLogger("ostrel").addHandler(logging.NullHandler())
logging.getLogger("ostrel").propagate = False

MODES = [0, ostrel.OPT_YAML_1_1, ostrel.OPT_PYYAML_COMPAT]
LOAD_EXTRA = [0, ostrel.OPT_DUPLICATE_KEYS_WARN, ostrel.OPT_REJECT_COMPLEX_KEYS, ostrel.OPT_DUPLICATE_KEYS_ERROR]
DUMP_EXTRA = [
    0,
    ostrel.OPT_INDENT_4,
    ostrel.OPT_FLOW_STYLE,
    ostrel.OPT_SORT_KEYS,
    ostrel.OPT_INDENTLESS_SEQUENCES | ostrel.OPT_SINGLE_QUOTES,
    ostrel.OPT_NULL_AS_TILDE | ostrel.OPT_EXPLICIT_START | ostrel.OPT_EXPLICIT_END,
]
WIDTHS = [None, 1, 20, 80]
# A tag naming a "%TAG" handle cannot load back: the writer writes no directive.
NAMED_HANDLE = re.compile(r"^![^!<][^!]*!")


def same(a, b):
    """Equality in which NaN equals NaN and types must match; a date or time
    (loaded with the PyYAML-compatible rules) is written as its ISO text.
    Iterative: trees nest deeper than Python's recursion limit."""
    work = [(a, b)]
    while work:
        x, y = work.pop()
        if isinstance(x, (datetime.date, datetime.time)) and isinstance(y, str):
            if x.isoformat() != y:
                return False
        elif type(x) is not type(y):
            return False
        elif isinstance(x, float):
            if not ((math.isnan(x) and math.isnan(y)) or x == y):
                return False
        elif isinstance(x, (list, tuple)):
            if len(x) != len(y):
                return False
            work.extend(zip(x, y))
        elif isinstance(x, dict):
            if len(x) != len(y):
                return False
            for (kx, vx), (ky, vy) in zip(x.items(), y.items()):
                work.append((kx, ky))
                work.append((vx, vy))
        elif isinstance(x, ostrel.OstrelTag):
            if x.tag != y.tag:
                return False
            work.append((x.value, y.value))
        elif x != y:
            return False
    return True


def tags_of(value):
    found, work = [], [value]
    while work:
        v = work.pop()
        if isinstance(v, ostrel.OstrelTag):
            found.append(v.tag)
            work.append(v.value)
        elif isinstance(v, (list, tuple)):
            work.extend(v)
        elif isinstance(v, dict):
            work.extend(v.keys())
            work.extend(v.values())
    return found


def TestOneInput(data):
    if len(data) < 2:
        return
    selector, data = data[0], data[1:]
    mode = MODES[selector % 3]
    load_option = mode | LOAD_EXTRA[(selector >> 2) % 4]
    try:
        value = ostrel.loads(data, option=load_option)
    except (OstrelError, UnicodeError, RecursionError):
        return
    dump_option = mode | DUMP_EXTRA[(selector >> 4) % 6]
    width = WIDTHS[(selector >> 6) % 4]
    try:
        text = ostrel.dumps(value, option=dump_option, width=width)
    except OstrelEncodeError:
        return  # a tag the encoder refuses, or a tag around a tag
    if any(NAMED_HANDLE.match(tag) for tag in tags_of(value)):
        return
    again = ostrel.loads(text, option=mode)
    if dump_option & ostrel.OPT_SORT_KEYS:
        # Key order differs; everything else must survive.
        assert ostrel.dumps(again, option=dump_option, width=width) == text, (data, text)
    else:
        assert same(value, again), (data, text, value, again)
    try:
        js = ostrel.to_json(value)
    except OstrelEncodeError:
        return  # a collection as a key
    json.loads(js)


def main():
    atheris.Setup(sys.argv, TestOneInput)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
