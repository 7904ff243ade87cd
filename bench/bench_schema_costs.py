"""Schema validation costs as the document grows: each case at n and 8n.

Every case validates a document that grows with n against a schema that grows
with it too (n property names, n definitions, ...) or that walks it in a way
that once cost more than its size (pairs of items, `$ref` hops). Beside each
case runs its control: the same text loaded with the empty schema `{}`, which
parses, composes and copies the document as the case does and validates
nothing. The two are interleaved round by round (interleave.py), the best
round counts.

Printed per case: ostrel's milliseconds at n and 8n and their ratio, the
control's, the ratio of what validation adds over the control ("added": 8
is linear; noisy where the case costs little more than its control), and
jsonschema's Draft7Validator on the loaded object (its time at 8n is cut
off after a time limit; "error" where it fails, as on the cyclic reference,
which it follows until Python's recursion limit).

Target: ostrel's t(8n)/t(n) within 1.5x of the control's, so that validation
grows no faster than reading the document.

    python bench/bench_schema_costs.py
    python bench/bench_schema_costs.py unique     # cases whose name contains a word
"""

import argparse
import json
import signal
import sys
import time

import ostrel
from interleave import best_times

try:
    from jsonschema import Draft7Validator
except ImportError:
    Draft7Validator = None

TARGET = 1.5
# Seconds jsonschema may take on one validation before it is cut off.
PEER_LIMIT = 20


def object_of(n):
    return {f"k{i}": i for i in range(n)}


def properties_required(n):
    names = list(object_of(n))
    return object_of(n), {"properties": {name: {"type": "integer"} for name in names}, "required": names}


def additional_false(n):
    return object_of(n), {"properties": {name: {} for name in object_of(n)}, "additionalProperties": False}


def dependencies(n):
    return object_of(n), {"dependencies": {name: ["k0"] for name in object_of(n)}}


def ref_into_definitions(n):
    names = list(object_of(n))
    return object_of(n), {"definitions": {name: {"type": "integer"} for name in names},
                          "properties": {name: {"$ref": f"#/definitions/{name}"} for name in names}}


def unique_mappings(n):
    return [{"a": i, "b": -i} for i in range(n)], {"uniqueItems": True}


def dependencies_cycle(n):
    # Fails: "#" comes back to the root on the same object.
    return object_of(n) | {"a": 1}, {"dependencies": {"a": {"$ref": "#"}}, "additionalProperties": {"type": "integer"}}


def ref_per_item(n):
    return list(range(n)), {"definitions": {"record": {"type": "integer"}},
                            "items": {"$ref": "#/definitions/record"}}


def chain_per_item(n):
    chain = {f"d{i}": {"$ref": f"#/definitions/d{i + 1}"} for i in range(50)} | {"d50": {"type": "integer"}}
    return list(range(n)), {"definitions": chain, "items": {"$ref": "#/definitions/d0"}}


def all_of_fan_out(n):
    levels = {f"d{i}": {"allOf": [{"$ref": f"#/definitions/d{i + 1}"}] * 2} for i in range(20)}
    return list(range(n)), {"definitions": levels | {"d20": {"items": {"type": "integer"}}},
                            "$ref": "#/definitions/d0"}


def limits_per_item(n):
    # Integers within 64 bits, beyond them, and floats, each against limits of
    # every kind: the exact comparison of big integers with floats builds texts.
    numbers = [(i, 2**64 + i, i + 0.5)[i % 3] for i in range(n)]
    limits = {"minimum": -(2**70), "maximum": 2.0**80, "exclusiveMinimum": -1e30, "exclusiveMaximum": 2**90}
    return numbers, {"items": limits}


