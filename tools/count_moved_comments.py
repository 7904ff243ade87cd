"""Count the comments that two everyday edits lose, move to another key or rewrite.

Over the YAML files of this machine (``find / -name '*.y*ml'``, leaving out
/proc, /sys, /tmp and /work, and /farm and /var/cache/ostrel-ci, which hold
copies of the shared test data and of this project's trees) that load with OPT_ROUND_TRIP and whose first
document is a block mapping, two edits are made, each on a fresh load:

- "add": a new key is assigned at the end of the mapping;
- "delete": the last top-level key is deleted.

Each comment of the loaded text gets an owner, read from the text alone (not
from how the library attached it): the top-level entry it stands in, the
entry it heads, the text before the first entry or the text after the last
one. A comment of the edited text that is missing, or that now reads as
another owner's, counts; for "delete", comments owned by the deleted entry
do not.

For "add" a third count: the comments of the loaded text whose bytes from
the "#" to the end of the line (trailing white space removed) are not found
among those of the edited text, wherever they stand (so "#cloud-config"
written back as "# cloud-config" counts; a comment line written at another
indentation does not); and the same with the indentation of comment lines
taken in.

Ownership, by lines of the first document (later documents count as one
owner each):
- a comment after content on its line belongs to the entry holding the line;
- a comment line indented right of the top-level keys belongs to the entry
  above it;
- a comment line before the first key belongs to the text before it (the
  file's header);
- a later comment line at the keys' column heads what follows: the next
  key's entry, or the entry above when the next content is not a key (an
  item of an indentless sequence), or the end of the document.

Usage (from the worktree, with the extension built):

    PYTHONPATH=python:build/dev python tools/count_moved_comments.py [--files LIST] [--show N]

``--files`` reads the paths from a file (one a line) instead of searching;
``--show`` prints that many examples of each edit.
"""

from __future__ import annotations

import argparse
import collections
import os
import re
import sys

import ostrel

# /var/cache/ostrel-ci holds the chroot of `make test-i386`, whose own /work
# and /tmp are copies of those left out here.
SKIPPED_ROOTS = ("/proc", "/sys", "/tmp", "/work", "/farm", "/var/cache/ostrel-ci")
NEW_KEY = "added_by_measure"
MARKER = re.compile(r"^(---|\.\.\.)(\s|$)")
BLOCK_HEADER = re.compile(r"(^|[\s:])[|>][0-9+-]*\s*(#.*)?$")


def yaml_files():
    for top, dirs, files in os.walk("/", followlinks=False):
        dirs[:] = [d for d in dirs if os.path.join(top, d) not in SKIPPED_ROOTS]
        for name in files:
            if re.fullmatch(r".*\.y.*ml", name):
                path = os.path.join(top, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    yield path


def split_comment(line: str):
    """(content, comment text or None) of one line, quotes followed on it."""
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote == '"':
            if c == "\\":
                i += 1
            elif c == '"':
                quote = None
        elif quote == "'":
            if c == "'":
                quote = None
        elif c in "\"'" and (i == 0 or line[i - 1] in " \t[{,:-"):
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i], line[i + 1 :].rstrip()
        i += 1
    return line, None


def indent_of(line: str) -> int:
    return len(line) - len(line.lstrip(" "))


def block_scalar_parent(content: str) -> int:
    """The column that a block scalar started on this line is indented past."""
    column = indent_of(content)
    rest = content.strip()
    dashes = 0
    while rest.startswith("- ") or rest == "-":
        dashes += 1
        rest = rest[1:].lstrip(" ")
    column += 2 * dashes
    has_key = re.match(r"^[^#]*?:\s", rest) is not None
    return column if has_key or dashes == 0 else column - 2


def classify_lines(lines):
    """Each line as ("comment", col, text), ("content", col, inline text or None),
    ("scalar", 0, None) inside a block scalar, or ("blank", 0, None); a comment's
    text is what follows its "#", trailing white space removed."""
    kinds = []
    block_parent = None
    for line in lines:
        stripped = line.strip()
        if block_parent is not None:
            if not stripped or indent_of(line) > block_parent:
                kinds.append(("scalar", 0, None))
                continue
            block_parent = None
        if not stripped:
            kinds.append(("blank", 0, None))
            continue
        content, comment = split_comment(line)
        if not content.strip():
            kinds.append(("comment", indent_of(line), comment))
            continue
        kinds.append(("content", indent_of(line), comment))
        if BLOCK_HEADER.search(content.rstrip()):
            block_parent = block_scalar_parent(content)
    return kinds


def comment_bytes(text: str, indented: bool = False) -> collections.Counter:
    """Counter of the comments of `text` as written: what follows each "#",
    or with `indented` for a comment line the whole line (its indentation,
    the "#" and the rest)."""
    found = collections.Counter()
    for kind, column, comment in classify_lines(text.splitlines()):
        if comment is None:
            continue
        found[" " * column + "#" + comment if indented and kind == "comment" else comment] += 1
    return found


