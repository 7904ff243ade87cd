"""Schema validation through loads: the schema arguments, the findings and
where they are reported, and schema_ref.

Each finding is raised as OstrelSchemaError "schema validation failed:
{message} at {path} (line L, column C)"; the golden table gives the message,
path, line and column of the first finding for a text and a schema, or None
for a text the schema accepts.
"""

import datetime
import json
import math
import random
import textwrap
from fractions import Fraction

import pytest

import ostrel
from ostrel import OPT_ANNOTATED, OPT_INCLUDES, OPT_PYYAML_COMPAT, OPT_ROUND_TRIP, OPT_YAML_1_1
from ostrel.exceptions import (
    OstrelDecodeError,
    OstrelEncodeError,
    OstrelSchemaError,
    OstrelUnserializableError,
)

REF_TOO_DEEP = "schema $ref nesting too deep (cyclic reference?)"
TOO_LARGE = "alias expansion too large to validate"


def alias_chain(length):
    """`length` aliases nested inside one another under z: a_k holds *a_(k-1)."""
    lines = ["a0: &a0 {port: 99999}"]
    lines += [f"a{k}: &a{k} [*a{k - 1}]" for k in range(1, length)]
    return "\n".join(lines) + f"\nz: *a{length - 1}\n"


def leaf_schema(depth):
    """Schema reaching the mapping at the bottom of an alias chain under z."""
    schema = {"properties": {"port": {"maximum": 1000}}}
    for _ in range(depth - 1):
        schema = {"items": schema}
    return {"properties": {"z": schema}}


def laughs(levels):
    """An alias fan-out of about 10**levels nodes, then a value after it."""
    lines = ["a0: &a0 [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]"]
    lines += [f"a{i}: &a{i} [" + ", ".join([f"*a{i - 1}"] * 10) + "]" for i in range(1, levels)]
    return "\n".join(lines) + "\nport: 99999\n"


def linked_list(depth):
    return "".join(f"{'  ' * i}next:\n" for i in range(depth)) + f"{'  ' * depth}value: 1\n"


NODE = {"definitions": {"node": {"type": "object", "properties": {"next": {"$ref": "#/definitions/node"}}}},
        "$ref": "#/definitions/node"}

