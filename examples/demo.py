"""A tour of what the ostrel module offers, ending with the load of a real file."""

import collections
import copy
import pickle
import time
from pathlib import Path

import _ostrel
import ostrel


def section(title):
    print(f"\n== {title}")


def main():
    functions = [name for name in _ostrel.__all__ if callable(getattr(ostrel, name)) and name.islower()]
    flags = [name for name in _ostrel.__all__ if name.startswith("OPT_")]
    classes = [name for name in _ostrel.__all__ if name.startswith("Ostrel")]

    section("functions")
    for name in functions:
        function = getattr(ostrel, name)
        print(f"  {name}{function.__text_signature__}")

    section(f"{len(flags)} option flags")
    for name in flags:
        print(f"  {name:28} = {getattr(ostrel, name)}")

    section("classes")
    for name in classes:
        print(f"  {name} ({getattr(ostrel, name).__module__})")

    section("a tagged value")
    tag = ostrel.OstrelTag("!vault", {"path": "secret/db"})
    print(f"  {tag!r}: tag={tag.tag!r} value={tag.value!r}")
    print(f"  survives pickle: {pickle.loads(pickle.dumps(tag)).value == tag.value}")

    section("an annotated mapping")
    mapping = ostrel.OstrelAnnotatedDict(host="db.local", port=5432)
    mapping.__setstate__((3, 1, "config/db.yaml", 5, 1, "!include", "db.yaml", 24, 61))
    deep = copy.deepcopy(mapping)
    print(f"  {dict(deep)} from {deep.__file__} line {deep.__line__}, column {deep.__column__}")
    print(f"  produced by an include: {deep.is_include} (target {deep.__source_target__!r})")

    load_real_file()


# The benchmark corpus sits beside the repository; a small sample ships here
# for checkouts without it.
CORPUS_FILE = Path(__file__).resolve().parents[1].parent / "shared" / "bench-data" / "k8s-examples.yaml"
SAMPLE_FILE = Path(__file__).resolve().parent / "sample.yaml"


def load_real_file():
    path = CORPUS_FILE if CORPUS_FILE.is_file() else SAMPLE_FILE
    data = path.read_bytes()
    section(f"loading {path.name}")
    start = time.perf_counter()
    documents = ostrel.loads_all(data)
    elapsed = time.perf_counter() - start
    print(f"  {len(data) / 1024:.0f} KB, {len(documents)} documents in {elapsed * 1000:.1f} ms "
          f"({len(data) / elapsed / 1e6:.0f} MB/s)")

    manifests = [doc for doc in documents if isinstance(doc, dict)]
    kinds = collections.Counter(str(doc.get("kind", "?")) for doc in manifests)
    print("  kinds:", ", ".join(f"{kind} {count}" for kind, count in kinds.most_common(6)))
    images = collections.Counter(image.split(":")[0] for doc in manifests for image in container_images(doc))
    print("  most used images:", ", ".join(f"{image} {count}" for image, count in images.most_common(4)))
    first = manifests[0] if manifests else None
    if first:
        name = first.get("metadata", {}).get("name")
        print(f"  first: {first.get('kind')} {name!r} with keys {list(first)}")
    print("  one document as the loads of its own text:", ostrel.loads("answer: 42\nitems: [1, 2.5, true, null]"))
    show_positions(data, path)
    dump_back(documents)


def show_positions(data, path):
    """Where the values of the first document came from: an annotated load."""
    section("positions (OPT_ANNOTATED)")
    first = ostrel.loads(data, option=ostrel.OPT_ANNOTATED | ostrel.OPT_ANNOTATE_NUMBERS, root_path=str(path))
    if not isinstance(first, dict):
        print(f"  {first!r} at line {first.__line__}")
        return
    for key, value in list(first.items())[:4]:
        print(f"  {key!r} at {Path(key.__file__).name}:{key.__line__}:{key.__column__}, "
              f"{type(value).__name__} from line {value.__line__}, column {value.__column__} "
              f"to line {value.__end_line__}, column {value.__end_column__} (bytes {value.__offset__}-{value.__end_offset__})")


def dump_back(documents):
    """Writes what was loaded as YAML and as JSON, and checks it reads back the same."""
    section("dumping it back")
    start = time.perf_counter()
    texts = [ostrel.dumps(doc) for doc in documents]
    elapsed = time.perf_counter() - start
    size = sum(len(text) for text in texts)
    same = all(ostrel.loads(text) == doc for text, doc in zip(texts, documents))
    print(f"  YAML: {size / 1024:.0f} KB in {elapsed * 1000:.1f} ms, reads back equal: {same}")
    json_size = sum(len(ostrel.to_json(doc)) for doc in documents)
    print(f"  JSON: {json_size / 1024:.0f} KB")
    if texts:
        print("  the first document, written back:")
        for line in texts[0].decode().splitlines()[:8]:
            print("    " + line)


def container_images(node):
    """Every `image` value under `containers` lists, wherever they sit."""
    stack = [node]
    while stack:
        node = stack.pop()
        if isinstance(node, dict):
            for key, value in node.items():
                if key in ("containers", "initContainers") and isinstance(value, list):
                    yield from (c["image"] for c in value if isinstance(c, dict) and isinstance(c.get("image"), str))
                else:
                    stack.append(value)
        elif isinstance(node, list):
            stack.extend(node)


if __name__ == "__main__":
    main()