def comments_by_owner(text: str) -> collections.Counter:
    """Counter of (owner, comment text) over the comments of `text`."""
    lines = text.splitlines()
    # The first document's lines, until a second marker or a "...".
    doc_end = len(lines)
    seen_content = False
    for n, line in enumerate(lines):
        if MARKER.match(line):
            if line.startswith("...") or seen_content:
                doc_end = n
                break
            continue
        if line.strip() and not line.lstrip().startswith("#") and not line.startswith("%"):
            seen_content = True

    kinds = classify_lines(lines)

    key_column = None
    for n in range(doc_end):
        kind, col, _ = kinds[n]
        if kind == "content" and not MARKER.match(lines[n]) and not lines[n].startswith("%"):
            key_column = col
            break
    key_lines = {}
    for n in range(doc_end):
        kind, col, _ = kinds[n]
        if kind != "content" or col != key_column or MARKER.match(lines[n]):
            continue
        head = lines[n].lstrip()
        if head[:1] in ("-", ":", "%") or head.startswith("? "):
            continue
        key_lines[n] = split_comment(head)[0].split(":", 1)[0].strip()

    def entry_above(n):
        above = [k for k in key_lines if k <= n]
        return "entry " + key_lines[max(above)] if above else "before the first key"

    owners = collections.Counter()
    for n, (kind, col, comment) in enumerate(kinds):
        if comment is None or kind not in ("comment", "content"):
            continue
        comment = comment.strip()
        if n >= doc_end:
            later = sum(1 for m in range(doc_end, n + 1) if MARKER.match(lines[m]))
            owners[(f"document {later + 1}", comment)] += 1
            continue
        if kind == "content" or (key_column is not None and col > key_column) or not key_lines or n < min(key_lines):
            owner = entry_above(n)
        else:
            following = next((m for m in range(n + 1, doc_end) if kinds[m][0] in ("content", "scalar")), None)
            if following is None:
                owner = "after the last entry"
            elif following in key_lines:
                owner = "entry " + key_lines[following]
            else:
                owner = entry_above(n)
        owners[(owner, comment)] += 1
    return owners


def count_missing(before: collections.Counter, after: collections.Counter, dropped_owner=None):
    missing = []
    for (owner, comment), count in before.items():
        if owner == dropped_owner:
            continue
        short = count - after.get((owner, comment), 0)
        if short > 0:
            missing.append((owner, comment, short))
    return missing


def measure(paths, show):
    totals = collections.Counter()
    examples = collections.defaultdict(list)
    for path in paths:
        try:
            with open(path, "rb") as handle:
                data = handle.read()
            text = data.decode("utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        try:
            doc = ostrel.loads(data, option=ostrel.OPT_ROUND_TRIP)
            if doc.node.style != "block" or not isinstance(doc.node.value, dict):
                continue
            keys = list(doc.keys())
        except Exception:
            continue
        if not keys or NEW_KEY in keys:
            continue
        totals["files"] += 1
        owners = comments_by_owner(text)
        totals["comments"] += sum(owners.values())
        last_key = keys[-1]
        edits = {
            "add": (lambda d: d.__setitem__(NEW_KEY, 1), None),
            "delete": (lambda d: d.__delitem__(last_key), f"entry {last_key}"),
        }
        for name, (edit, dropped_owner) in edits.items():
            doc = ostrel.loads(data, option=ostrel.OPT_ROUND_TRIP)
            try:
                edit(doc)
                written = doc.to_yaml().decode("utf-8")
            except Exception as error:
                totals[f"{name}: edit failed"] += 1
                examples[name].append((path, f"edit failed: {error!r}"))
                continue
            kept = sum(c for (owner, _), c in owners.items() if owner != dropped_owner)
            totals[f"{name}: comments to keep"] += kept
            missing = count_missing(owners, comments_by_owner(written), dropped_owner)
            count = sum(short for _, _, short in missing)
            totals[f"{name}: lost or moved"] += count
            if count:
                totals[f"{name}: files"] += 1
                examples[name].append((path, missing))
            if name == "add":
                source_bytes = comment_bytes(text)
                rewritten = source_bytes - comment_bytes(written)
                totals["add: comments as written"] += sum(source_bytes.values())
                totals["add: not byte for byte"] += sum(rewritten.values())
                if rewritten:
                    totals["add: files not byte for byte"] += 1
                    examples["bytes"].append((path, sorted(rewritten.items())[:5]))
                moved = comment_bytes(text, True) - comment_bytes(written, True)
                totals["add: not at their column"] += sum(moved.values())
    print(f"files: {totals['files']} (block mapping roots), comments: {totals['comments']}")
    for name in ("add", "delete"):
        print(
            f"{name}: {totals[f'{name}: lost or moved']} of {totals[f'{name}: comments to keep']} comments lost "
            f"or moved to another key, in {totals[f'{name}: files']} files"
            f" (edits that failed: {totals[f'{name}: edit failed']})"
        )
        for path, missing in examples[name][:show]:
            print(f"  {path}: {missing}")
    print(
        f"add: {totals['add: not byte for byte']} of {totals['add: comments as written']} comments not found byte "
        f"for byte (from the \"#\" on) in the edited text, in {totals['add: files not byte for byte']} files"
    )
    print(
        f"add: {totals['add: not at their column']} of {totals['add: comments as written']} comments not found byte "
        f"for byte with the indentation of comment lines"
    )
    for path, rewritten in examples["bytes"][:show]:
        print(f"  {path}: {rewritten}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--files", help="a file listing the YAML files, one a line")
    parser.add_argument("--show", type=int, default=0, help="examples to print per edit")
    args = parser.parse_args()
    if args.files:
        with open(args.files, encoding="utf-8") as handle:
            paths = [line.rstrip("\n") for line in handle if line.strip()]
    else:
        paths = sorted(yaml_files())
    measure(paths, args.show)
    return 0


if __name__ == "__main__":
    sys.exit(main())