# (id, YAML text, schema, expected: None, or (message, path, line, column))
GOLDEN = [
    # Schema kinds.
    ("true-schema", "a: [1, x]", True, None),
    ("empty-schema", "a: 1", {}, None),
    ("unknown-keywords", "a: 1", {"format": "email", "if": False, "then": False, "else": False}, None),
    ("false-schema", "a: 1", False, ("value is not allowed (schema is false)", "$", 1, 1)),
    ("str-schema", "a: 1", "https://example.com/s.json", None),
    # $ref.
    ("ref-from-root", "a: {p: x}",
     {"definitions": {"port": {"type": "integer"}},
      "properties": {"a": {"properties": {"p": {"$ref": "#/definitions/port"}}}}},
     ("expected type integer, found string", "$.a.p", 1, 8)),
    ("ref-escaped-slash", "5", {"definitions": {"a/b": {"type": "string"}}, "$ref": "#/definitions/a~1b"},
     ("expected type string, found integer", "$", 1, 1)),
    ("ref-escaped-tilde-then-one", "5", {"definitions": {"a~1": False, "a/": True}, "$ref": "#/definitions/a~01"},
     ("value is not allowed (schema is false)", "$", 1, 1)),
    ("ref-plus-index", "5", {"definitions": {"list": [{"type": "string"}]}, "$ref": "#/definitions/list/+0"},
     ("expected type string, found integer", "$", 1, 1)),
    ("ref-negative-index", "5", {"definitions": {"list": [True]}, "$ref": "#/definitions/list/-1"},
     ("unresolvable schema $ref '#/definitions/list/-1'", "$", 1, 1)),
    ("ref-empty-segment", "5", {"definitions": {"list": [True]}, "$ref": "#/definitions/list/"},
     ("unresolvable schema $ref '#/definitions/list/'", "$", 1, 1)),
    ("ref-other-file", "5", {"$ref": "other.json#/x"}, ("unresolvable schema $ref 'other.json#/x'", "$", 1, 1)),
    ("ref-no-percent-decoding", "5", {"definitions": {"a%25b": False}, "$ref": "#/definitions/a%25b"},
     ("value is not allowed (schema is false)", "$", 1, 1)),
    ("ref-to-itself", "a: 1", {"$ref": "#"}, (REF_TOO_DEEP, "$", 1, 1)),
    ("ref-hides-siblings", "5", {"definitions": {"t": True}, "$ref": "#/definitions/t", "type": "string"}, None),
    ("ref-not-a-string", "5", {"$ref": 5, "type": "string"}, ("expected type string, found integer", "$", 1, 1)),
    # The depth count restarts for each property value: 300 levels pass.
    ("ref-depth-per-instance", linked_list(300), NODE, None),
    # type, and how scalars resolve.
    ("yes-is-a-string", "x: yes", {"properties": {"x": {"type": "boolean"}}},
     ("expected type boolean, found string", "$.x", 1, 4)),
    ("yes-under-yaml-1-1", "%YAML 1.1\n---\nx: yes", {"properties": {"x": {"type": "boolean"}}}, None),
    ("quoted-five", "x: '5'", {"properties": {"x": {"type": "integer", "minimum": 10}}},
     ("expected type integer, found string", "$.x", 1, 4)),
    ("integral-float", "x: 3.0", {"properties": {"x": {"type": "integer"}}}, None),
    ("fractional-float", "x: 3.5", {"properties": {"x": {"type": "integer"}}},
     ("expected type integer, found number", "$.x", 1, 4)),
    ("type-list", "x: 5", {"properties": {"x": {"type": ["string", "null"]}}},
     ("expected type string | null, found integer", "$.x", 1, 4)),
    ("type-list-without-names", "x: 5", {"properties": {"x": {"type": [1]}}},
     ("expected type , found integer", "$.x", 1, 4)),
    ("unknown-type-name", "x: 5", {"properties": {"x": {"type": "date"}}}, None),
    ("timestamp-is-a-string", "x: 2001-12-14", {"properties": {"x": {"type": "string"}}}, None),
    ("tagged-str", "x: !!str 5", {"properties": {"x": {"type": "string"}}}, None),
    # enum and const; integers compare by value.
    ("enum-int-equals-float", "x: 1", {"properties": {"x": {"enum": [1.0]}}}, None),
    ("enum-miss", "x: 2", {"properties": {"x": {"enum": [1, "2"]}}},
     ("value is not one of the allowed enum values", "$.x", 1, 4)),
    ("enum-empty", "x: 2", {"properties": {"x": {"enum": []}}},
     ("value is not one of the allowed enum values", "$.x", 1, 4)),
    ("enum-bigint-equals-int", "x: -9223372036854775808", {"properties": {"x": {"enum": [-2**63]}}}, None),
    ("const-bigint-plus-sign", "x: +12345678901234567890", {"properties": {"x": {"const": 12345678901234567890}}},
     None),
    ("const-bigint-underscores", "%YAML 1.1\n---\nx: 12_345_678_901_234_567_890",
     {"properties": {"x": {"const": 12345678901234567890}}}, None),
    ("const-bool-is-no-number", "x: true", {"properties": {"x": {"const": 1}}},
     ("value does not equal the required const", "$.x", 1, 4)),
    ("const-mapping-any-order", "{b: [1, 2], a: null}", {"const": {"a": None, "b": [1, 2]}}, None),
    ("const-sequence-order", "[2, 1]", {"const": [1, 2]}, ("value does not equal the required const", "$", 1, 1)),
    # Mappings: each pair of either has an equal pair in the other, however
    # often it is written.
    ("const-repeated-pair", "{a: 1, a: 1}", {"const": {"a": 1}}, None),
    ("const-repeated-key-other-value", "{a: 1, a: 2}", {"const": {"a": 2}},
     ("value does not equal the required const", "$", 1, 1)),
    ("unique-repeated-pair", "[{a: 1}, {a: 1, a: 1}]", {"uniqueItems": True},
     ("array items are not unique", "$", 1, 1)),
    ("unique-repeated-pair-hashed", "[{a: 1, a: 1}, 1, 2, 3, 4, 5, 6, 7, 8, {a: 1.0}]", {"uniqueItems": True},
     ("array items are not unique", "$", 1, 1)),
    # Numbers and their texts.
    ("maximum", "port: 99999", {"properties": {"port": {"maximum": 1000}}},
     ("value 99999 is greater than maximum 1000", "$.port", 1, 7)),
    ("minimum", "x: -2.5", {"properties": {"x": {"minimum": 0.1}}},
     ("value -2.5 is less than minimum 0.1", "$.x", 1, 4)),
    ("exclusive-minimum", "x: 5", {"properties": {"x": {"exclusiveMinimum": 5}}},
     ("value 5 is not greater than 5", "$.x", 1, 4)),
    ("exclusive-maximum", "x: 5", {"properties": {"x": {"exclusiveMaximum": 5}}},
     ("value 5 is not less than 5", "$.x", 1, 4)),
    ("huge-number-text", "x: 1e21", {"properties": {"x": {"maximum": 5}}},
     ("value 1000000000000000000000 is greater than maximum 5", "$.x", 1, 4)),
    ("infinity-text", "x: -.inf", {"properties": {"x": {"minimum": 5}}},
     ("value -inf is less than minimum 5", "$.x", 1, 4)),
    # Limits compare exact values, and findings write integers exactly.
    ("maximum-exact-big-integer", "x: 9007199254740993", {"properties": {"x": {"maximum": 2**53}}},
     ("value 9007199254740993 is greater than maximum 9007199254740992", "$.x", 1, 4)),
    ("minimum-exact-float-limit", "x: 18446744073709551615", {"properties": {"x": {"minimum": 2.0**64}}},
     ("value 18446744073709551615 is less than minimum 18446744073709551616", "$.x", 1, 4)),
    ("nan-never-fails", "x: .nan", {"properties": {"x": {"maximum": 5, "minimum": 6}}}, None),
    ("limit-of-wrong-kind", "x: 5", {"properties": {"x": {"maximum": "1"}}}, None),
    ("multiple-of", "x: 10", {"properties": {"x": {"multipleOf": 3}}},
     ("value 10 is not a multiple of 3", "$.x", 1, 4)),
    ("multiple-of-tolerance", "x: 0.3", {"properties": {"x": {"multipleOf": 0.1}}}, None),
    ("multiple-of-zero", "x: 10", {"properties": {"x": {"multipleOf": 0}}}, None),
    ("multiple-of-negative", "x: 10", {"properties": {"x": {"multipleOf": -3}}}, None),
    ("multiple-of-exact-bigint", "x: 100000000000000000001", {"properties": {"x": {"multipleOf": 10}}},
     ("value 100000000000000000001 is not a multiple of 10", "$.x", 1, 4)),
    # Integers of any size are exact; a value far below the divisor is no
    # multiple, however small it is next to the divisor's rounding margin.
    ("multiple-of-exact-beyond-128-bits", str(10**40), {"multipleOf": 3},
     # Findings write integers exactly.
     ("value 10000000000000000000000000000000000000000 is not a multiple of 3", "$", 1, 1)),
    ("multiple-of-exact-beyond-128-bits-passes", str(10**40 + 2), {"multipleOf": 3}, None),
    ("multiple-of-huge-divisor", "2.5", {"multipleOf": 10**20},
     ("value 2.5 is not a multiple of 100000000000000000000", "$", 1, 1)),
    ("multiple-of-tiny-value", "1e-10", {"multipleOf": 10**6},
     ("value 0.0000000001 is not a multiple of 1000000", "$", 1, 1)),
    ("multiple-of-zero-value", "0.0", {"multipleOf": 10**20}, None),
    # Strings.
    ("min-length-float", "x: a", {"properties": {"x": {"minLength": 2.0}}},
     ("string is shorter than minLength 2", "$.x", 1, 4)),
    ("min-length-fraction-ignored", "x: a", {"properties": {"x": {"minLength": 2.5}}}, None),
    ("min-length-str-ignored", "x: a", {"properties": {"x": {"minLength": "2"}}}, None),
    ("max-length-negative", "x: ''", {"properties": {"x": {"maxLength": -1}}},
     ("string is longer than maxLength -1", "$.x", 1, 4)),
    ("length-in-characters", "x: éé", {"properties": {"x": {"maxLength": 2, "minLength": 3}}},
     ("string is shorter than minLength 3", "$.x", 1, 4)),
    ("pattern-mismatch", "x: abc", {"properties": {"x": {"pattern": "^[0-9]+$"}}},
     ("string does not match pattern /^[0-9]+$/", "$.x", 1, 4)),
    ("pattern-unanchored", "x: axb", {"properties": {"x": {"pattern": "x"}}}, None),
    ("pattern-invalid", "x: a", {"properties": {"x": {"pattern": "("}}},
     ("schema has an invalid regex pattern /(/", "$.x", 1, 4)),
    ("pattern-look-ahead", "x: a", {"properties": {"x": {"pattern": "(?=a)"}}},
     ("schema has an invalid regex pattern /(?=a)/", "$.x", 1, 4)),
    ("pattern-back-reference", "x: aa", {"properties": {"x": {"pattern": "(a)\\1"}}},
     ("schema has an invalid regex pattern /(a)\\1/", "$.x", 1, 4)),
    ("pattern-on-a-number", "x: 5", {"properties": {"x": {"pattern": "^a"}}}, None),
    # Arrays.
    ("min-items", "[1]", {"minItems": 2}, ("array has fewer than minItems 2", "$", 1, 1)),
    ("max-items", "x:\n  - 1\n  - 2", {"properties": {"x": {"maxItems": 1}}},
     ("array has more than maxItems 1", "$.x", 2, 3)),
    ("items", "[1, x]", {"items": {"type": "integer"}}, ("expected type integer, found string", "$[1]", 1, 5)),
    ("additional-items-false", "[1, 2, 3]", {"items": [True], "additionalItems": False},
     ("array has more items than the 1 allowed", "$[1]", 1, 5)),
    ("additional-items-schema", "[1, 2, x]", {"items": [True], "additionalItems": {"type": "integer"}},
     ("expected type integer, found string", "$[2]", 1, 8)),
    ("additional-items-without-tuple", "[1, x]", {"items": {}, "additionalItems": False}, None),
    ("tuple-without-additional", "[1, x]", {"items": [{"type": "integer"}]}, None),
    ("unique-items", "[1, 1.0]", {"uniqueItems": True}, ("array items are not unique", "$", 1, 1)),
    ("unique-mappings", "[{a: 1, b: 2}, {b: 2, a: 1}]", {"uniqueItems": True},
     ("array items are not unique", "$", 1, 1)),
    ("unique-items-false", "[1, 1]", {"uniqueItems": False}, None),
    ("contains", "[a, b]", {"contains": {"type": "integer"}},
     ("no array item matches the 'contains' schema", "$", 1, 1)),
    ("contains-empty-array", "x: []", {"properties": {"x": {"contains": True}}},
     ("no array item matches the 'contains' schema", "$.x", 1, 4)),
    ("contains-match", "[a, 1]", {"contains": {"type": "integer"}}, None),
    # Combinators.
    ("all-of", "5", {"allOf": [{"type": "integer"}, {"maximum": 1}]},
     ("value 5 is greater than maximum 1", "$", 1, 1)),
    ("any-of-empty", "5", {"anyOf": []}, ("value does not match any of the anyOf schemas", "$", 1, 1)),
    ("any-of", "5", {"anyOf": [{"type": "string"}, {"minimum": 6}]},
     ("value does not match any of the anyOf schemas", "$", 1, 1)),
    ("one-of-two", "5", {"oneOf": [{}, {}]}, ("value matches 2 of the oneOf schemas (exactly one required)", "$", 1, 1)),
    ("one-of-none", "5", {"oneOf": []}, ("value matches 0 of the oneOf schemas (exactly one required)", "$", 1, 1)),
    ("not", "5", {"not": {"type": "integer"}}, ("value must not match the 'not' schema", "$", 1, 1)),
    # The first finding in keyword order, depth first, pairs in order.
    ("first-of-three", "a: {b: x}\nc: 5",
     {"properties": {"a": {"properties": {"b": {"type": "integer"}}}, "c": {"type": "string"}}, "required": ["d"]},
     ("missing required property 'd'", "$", 1, 1)),
    ("depth-first", "a: {b: x}\nc: 5",
     {"properties": {"a": {"properties": {"b": {"type": "integer"}}}, "c": {"type": "string"}}},
     ("expected type integer, found string", "$.a.b", 1, 8)),
    ("keys-in-document-order", "c: 5\na: {b: x}",
     {"properties": {"a": {"properties": {"b": {"type": "integer"}}}, "c": {"type": "string"}}},
     ("expected type string, found integer", "$.c", 1, 4)),
    ("duplicate-keyword-first-wins", "5", {"type": "string", "allOf": [{"type": "integer"}]},
     ("expected type string, found integer", "$", 1, 1)),
    # Objects.
    ("required-quoted-key", "'a': 1", {"required": ["a"]}, None),
    ("required-plain-key", "a: 1", {"required": ["a", 5]}, None),
    ("required-complex-key", "? [a]\n: 1", {"required": ["a"]}, ("missing required property 'a'", "$", 1, 1)),
    ("required-key-text-not-value", "1: x", {"required": ["1"]}, None),
    ("additional-after-patterns", "x1: 1\ny: 2", {"patternProperties": {"^x": {}}, "additionalProperties": False},
     ("additional property 'y' is not allowed", "$.y", 2, 4)),
    ("pattern-property-unanchored", "axb: 1", {"patternProperties": {"x": {"type": "string"}}},
     ("expected type string, found integer", "$.axb", 1, 6)),
    ("pattern-property-anchored", "axb: 1", {"patternProperties": {"^x$": {"type": "string"}}}, None),
    ("pattern-property-invalid", "{}", {"patternProperties": {"(": {}}},
     ("schema has an invalid regex pattern /(/", "$", 1, 1)),
    ("property-and-pattern", "ab: 5", {"properties": {"ab": {"minimum": 1}}, "patternProperties": {"b": {"maximum": 2}}},
     ("value 5 is greater than maximum 2", "$.ab", 1, 5)),
    ("additional-schema", "a: 1\nb: x", {"properties": {"a": {}}, "additionalProperties": {"type": "integer"}},
     ("expected type integer, found string", "$.b", 2, 4)),
    ("min-properties", "{}", {"minProperties": 1}, ("object has fewer than minProperties 1", "$", 1, 1)),
    ("complex-key-counts", "? [a]\n: 1", {"maxProperties": 0}, ("object has more than maxProperties 0", "$", 1, 1)),
    ("complex-key-not-additional", "? [a]\n: 1", {"additionalProperties": False}, None),
    ("property-names-are-strings", "1: a\ntrue: b\nnull: c", {"propertyNames": {"type": "string"}}, None),
    ("property-names-at-the-key", "x: 1\nabcd: 2", {"propertyNames": {"maxLength": 3}},
     ("string is longer than maxLength 3", "$.abcd", 2, 1)),
    ("property-names-empty-object", "{}", {"propertyNames": False}, None),
    ("dependencies-list", "a: 1\nb: 2", {"dependencies": {"a": ["b", "c"]}},
     ("property 'a' requires 'c' to also be present", "$", 1, 1)),
    ("dependencies-schema", "a: 1", {"dependencies": {"a": {"required": ["b"]}}},
     ("missing required property 'b'", "$", 1, 1)),
    ("dependencies-false", "x: {a: 1}", {"properties": {"x": {"dependencies": {"a": False}}}},
     ("value is not allowed (schema is false)", "$.x", 1, 4)),
    ("key-text-unquoted-in-path", "'a.b': {'[0]': x}", {"additionalProperties": {"additionalProperties": False}},
     ("additional property '[0]' is not allowed", "$.a.b.[0]", 1, 16)),
    # An absent value is reported at its key.
    ("absent-value-at-its-key", "x: 1\ny:", {"properties": {"y": {"type": "string"}}},
     ("expected type string, found null", "$.y", 2, 1)),
    ("absent-value-with-comment-at-its-key", "x: 1\ny: # about y\nz: 2",
     {"properties": {"y": {"type": "string"}}}, ("expected type string, found null", "$.y", 2, 1)),
    ("absent-value-in-flow", "{x: 1, y}", {"properties": {"y": {"type": "string"}}},
     ("expected type string, found null", "$.y", 1, 8)),
    ("absent-item", "- 1\n-", {"items": {"type": "integer"}}, ("expected type integer, found null", "$[1]", 2, 1)),
    # Documents: only the first is checked, and a content-less one is null.
    ("second-document-ignored", "a: 1\n---\na: x", {"properties": {"a": {"type": "integer"}}}, None),
    ("empty-first-document", "---\n---\nport: 80", {"type": "object", "required": ["port"]},
     ("expected type object, found null", "$", 2, 1)),
    ("lone-marker", "---", {"type": "object"}, ("expected type object, found null", "$", 1, 4)),
    ("bom-before-content", "\ufeffx: 5", {"properties": {"x": {"type": "string"}}},
     ("expected type string, found integer", "$.x", 1, 4)),
    # Aliases: the nearest preceding definition, positioned at the alias for
    # the copied top node, inside the definition below it.
    ("alias-nearest-definition", "p: &x 80\nq: &x 99999\nport: *x", {"properties": {"port": {"maximum": 1000}}},
     ("value 99999 is greater than maximum 1000", "$.port", 3, 7)),
    ("alias-top-node", "base: &b {port: x}\nsvc: *b", {"properties": {"svc": {"type": "string"}}},
     ("expected type string, found object", "$.svc", 2, 6)),
    ("alias-inner-node", "base: &b {port: x}\nsvc: *b",
     {"properties": {"svc": {"properties": {"port": {"type": "integer"}}}}},
     ("expected type integer, found string", "$.svc.port", 1, 17)),
    ("alias-chain-100", alias_chain(100), leaf_schema(100),
     ("value 99999 is greater than maximum 1000", "$.z" + "[0]" * 99 + ".port", 1, 16)),
    ("alias-chain-101", alias_chain(101), {}, (TOO_LARGE, "$", 1, 1)),
    ("alias-fan-out", laughs(6), {"properties": {"port": {"maximum": 1000}}}, (TOO_LARGE, "$", 1, 1)),
    # Merge keys.
    ("merge-explicit-wins", "a: 1\n<<: {a: 2, b: 3}", {"const": {"a": 1, "b": 3}}, None),
    ("merge-first-source-wins", "<<: [{a: 1}, {a: 2}]", {"const": {"a": 1}}, None),
    ("merge-keeps-leftover", "<<: [{a: 1}, {b: 2}, s]", {"const": {"a": 1, "b": 2, "<<": ["s"]}}, None),
    ("merge-tagged-str-is-a-key", "!!str <<: {a: 1}", {"required": ["a"]}, ("missing required property 'a'", "$", 1, 1)),
    ("merge-tag-any-text", "!!merge m: {a: 1}", {"required": ["a"], "propertyNames": {"const": "a"}}, None),
    ("merge-int-and-str-keys", "1: a\n<<: {'1': b}", {"minProperties": 2}, None),
    ("merge-yes-keys-equal", "yes: a\n<<: {'yes': b}", {"maxProperties": 1}, None),
    # The keys of the dict a reader makes: 1, 1.0 and true are one key, a key
    # written twice holds its last value, what cannot merge is one "<<".
    ("merge-numbers-one-key", "1: a\n<<: {1.0: b, true: c}", {"maxProperties": 1}, None),
    ("merge-key-written-twice", "a: 1\na: x\n<<: {}", {"properties": {"a": {"type": "string"}}}, None),
    ("merge-source-key-written-twice", "<<: {a: 1, a: x}", {"properties": {"a": {"type": "string"}}}, None),
    ("merge-leftovers-one-key", "<<: 5\n<<: [6]", {"properties": {"<<": {"const": [5, 6]}}}, None),
    ("merge-in-sequence-items", "- <<: {a: x}", {"items": {"properties": {"a": {"type": "integer"}}}},
     ("expected type integer, found string", "$[0].a", 1, 11)),
    ("merge-value-through-alias", "b: &b {port: 99999}\nsvc:\n  <<: *b",
     {"properties": {"svc": {"properties": {"port": {"maximum": 1000}}}}},
     ("value 99999 is greater than maximum 1000", "$.svc.port", 1, 14)),
]


