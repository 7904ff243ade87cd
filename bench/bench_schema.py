"""Schema validation: ostrel against jsonschema, fastjsonschema and jsonschema-rs.

Each document of compose-files.yaml and k8s-examples.yaml (../shared/bench-data)
is re-emitted alone with dumps and checked against bench/schemas/compose.json or
bench/schemas/k8s.json; every document must validate with every validator.
Timed, in the same run, over the whole corpus (best of several runs):
  - ostrel: loads(text, schema=S) minus loads(text), per document: what
    validation adds to a load (encoding the schema, composing the text again,
    the validation copy and the check itself);
  - jsonschema: Draft7Validator(S).validate(obj), the validator built once;
  - fastjsonschema: the function fastjsonschema.compile(S) made once;
  - jsonschema-rs: jsonschema_rs.Draft7Validator(S).validate(obj), built once.
The peers validate the loaded objects, so their figures hold no parsing.
Printed: microseconds per document for each, and ostrel's speed-up over
Draft7Validator (target: at least 10x on both corpora).

    python bench/bench_schema.py
"""

import json
import sys

import ostrel
from interleave import best_time
from prologue import CORPUS, ROOT, arguments, banner, corpus_path

CASES = [("compose-files.yaml", "compose.json"), ("k8s-examples.yaml", "k8s.json")]


def peers(schema):
    """name -> a function validating one object (raising when it is invalid)."""
    found = {}
    try:
        from jsonschema import Draft7Validator

        found["jsonschema"] = Draft7Validator(schema).validate
    except ImportError:
        pass
    try:
        import fastjsonschema

        found["fastjsonschema"] = fastjsonschema.compile(schema)
    except ImportError:
        pass
    try:
        import jsonschema_rs

        found["jsonschema-rs"] = jsonschema_rs.Draft7Validator(schema).validate
    except ImportError:
        pass
    return found


def main():
    args = arguments(__doc__, min_time=1.0, per="corpus and validator").parse_args()
    corpus_path()

    banner("microseconds per document (best run)")
    print(f"{'corpus':<20} {'docs':>5} {'ostrel':>8} {'jsonschema':>11} {'fastjsonschema':>15} {'jsonschema-rs':>14}"
          f" {'vs jsonschema':>14}")
    status = 0
    for corpus, schema_file in CASES:
        schema = json.loads((ROOT / "bench" / "schemas" / schema_file).read_text(encoding="utf-8"))
        texts = [ostrel.dumps(document) for document in ostrel.loads_all((CORPUS / corpus).read_bytes())]
        objects = [ostrel.loads(text) for text in texts]
        validators = peers(schema)

        # Every document must pass every validator.
        for index, (text, obj) in enumerate(zip(texts, objects)):
            try:
                ostrel.loads(text, schema=schema)
            except ostrel.OstrelSchemaError as error:
                print(f"  ostrel rejects document {index} of {corpus}: {error}", file=sys.stderr)
                status = 1
            for name, validate in validators.items():
                try:
                    validate(obj)
                except Exception as error:  # each library has its own error class
                    print(f"  {name} rejects document {index} of {corpus}: {error}", file=sys.stderr)
                    status = 1

        def with_schema():
            for text in texts:
                ostrel.loads(text, schema=schema)

        def without_schema():
            for text in texts:
                ostrel.loads(text)

        per_doc = 1e6 / len(texts)
        ostrel_cost = (best_time(with_schema, args.min_time) - best_time(without_schema, args.min_time)) * per_doc
        figures = {}
        for name, validate in validators.items():

            def run(validate=validate):
                for obj in objects:
                    validate(obj)

            figures[name] = best_time(run, args.min_time) * per_doc

        def shown(name, width):
            value = figures.get(name)
            return f"{value:{width}.1f}" if value is not None else f"{'-':>{width}}"

        reference = figures.get("jsonschema")
        speedup = f"{reference / ostrel_cost:13.1f}x" if reference and ostrel_cost > 0 else f"{'-':>14}"
        print(f"{corpus:<20} {len(texts):5d} {ostrel_cost:8.1f} {shown('jsonschema', 11)}"
              f" {shown('fastjsonschema', 15)} {shown('jsonschema-rs', 14)} {speedup}", flush=True)
    print("target: ostrel at least 10x faster than jsonschema's Draft7Validator on both corpora")
    return status


if __name__ == "__main__":
    sys.exit(main())