# (name, n, build(n) -> (instance, schema)); 8n is the size the cost was seen at.
CASES = [
    ("properties+required", 2_000, properties_required),
    ("additionalProperties-false", 2_000, additional_false),
    ("dependencies", 2_000, dependencies),
    ("ref-into-definitions", 2_000, ref_into_definitions),
    ("uniqueItems-mappings", 2_500, unique_mappings),
    ("dependencies-ref-cycle", 1_250, dependencies_cycle),
    ("ref-per-item", 12_800, ref_per_item),
    ("50-hop-chain-per-item", 256, chain_per_item),
    ("allOf-fan-out-20-levels", 12_800, all_of_fan_out),
    ("limits-per-item", 12_800, limits_per_item),
]


def ostrel_validation(text, schema):
    def run():
        try:
            ostrel.loads(text, schema=schema)
        except ostrel.OstrelSchemaError:
            pass

    return run


class PeerTimeout(Exception):
    pass


def peer_time(instance, schema, rounds=3):
    """Best seconds of jsonschema's is_valid, None when it raises, inf past the limit."""
    if Draft7Validator is None:
        return None
    validator = Draft7Validator(schema)

    def on_alarm(signum, frame):
        raise PeerTimeout

    previous = signal.signal(signal.SIGALRM, on_alarm)
    best = float("inf")
    try:
        for _ in range(rounds):
            signal.alarm(PEER_LIMIT)
            start = time.perf_counter()
            validator.is_valid(instance)
            best = min(best, time.perf_counter() - start)
            signal.alarm(0)
            if best > 1:
                break
    except PeerTimeout:
        return float("inf")
    except Exception:  # RecursionError on a cyclic reference
        return None
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)
    return best


def shown(seconds, width=9):
    if seconds is None:
        return f"{'error':>{width}}"
    if seconds == float("inf"):
        return f"{'>' + str(PEER_LIMIT) + 's':>{width}}"
    return f"{seconds * 1e3:{width}.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("words", nargs="*", help="run only the cases whose name contains one of these")
    parser.add_argument("--min-time", type=float, default=0.2, help="seconds per peer and round (default 0.2)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds (default 5)")
    args = parser.parse_args()

    print(f"Python {sys.version.split()[0]}; milliseconds per validation (best round); ratio = t(8n) / t(n)")
    print(f"{'case':<27} {'n':>6} {'ostrel n':>9} {'8n':>9} {'ratio':>6} {'control n':>9} {'8n':>9} {'ratio':>6}"
          f" {'added':>6} {'js n':>9} {'js 8n':>9} {'vs control':>10}")
    missed = []
    for name, n, build in CASES:
        if args.words and not any(word in name for word in args.words):
            continue
        sizes = {"n": build(n), "8n": build(8 * n)}
        texts = {size: json.dumps(instance) for size, (instance, _) in sizes.items()}
        works = {}
        for size, (_, schema) in sizes.items():
            works[f"case {size}"] = ostrel_validation(texts[size], schema)
            works[f"control {size}"] = ostrel_validation(texts[size], {})
        best = best_times(works, min_time=args.min_time, rounds=args.rounds)
        peers = {size: peer_time(instance, schema) for size, (instance, schema) in sizes.items()}
        case_ratio = best["case 8n"] / best["case n"]
        control_ratio = best["control 8n"] / best["control n"]
        against = case_ratio / control_ratio
        added_n, added_8n = best["case n"] - best["control n"], best["case 8n"] - best["control 8n"]
        added = f"{added_8n / added_n:6.1f}" if added_n > 0 and added_8n > 0 else f"{'-':>6}"
        if against > TARGET:
            missed.append(name)
        print(f"{name:<27} {n:>6} {shown(best['case n'])} {shown(best['case 8n'])} {case_ratio:6.2f}"
              f" {shown(best['control n'])} {shown(best['control 8n'])} {control_ratio:6.2f} {added}"
              f" {shown(peers['n'])} {shown(peers['8n'])} {against:9.2f}x", flush=True)
    print(f"target: ostrel's ratio within {TARGET}x of its control's on every case"
          + (f"; missed: {', '.join(missed)}" if missed else "; met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