def outcome(text, schema, **kwargs):
    try:
        ostrel.loads(text, schema=schema, **kwargs)
    except OstrelSchemaError as error:
        message = str(error)
        prefix, suffix = "schema validation failed: ", f" at {error.schema_path} (line {error.line}, column {error.column})"
        assert message.startswith(prefix) and message.endswith(suffix), message
        assert not hasattr(error, "file") or error.file is None
        return (message[len(prefix):-len(suffix)], error.schema_path, error.line, error.column)
    return None


@pytest.mark.parametrize("text, schema, expected", [c[1:] for c in GOLDEN], ids=[c[0] for c in GOLDEN])
def test_golden(text, schema, expected):
    assert outcome(text, schema) == expected


def multiple_of_cases(count, seed):
    """Random (value, divisor) pairs for `multipleOf`: integers small and
    beyond 128 bits, floats of every scale, and values made as multiples of
    the divisor (exact for integers, rounded for floats)."""
    rng = random.Random(seed)

    def integer():
        return rng.choice([rng.randint(-1000, 1000), rng.randint(-(10**18), 10**18), rng.randint(-(10**60), 10**60)])

    def floating():
        return rng.choice([rng.uniform(-1000, 1000), rng.uniform(-1, 1) * 10.0 ** rng.randint(-30, 30),
                           rng.randint(-99, 99) / rng.choice([4, 8, 10, 100])])

    def divisor():
        return rng.choice([rng.randint(1, 1000), 10 ** rng.randint(0, 30), 3 ** rng.randint(40, 90),
                           rng.choice([0.1, 0.01, 0.25, 1.5, 1e-7, 1e20]), rng.uniform(0, 100),
                           10.0 ** rng.randint(-20, 20)])

    for _ in range(count):
        d = divisor()
        kind = rng.randrange(4)
        if kind == 0:
            v = integer()
        elif kind == 1:
            v = floating()
        elif isinstance(d, int):
            v = rng.randint(-(10**30), 10**30) * d
            if kind == 3:
                v = float(v)  # exact while the product fits in 53 bits
        else:
            v = rng.randint(-(10**6), 10**6) * d  # a float product: rounded
        if d > 0:
            yield v, d


