"""The JSON-Schema-Test-Suite (draft 7) through loads(text, schema=...).

Every file of the supported keywords runs, with the files whose schemas need
ignored keywords or reused references (default, format,
infinite-loop-detection); left out are definitions.json (it needs the remote
meta-schema), if-then-else.json (not supported), refRemote.json and
optional/, and every group whose schema uses `$id` or a `$ref` other than "#"
or "#/...". Each instance is written as JSON text, which is YAML; characters
beyond the BMP become one "\\U" escape, since YAML has no surrogate pairs.
"""

import json
import re
from pathlib import Path

import pytest

import ostrel
from ostrel.exceptions import OstrelSchemaError

SUITE = Path(__file__).resolve().parents[2].parent / "shared" / "testdata" / "json-schema-test-suite" / "draft7"
LEFT_OUT = {"definitions.json", "if-then-else.json", "refRemote.json"}

# Instances whose result differs from the suite, with the reason.
DEVIATIONS = {
    # Pointers in `$ref` are not percent-decoded.
    ("ref.json", "escaped pointer ref", "percent valid"): "percent-encoded pointer",
    ("ref.json", "refs with quote", "object with numbers is valid"): "percent-encoded pointer",
}


def uses_other_references(schema):
    if isinstance(schema, dict):
        for key, value in schema.items():
            if key == "$id" and isinstance(value, str):
                return True
            if key == "$ref" and isinstance(value, str) and value != "#" and not value.startswith("#/"):
                return True
            if uses_other_references(value):
                return True
    elif isinstance(schema, list):
        return any(uses_other_references(item) for item in schema)
    return False


def groups():
    if not SUITE.is_dir():
        return []
    selected = []
    for path in sorted(SUITE.glob("*.json")):
        if path.name in LEFT_OUT:
            continue
        for index, group in enumerate(json.loads(path.read_text(encoding="utf-8"))):
            if not uses_other_references(group["schema"]):
                selected.append(pytest.param(path.name, group, id=f"{path.stem}-{index}"))
    return selected


SURROGATE_PAIR = re.compile(r"\\u(d[89ab][0-9a-f]{2})\\u(d[c-f][0-9a-f]{2})")


def yaml_text(instance):
    def one_escape(match):
        high, low = int(match[1], 16), int(match[2], 16)
        return "\\U%08x" % (0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00))

    return SURROGATE_PAIR.sub(one_escape, json.dumps(instance))


def is_valid(instance, schema):
    try:
        ostrel.loads(yaml_text(instance), schema=schema)
    except OstrelSchemaError:
        return False
    return True


def test_surrogate_pairs_become_one_escape():
    assert yaml_text("\U0001f600") == '"\\U0001f600"'
    assert ostrel.loads(yaml_text(["\U0001f600", "\u00e9"])) == ["\U0001f600", "\u00e9"]


@pytest.mark.skipif(not SUITE.is_dir(), reason="the JSON-Schema-Test-Suite is not in ../shared/testdata")
@pytest.mark.parametrize("file, group", groups())
def test_suite_group(file, group):
    differing = {}
    for case in group["tests"]:
        if is_valid(case["data"], group["schema"]) != case["valid"]:
            differing[(file, group["description"], case["description"])] = case["valid"]
    expected = {key for key in DEVIATIONS if key[:2] == (file, group["description"])}
    assert set(differing) == expected