def near_integer_quotient(v, d):
    """Whether v / d, computed exactly on the numbers both sides see, lies
    within rounding distance of an integer without being one: there
    jsonschema's float division, not the tolerance, decides its verdict."""
    if isinstance(v, int) and isinstance(d, int):
        return False  # exact on both sides
    v, d = float(v), float(d)
    quotient = Fraction(v) / Fraction(d)
    nearest = round(quotient)
    return quotient != nearest and abs(quotient - nearest) <= abs(quotient) * Fraction(1, 2**40)


def test_multiple_of_agrees_with_jsonschema():
    jsonschema = pytest.importorskip("jsonschema")
    verdicts = set()
    for v, d in multiple_of_cases(4000, seed=27):
        # Beyond the float range jsonschema cannot divide; left out.
        if abs(v) > 1e300 or (isinstance(d, float) and abs(v) / d > 1e300) or near_integer_quotient(v, d):
            continue
        expected = jsonschema.Draft7Validator({"multipleOf": d}).is_valid(v)
        try:
            ostrel.loads(repr(v), schema={"multipleOf": d})
            got = True
        except OstrelSchemaError:
            got = False
        assert got == expected, (v, d)
        verdicts.add((type(v), type(d), got))
    # Both verdicts for each pairing of integers and floats.
    assert len(verdicts) == 8


def schema_verdict(instance, schema):
    """Whether ostrel accepts the instance, written as JSON text (which is YAML)."""
    try:
        ostrel.loads(json.dumps(instance), schema=schema)
    except OstrelSchemaError:
        return False
    return True


def equality_verdicts(a, b):
    """`const`, `enum` and `uniqueItems` (short and hashed lists) on a against b."""
    filler = [f"filler {i}" for i in range(9)]  # past the pairwise comparison of short lists
    return [
        schema_verdict(a, {"const": b}),
        schema_verdict(a, {"enum": ["other", b]}),
        not schema_verdict([a, b], {"uniqueItems": True}),
        not schema_verdict([a, *filler, b], {"uniqueItems": True}),
    ]


EDGES = [m for n in (2**53, 2**63, 2**64, 10**20) for m in (n, -n)]


@pytest.mark.parametrize("n", EDGES)
def test_numbers_equal_by_exact_value_at_every_magnitude(n):
    # Each edge is a float exactly; its neighbours are not.
    for a, b, equal in [(n, float(n), True), (n, n, True), (n + 1, float(n), False), (n - 1, float(n), False),
                        ([n], [float(n)], True), ({"k": n + 1}, {"k": float(n)}, False)]:
        assert equality_verdicts(a, b) == [equal] * 4, (a, b)
        assert equality_verdicts(b, a) == [equal] * 4, (b, a)


def equality_values():
    """Numbers at and beside the edges of the integer and float ranges, other
    atoms, and the same inside sequences and mappings."""
    numbers = [v for m in EDGES for v in (m, m + 1, m - 1, float(m))]
    numbers += [0, 1, -1, 1.0, -0.0, 0.5, 2**1000, float(2**1000), 2**1000 + 1]
    atoms = numbers + [True, False, None, "1"]
    return atoms + [[v] for v in numbers[::3]] + [{"k": v} for v in numbers[1::3]]


def test_equality_agrees_with_jsonschema():
    jsonschema = pytest.importorskip("jsonschema")
    values = equality_values()
    verdicts = set()
    for a in values:
        for b in values:
            expected = jsonschema.Draft7Validator({"const": b}).is_valid(a)
            assert equality_verdicts(a, b) == [expected] * 4, (a, b)
            verdicts.add(expected)
    assert verdicts == {True, False}
    # Longer lists: items that only the hash buckets keep apart or together.
    rng = random.Random(31)
    for _ in range(300):
        items = rng.sample(values, rng.randint(9, 14))
        if rng.random() < 0.5:
            items.append(rng.choice(items))
        rng.shuffle(items)
        expected = jsonschema.Draft7Validator({"uniqueItems": True}).is_valid(items)
        assert schema_verdict(items, {"uniqueItems": True}) == expected, items


LIMITS = ("minimum", "maximum", "exclusiveMinimum", "exclusiveMaximum")


def number_text(v):
    """A number as YAML reads it back exactly."""
    if isinstance(v, float) and math.isinf(v):
        return ".inf" if v > 0 else "-.inf"
    return repr(v)


def limit_verdicts(text, limit):
    """Whether each of the four limits, set to `limit`, accepts the number written as `text`."""
    verdicts = []
    for keyword in LIMITS:
        try:
            ostrel.loads(text, schema={keyword: limit})
            verdicts.append(True)
        except OstrelSchemaError:
            verdicts.append(False)
    return verdicts


@pytest.mark.parametrize("n", EDGES)
def test_limits_compare_exact_values_at_every_magnitude(n):
    f = float(n)
    # Verdicts in the order of LIMITS: above, below and equal to the limit.
    above, below, equal = [True, False, True, False], [False, True, False, True], [True, True, False, False]
    for v, limit, expected in [(n + 1, f, above), (n - 1, f, below), (n + 1, n, above), (n - 1, n, below),
                               (n, f, equal), (f, n, equal), (f, n + 1, below), (f, n - 1, above),
                               (math.nextafter(f, math.inf), n, above), (math.nextafter(f, -math.inf), n, below)]:
        assert limit_verdicts(number_text(v), limit) == expected, (v, limit)


@pytest.mark.parametrize("text, limit, expected", [
    # Integers compare by value however they are written.
    ("0x10000000000000001", 2**64, [True, False, True, False]),
    ("0x10000000000000000", 2**64, [True, True, False, False]),
    ("+18446744073709551617", float(2**64), [True, False, True, False]),
    ("%YAML 1.1\n---\n-18_446_744_073_709_551_617", -(2**64), [False, True, False, True]),
    # Beyond the float range: below infinity, above every finite float.
    (str(10**400), math.inf, [False, True, False, True]),
    (str(10**400), 1.7976931348623157e308, [True, False, True, False]),
    (".inf", 10**400, [True, False, True, False]),
    ("-.inf", -(10**400), [False, True, False, True]),
    (".nan", 2**64 + 1, [True, True, True, True]),
])
def test_limits_compare_integers_as_written(text, limit, expected):
    assert limit_verdicts(text, limit) == expected


def limit_values():
    """The edges as integers and as floats, with their neighbours of either kind."""
    values = []
    for m in EDGES:
        f = float(m)
        values += [m, m - 1, m + 1, f, math.nextafter(f, -math.inf), math.nextafter(f, math.inf)]
    return values + [0, 1, -0.0, 0.5, -0.5, 10**400, -(10**400), math.inf, -math.inf]


def test_limits_agree_with_jsonschema():
    jsonschema = pytest.importorskip("jsonschema")
    values = limit_values()
    verdicts = set()
    for limit in values:
        validators = [jsonschema.Draft7Validator({keyword: limit}) for keyword in LIMITS]
        for v in values:
            expected = [validator.is_valid(v) for validator in validators]
            assert limit_verdicts(number_text(v), limit) == expected, (v, limit)
            verdicts.add((type(v), type(limit), tuple(expected)))
    # Above, below and equal, for each pairing of integers and floats.
    assert len(verdicts) == 12


def test_returns_what_it_validated():
    schema = {"properties": {"port": {"maximum": 100000}}}
    assert ostrel.loads("p: &x 80\nq: &x 99999\nport: *x", schema=schema)["port"] == 99999
    assert ostrel.loads("---\n---\nport: 80", schema={"type": "null"}) is None


def test_exception_attributes():
    with pytest.raises(OstrelSchemaError) as info:
        ostrel.loads("a:\n  - 1\n  - x", schema={"properties": {"a": {"items": {"type": "integer"}}}})
    error = info.value
    assert isinstance(error, ValueError)
    assert (error.schema_path, error.line, error.column, error.file) == ("$.a[1]", 3, 5, None)
    assert str(error) == "schema validation failed: expected type integer, found string at $.a[1] (line 3, column 5)"


DIRECTIVE_ROAD = [
    # A node of an included file is reported where it stands in that file.
    ("a: !include part.yaml\n", "a", "value 99999 is greater than maximum 999 at $.a.port (line 2, column 7)"),
    # A secret's number is never quoted: at the directive, inside a stored
    # mapping, and behind an included file whose root is the directive.
    ("x: 1\npin: !secret pin\n", "pin", "value <secret> is greater than maximum 999 at $.pin (line 2, column 14)"),
    ("db: !secret db\n", "db", "value <secret> is greater than maximum 999 at $.db.<secret> (line 2, column 12)"),
    ("h: !include hidden.yaml\n", "h", "value <secret> is greater than maximum 999 at $.h (line 1, column 9)"),
]


@pytest.mark.parametrize("text, key, message", DIRECTIVE_ROAD)
def test_the_directive_road_validates_the_expanded_document(tmp_path, text, key, message):
    conf = tmp_path.resolve()
    (conf / "part.yaml").write_text("# header\nport: 99999\n")
    (conf / "secrets.yaml").write_text("pin: 4712\ndb: {port: 4711}\n")
    (conf / "hidden.yaml").write_text("!secret pin\n")
    port = {"maximum": 999}
    schema = {"properties": {key: port if key in ("pin", "h") else {"properties": {"port": port}}}}
    option = OPT_ROUND_TRIP | ostrel.OPT_INCLUDES | ostrel.OPT_SECRETS
    with pytest.raises(OstrelSchemaError) as info:
        ostrel.loads(text, option=option, include_dir=str(conf), root_path=str(conf / "main.yaml"), schema=schema)
    assert str(info.value) == f"schema validation failed: {message}"
    assert info.value.file is None
    for number in ("4712", "4711"):
        assert number not in str(info.value)


# Keys read from a secret stay out of findings and their paths, as its
# numbers do; the document's own keys, the secret's name among them, stay.
SECRET_KEYS = [
    ("x: !secret pw\n", {"properties": {"x": {"additionalProperties": False}}},
     "additional property '<secret>' is not allowed", "$.x.<secret>"),
    ("x: !secret deep\n", {"properties": {"x": {"additionalProperties": {"items": {"type": "string"}}}}},
     "expected type string, found integer", "$.x.<secret>[1]"),
    ("x: !secret pw\n", {"properties": {"x": {"propertyNames": {"maxLength": 3}}}},
     "string is longer than maxLength 3", "$.x.<secret>"),
    ("x: {own: 1, <<: !secret pw}\n", {"properties": {"x": {"additionalProperties": {"type": "string"}}}},
     "expected type string, found integer", "$.x.own"),
    ("x: {<<: !secret pw}\n", {"properties": {"x": {"additionalProperties": {"type": "string"}}}},
     "expected type string, found integer", "$.x.<secret>"),
    ("hunter: !secret pw\n", {"properties": {"hunter": {"type": "string"}}},
     "expected type string, found object", "$.hunter"),
    # A schema that names the key must not tell that the secret holds it.
    ("x: !secret pw\n", {"properties": {"x": {"dependencies": {"hunter2": ["zz"]}}}},
     "property '<secret>' requires 'zz' to also be present", "$.x"),
    ("x: {<<: !secret pw}\n", {"properties": {"x": {"dependencies": {"hunter2": ["zz"]}}}},
     "property '<secret>' requires 'zz' to also be present", "$.x"),
]


@pytest.mark.parametrize("text, schema, message, path", SECRET_KEYS)
def test_keys_of_a_secret_are_not_named(tmp_path, text, schema, message, path):
    conf = tmp_path.resolve()
    (conf / "secrets.yaml").write_text("pw: {hunter2: 1}\ndeep: {hunter2: [a, 1]}\n")
    option = OPT_ROUND_TRIP | ostrel.OPT_SECRETS
    with pytest.raises(OstrelSchemaError) as info:
        ostrel.loads(text, option=option, include_dir=str(conf), root_path=str(conf / "main.yaml"), schema=schema)
    assert str(info.value).startswith(f"schema validation failed: {message} at {path} (line ")
    assert info.value.schema_path == path
    assert "hunter2" not in str(info.value)


def test_yaml_1_1_rules_on_the_plain_road():
    schema = {"properties": {"x": {"type": "boolean"}}}
    ostrel.loads("x: yes", schema=schema, option=OPT_YAML_1_1)
    ostrel.loads("x: yes", schema=schema, option=OPT_PYYAML_COMPAT)
    # A directive decides the rules against the options.
    with pytest.raises(OstrelSchemaError):
        ostrel.loads("%YAML 1.2\n---\nx: yes", schema=schema, option=OPT_YAML_1_1)


try:
    import yaml
except ImportError:  # PyYAML is only a peer for comparison
    yaml = None

# Scalars that YAML 1.1 and PyYAML's rules read apart, and some of the forms
# around them that they read alike.
PYYAML_SCALARS = (
    "y n Y N yes Off 1e3 1.0e3 1e+3 +.5e3 6.8523015e+5 685.230_15e+03 _1 1_000 190:20:30 190:20:30.15 -1:30"
    " 017 0o17 0x1F 0b101 0x_1f ~ null .NaN -.inf 2001-12-14 2001-12-14t21:59:43.10-05:00".split()
) + ["2001-12-14 21:59:43.10 -5"]
# Dates and times are the strings JSON writes them as.
JSON_TYPES = {bool: "boolean", int: "integer", float: "number", str: "string", type(None): "null"}
JSON_TYPES |= {datetime.date: "string", datetime.datetime: "string"}


@pytest.mark.parametrize("scalar", PYYAML_SCALARS)
def test_pyyaml_compat_validates_the_values_the_load_gives(scalar):
    # The schema sees the value as the caller gets it, on every road.
    text = f"x: {scalar}\n"
    loaded = ostrel.loads(text, option=OPT_PYYAML_COMPAT)["x"]
    if yaml is not None:
        expected = yaml.safe_load(text)["x"]
        assert type(loaded) is type(expected) and (loaded == expected or loaded != loaded)
    json_type = JSON_TYPES[type(loaded)]
    holds = {"properties": {"x": {"type": json_type}}}
    fails = {"properties": {"x": {"not": {"type": json_type}}}}
    for road in (0, OPT_ANNOTATED, OPT_ROUND_TRIP, OPT_INCLUDES):
        ostrel.loads(text, option=OPT_PYYAML_COMPAT | road, schema=holds)
        with pytest.raises(OstrelSchemaError):
            ostrel.loads(text, option=OPT_PYYAML_COMPAT | road, schema=fails)


def test_pyyaml_compat_against_a_version_directive(testing):
    # OPT_PYYAML_COMPAT reads "yes" as PyYAML does whatever the directive
    # says, and every road validates by the rules its load read with.
    text, schema = "%YAML 1.2\n---\nx: yes", {"properties": {"x": {"type": "boolean"}}}
    for road in (0, OPT_ANNOTATED, OPT_ROUND_TRIP):
        ostrel.loads(text, schema=schema, option=OPT_PYYAML_COMPAT | road)
    # The bridge takes the resolver mode: 0 YAML 1.2 core, 1 YAML 1.1, 2 PyYAML's.
    testing.validate(text, schema, 2)
    testing.validate(text, schema, 1)
    with pytest.raises(OstrelSchemaError):
        testing.validate(text, schema, 0)
    # It encodes no schema without a document.
    testing.validate("# nothing", object(), 0)


# --- Settling the schema ---------------------------------------------------------


class Resolver:
    def __init__(self, result=None, error=None):
        self.calls, self.result, self.error = [], result, error

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        if self.error:
            raise self.error
        return self.result


REFERENCED = "# yaml-language-server: $schema=./s.json\nport: 99999\n"
PORT = {"properties": {"port": {"maximum": 1000}}}


class Str(str):
    pass


def test_resolver_without_schema():
    resolver = Resolver()
    with pytest.raises(ValueError) as info:
        ostrel.loads("a: 1", schema_resolver=resolver)
    assert str(info.value) == 'schema_resolver requires schema="auto"'
    assert resolver.calls == []


def test_auto_without_resolver():
    with pytest.raises(ValueError) as info:
        ostrel.loads("a: 1", schema="auto")
    assert str(info.value) == 'schema="auto" requires a schema_resolver callable to resolve the in-file reference'


@pytest.mark.parametrize("text", ["port: 99999", "", "---\n# yaml-language-server: $schema=./s.json\nport: 99999"])
def test_auto_without_reference_never_calls_the_resolver(text):
    resolver = Resolver(PORT)
    ostrel.loads(text, schema="auto", schema_resolver=resolver)
    assert resolver.calls == []


@pytest.mark.parametrize("auto", ["auto", Str("auto")])
def test_auto_calls_the_resolver_once(auto):
    resolver = Resolver(PORT)
    with pytest.raises(OstrelSchemaError, match="value 99999 is greater than maximum 1000"):
        ostrel.loads(REFERENCED, schema=auto, schema_resolver=resolver)
    assert resolver.calls == [(("./s.json",), {})]
    assert type(resolver.calls[0][0][0]) is str


def test_resolver_returning_none_skips_validation():
    assert ostrel.loads(REFERENCED, schema="auto", schema_resolver=Resolver(None)) == {"port": 99999}


def test_resolver_error_passes_unchanged():
    error = KeyError("./s.json")
    with pytest.raises(KeyError) as info:
        ostrel.loads(REFERENCED, schema="auto", schema_resolver=Resolver(error=error))
    assert info.value is error


def test_resolver_runs_before_the_text_is_decoded():
    resolver = Resolver(PORT)
    with pytest.raises(TypeError, match="tags must be a dict"):
        ostrel.loads(REFERENCED, schema="auto", schema_resolver=resolver, tags=[])
    with pytest.raises(ostrel.OstrelParseError):
        ostrel.loads(REFERENCED + "[", schema="auto", schema_resolver=resolver)
    assert len(resolver.calls) == 2


@pytest.mark.parametrize("schema", ["AUTO", "auto ", " auto", "", "./s.json"])
def test_other_strings_accept_everything(schema):
    resolver = Resolver(False)
    assert ostrel.loads(REFERENCED, schema=schema, schema_resolver=resolver) == {"port": 99999}
    assert resolver.calls == []


def test_object_schema_ignores_the_resolver():
    resolver = Resolver(True)
    with pytest.raises(OstrelSchemaError):
        ostrel.loads(REFERENCED, schema=PORT, schema_resolver=resolver)
    assert resolver.calls == []


@pytest.mark.parametrize("text", ["", "# only a comment\n", "\n\n"])
def test_no_document_never_encodes_the_schema(text):
    assert ostrel.loads(text, schema=object()) is None
    assert ostrel.loads(text, schema="\ud800") is None


def test_schema_that_cannot_be_encoded():
    with pytest.raises(OstrelUnserializableError, match="type object is not YAML serializable"):
        ostrel.loads("a: 1", schema=object())
    # Not the keyword (it has no UTF-8 form): a schema the encoder refuses.
    with pytest.raises(OstrelEncodeError, match="unpaired surrogates"):
        ostrel.loads("a: 1", schema="\ud800", schema_resolver=print)


def test_schema_encoded_without_the_call_options():
    # Tuples and sets are sequences; no `default` reaches the schema.
    assert outcome("[1, 2]", {"items": ({"type": "integer"},), "additionalItems": False}) == (
        "array has more items than the 1 allowed", "$[1]", 1, 5)
    assert outcome("x", {"enum": frozenset({"x"})}) is None


# --- schema_ref --------------------------------------------------------------------

SCHEMA_REF = [
    ("#yaml-language-server:$schema=s.json", "s.json"),
    ("   #   yaml-language-server:   $schema=  s.json  ", "s.json"),
    ("# one\n# two\n\n# yaml-language-server: $schema=s.json\na: 1", "s.json"),
    ("key: value\n# yaml-language-server: $schema=s.json", None),
    ("# YAML-Language-Server: $schema=x.json\n# yaml-language-server: $schema=s.json", "s.json"),
    ("# yaml-language-server: $SCHEMA=x.json", None),
    ("# yaml-language-server: $schema=\n# yaml-language-server: $schema=t.json", "t.json"),
    ("# yaml-language-server: $schema=s.json\r\na: 1", "s.json"),
    ("# yaml-language-server: $schema=../schémas/app.json", "../schémas/app.json"),
    ("\u3000# yaml-language-server: $schema=s.json\u2003\n", "s.json"),
    ("# yaml-language-server: $schema=a b", "a b"),
    ("# first: $schema=x.json\n# yaml-language-server: $schema=s.json", "s.json"),
    ("", None),
    ("---\n# yaml-language-server: $schema=s.json", None),
    ("%YAML 1.2\n# yaml-language-server: $schema=s.json", None),
    # A byte-order mark is not white space: it hides the comment.
    ("\ufeff# yaml-language-server: $schema=s.json", None),
    (b"", None),
    (b"\xef\xbb\xbf# yaml-language-server: $schema=s.json", None),
    ("# yaml-language-server: $schema=s.json".encode("utf-16-le"), "s.json"),
    (bytearray(b"# yaml-language-server: $schema=s.json"), "s.json"),
]


@pytest.mark.parametrize("data, expected", SCHEMA_REF)
def test_schema_ref(data, expected):
    assert ostrel.schema_ref(data) == expected


def test_schema_ref_input_errors():
    with pytest.raises(TypeError):
        ostrel.schema_ref(5)
    with pytest.raises(OstrelDecodeError):
        ostrel.schema_ref(b"# yaml-language-server: $schema=\xff")


def test_schema_ref_reads_no_yaml():
    assert ostrel.schema_ref("# yaml-language-server: $schema=s.json\n[: bad") == "s.json"


# --- Hostile schemas and patterns, in a child process ---------------------------

HOSTILE = [
    # `dependencies` validates the same object again: the second time "#" is
    # entered on it is the cycle, before the object's keys are walked again.
    ("dependencies-loop", "a: 1", {"dependencies": {"a": {"$ref": "#"}}}, (REF_TOO_DEEP, "$", 1, 1)),
    ("dependencies-loop-over-many-keys", "".join(f"k{i}: {i}\n" for i in range(10_000)) + "a: 1\n",
     {"dependencies": {"a": {"$ref": "#"}}, "additionalProperties": {"type": "integer"}}, (REF_TOO_DEEP, "$", 1, 1)),
    # Twenty levels each naming the next twice: each target is walked once
    # per node, the rest of the roads find what it found.
    ("all-of-fan-out-without-cycle", "[1, 2, 3]",
     {"definitions": {**{f"d{i}": {"allOf": [{"$ref": f"#/definitions/d{i + 1}"}] * 2} for i in range(20)},
                      "d20": {"items": {"type": "integer"}}}, "$ref": "#/definitions/d0"}, None),
    ("all-of-fan-out", "[1, [2, [3, [4]]]]",
     {"definitions": {"f": {"allOf": [{"$ref": "#/definitions/f"}] * 10, "items": {"$ref": "#/definitions/f"}}},
      "$ref": "#/definitions/f"}, (REF_TOO_DEEP, "$[0]", 1, 2)),
    ("nested-quantifiers", "x: " + "a" * 100_000 + "!", {"properties": {"x": {"pattern": "^(a+)+$"}}},
     ("string does not match pattern /^(a+)+$/", "$.x", 1, 4)),
    ("back-reference", "x: " + "a" * 100_000, {"properties": {"x": {"pattern": "^(a*)*\\1$"}}},
     ("schema has an invalid regex pattern /^(a*)*\\1$/", "$.x", 1, 4)),
    ("look-ahead", "x: " + "a" * 100_000, {"patternProperties": {"^(?=(a+)+b)": True}},
     ("schema has an invalid regex pattern /^(?=(a+)+b)/", "$", 1, 1)),
    ("deep-document", "[" * 999 + "]" * 999,
     {"definitions": {"n": {"anyOf": [{"maxItems": 0}, {"items": {"$ref": "#/definitions/n"}}]}},
      "$ref": "#/definitions/n", "uniqueItems": True}, None),
]


REF_CHAIN = {f"d{i}": {"$ref": f"#/definitions/d{i + 1}"} for i in range(50)} | {"d50": {"type": "integer"}}

# The budget of $ref hops grows with the document: (id, YAML text, schema,
# expected first finding as (message, path) or None).
REF_BUDGET = [
    ("a-reference-per-item", "[" + ",".join(["1"] * 100_001) + "]",
     {"definitions": {"record": {"type": "integer"}}, "items": {"$ref": "#/definitions/record"}}, None),
    ("a-chain-of-50-per-item", "[" + ",".join(["1"] * 2_001) + "]",
     {"definitions": REF_CHAIN, "items": {"$ref": "#/definitions/d0"}}, None),
    ("a-chain-of-50-per-item-that-fails", "[" + ",".join(["1"] * 2_000) + ",x]",
     {"definitions": REF_CHAIN, "items": {"$ref": "#/definitions/d0"}},
     ("expected type integer, found string", "$[2000]")),
    ("one-reference-named-200000-times", "1",
     {"definitions": {"t": True}, "allOf": [{"$ref": "#/definitions/t"}] * 200_000},
     ("schema validation exceeded its $ref budget", "$")),
]


@pytest.mark.parametrize("text, schema, expected", [c[1:] for c in REF_BUDGET], ids=[c[0] for c in REF_BUDGET])
def test_ref_budget(text, schema, expected):
    if expected is None:
        ostrel.loads(text, schema=schema)
        return
    with pytest.raises(ostrel.OstrelSchemaError) as caught:
        ostrel.loads(text, schema=schema)
    message, path = expected
    assert (str(caught.value).split(" at $")[0], caught.value.schema_path) == (
        f"schema validation failed: {message}", path)


@pytest.mark.parametrize("text, schema, expected", [c[1:] for c in HOSTILE], ids=[c[0] for c in HOSTILE])
def test_hostile(run_python, text, schema, expected):
    # A small thread stack: every recursion must go through the stack guard.
    code = f"""
        import threading, ostrel
        threading.stack_size(128 * 1024)
        result = []
        def run():
            try:
                ostrel.loads({text!r}, schema={schema!r})
                result.append(None)
            except ostrel.OstrelSchemaError as e:
                result.append((str(e), e.schema_path, e.line, e.column))
        t = threading.Thread(target=run)
        t.start()
        t.join()
        print(repr(result[0]))
    """
    result = eval(run_python(textwrap.dedent(code), timeout=120))
    if expected is None:
        assert result is None
    else:
        message, path, line, column = expected
        assert result == (f"schema validation failed: {message} at {path} (line {line}, column {column})",
                          path, line, column)
