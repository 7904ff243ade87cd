"""Editing round-trip documents: item assignment and deletion on documents
and views, the cursor's setters, make_alias and detach. Every edit's output
must load again (plain and round-trip); every refused edit must leave the
document's bytes as they were."""

import sys
import threading
from pathlib import Path

import pytest

import ostrel
from tree_equality import same_tree

RT = ostrel.OPT_ROUND_TRIP
SHARED = Path(__file__).resolve().parents[2].parent / "shared"


def rt(text):
    return ostrel.loads(text, option=RT)


def at(doc, path):
    node = doc.node
    for step in path:
        node = node[step]
    return node


def reloads(out):
    """The bytes load on both roads; the plain values."""
    ostrel.loads(out, option=RT)
    return ostrel.loads_all(out)


def reemitted(out):
    """`out` loaded again and written anew from its trees (a no-op edit)."""
    doc = rt(out)
    doc.node.comment_after = doc.node.comment_after
    return doc.to_yaml()


def raises(error, call):
    with pytest.raises(type(error)) as info:
        call()
    assert info.value.args == error.args
    return info.value


def assign(key, value):
    return lambda d: d.__setitem__(key, value)


def delete(key):
    return lambda d: d.__delitem__(key)


def view_assign(key, index, value):
    return lambda d: d[key].__setitem__(index, value)


def view_delete(key, index):
    return lambda d: d[key].__delitem__(index)


def set_attr(path, name, value):
    return lambda d: setattr(at(d, path), name, value)


def make_alias(path, name):
    return lambda d: at(d, path).make_alias(name)


def detach(path):
    return lambda d: at(d, path).detach()


# ---- What each edit writes. ----


EDITS = [
    # A replaced value keeps its comment, spacing, anchor and tag.
    ("a: 1  # note\n", assign("a", 2), b"a: 2  # note\n"),
    ("a: &x !!int 1\n", assign("a", 2), b"a: !!int &x 2\n"),
    # New entries go last; None is the document's null.
    ("a: 1\nb: 2\n", assign("new", [1, 2]), b"a: 1\nb: 2\nnew:\n- 1\n- 2\n"),
    ("a: 1\n", assign("a", None), b"a:\n"),
    # Every pair of a duplicate key goes; assignment takes the last.
    ("a: 1\nb: 2\na: 3\n", delete("a"), b"b: 2\n"),
    ("a: 1\nb: 2\na: 3\n", assign("a", 9), b"a: 1\nb: 2\na: 9\n"),
    ("s: [1, 2, 3]\n", view_delete("s", 0), b"s: [2, 3]\n"),
    ("s:\n- 1\n- 2\n- 3\n", view_assign("s", 1, {"k": "v"}), b"s:\n- 1\n- k: v\n- 3\n"),
    ("a: 1  # old\n", set_attr(["a"], "comment", "x"), b"a: 1 # x\n"),
    ("a: 1  # old\n", set_attr(["a"], "comment", None), b"a: 1\n"),
    # Lines above the first entry belong to the mapping, above others to the key.
    ("a: 1\nb: 2\n", set_attr(["a"], "comment_before", "one\ntwo"), b"# one\n# two\na: 1\nb: 2\n"),
    ("a: 1\nb: 2\n", set_attr(["b"], "comment_before", ""), b"a: 1\n#\nb: 2\n"),
    ("a: 1\nb: 2\n", set_attr(["b"], "comment_before", "r1\rr2\r\nr3"), b"a: 1\n# r1\n# r2\n# r3\nb: 2\n"),
    ("m:\n  a: 1\n", set_attr(["m"], "comment_after", "end"), b"m:\n  a: 1\n  # end\n"),
    ("a: 1\n", set_attr([], "comment_after", "end"), b"a: 1\n# end\n"),
    ("a: 1\nb: 2\n", set_attr(["a"], "anchor", "base"), b"a: &base 1\nb: 2\n"),
    ("a: &x 1\nb: 2\n", make_alias(["b"], "x"), b"a: &x 1\nb: *x\n"),
    # make_alias drops the node's own anchor and tag ("!!str *x" does not load).
    ("a: &x 1\nb: &y !!str 2\n", make_alias(["b"], "x"), b"a: &x 1\nb: *x\n"),
    ("a: &x {k: 1}\nb: *x\n", detach(["b"]), b"a: &x {k: 1}\nb: {k: 1}\n"),
    # A detached block scalar is written at its new depth.
    ("a: &x |\n  line\nb:\n  c: *x\n", detach(["b", "c"]), b"a: &x |\n  line\nb:\n  c: |\n    line\n"),
    ("a: &x !t 1  # c\n", lambda d: setattr(d.node["a"], "value", [1, 2]), b"a: !t &x  # c\n- 1\n- 2\n"),
    # The root keeps its directives, marker and tag.
    ("%YAML 1.2\n---\n# head\na: 1\n", set_attr([], "value", {"b": 2}), b"%YAML 1.2\n---\n# head\nb: 2\n"),
    (
        "%TAG !e! tag:example.com,2000:\n--- !e!m\na: 1\n",
        set_attr([], "value", {"b": 2}),
        b"%TAG !e! tag:example.com,2000:\n---\n!e!m\nb: 2\n",
    ),
    # Streams: whole documents by index.
    ("a: 1\n---\nb: 2\n---\nc: 3\n", assign(1, {"k": 1}), b"a: 1\n---\nk: 1\n---\nc: 3\n"),
    ("a: 1\n---\nb: 2\n---\nc: 3\n", delete(0), b"---\nb: 2\n---\nc: 3\n"),
    # Deleting one of two definitions of a name leaves the other.
    ("a: &x 1\nb: &x 2\nc: *x\n", delete("a"), b"b: &x 2\nc: *x\n"),
    # A name defined twice: a definition goes once no alias is bound to it,
    # and a replaced value keeps the anchor its aliases are bound to.
    (
        "x: &a 1\ny: *a\nz: &a 2\nw: *a\n",
        lambda d: (d.__delitem__("y"), setattr(d.node["x"], "anchor", "b")),
        b"x: &b 1\nz: &a 2\nw: *a\n",
    ),
    ("x: &a 1\ny: *a\nz: &a 2\nw: *a\n", assign("z", 5), b"x: &a 1\ny: *a\nz: &a 5\nw: *a\n"),
    ("x: &a 1\nm: {k: &a 2}\nw: *a\n", view_assign("m", "k", 5), b"x: &a 1\nm: {k: &a 5}\nw: *a\n"),
    # Whole documents take their own aliases along.
    ("a: &x 1\nb: *x\n---\nc: &x 2\nd: *x\n", delete(0), b"---\nc: &x 2\nd: *x\n"),
    ("a: &x 1\nb: *x\n---\nc: &x 2\nd: *x\n", assign(1, 3), b"a: &x 1\nb: *x\n---\n3\n"),
]


COMMENT_MOVES = {"a: &x !t 1  # c\n"}


@pytest.mark.parametrize("text, edit, expected", EDITS)
def test_edit_writes(text, edit, expected):
    doc = rt(text)
    edit(doc)
    out = doc.to_yaml()
    assert out == expected
    values = reloads(out)
    assert values == ([doc.to_dict()] if len(values) == 1 else doc.to_dict())
    # Written again after loading, the bytes stay; an inline comment of a
    # block collection value reads back as a line above its first entry,
    # and stays there.
    again = reemitted(out)
    if text not in COMMENT_MOVES:
        assert again == out
    assert reemitted(again) == again
    assert ostrel.loads_all(again) == values


def test_edits_read_back_through_the_handles():
    doc = rt("a: &x 1\nb: 2\nm: {k: v}\n")
    doc.node["b"].make_alias("x")
    assert doc["b"] == 1
    doc["m"]["k"] = "w"
    doc["m"]["n"] = [1]
    assert doc.to_dict() == {"a": 1, "b": 1, "m": {"k": "w", "n": [1]}}
    # An alias follows its anchor's new value: the anchor is kept.
    doc["a"] = 5
    assert doc["b"] == 5
    # A detached copy is independent both ways.
    doc = rt("a: &x {k: 1}\nb: *x\n")
    cursor = doc.node["b"].detach()
    assert cursor.value == {"k": 1} and cursor.anchor is None
    doc["b"]["k"] = 2
    assert doc["a"]["k"] == 1
    doc["a"]["k"] = 3
    assert doc.to_dict() == {"a": {"k": 3}, "b": {"k": 2}}


def test_sequence_deletion_moves_later_items():
    doc = rt("s: [a, b, c]\n")
    later = doc.node["s"][2]
    del doc["s"][0]
    assert doc["s"].to_dict() == ["b", "c"]
    assert doc.node["s"][0].value == "b"
    with pytest.raises(KeyError):
        later.value  # position 2 is gone


# ---- Refused edits: the errors, and nothing changes. ----


REFUSED = [
    # Aliases that would lose their anchor.
    ("a: &x {k: 1}\nb: *x\n", delete("a"), ValueError),
    ("a: {in: &x 1}\nb: *x\n", assign("a", 5), ValueError),
    ("a: &x 1\nb: *x\nc: &x 2\n", delete("a"), ValueError),
    ("s:\n- &x 1\n- *x\n", view_delete("s", 0), ValueError),
    ("s:\n- [&x 1]\n- *x\n", view_assign("s", 0, 0), ValueError),
    ("a: &x 1\nb: *x\n", set_attr(["a"], "anchor", "y"), ValueError),
    ("a: &x 1\nb: *x\n", set_attr(["a"], "anchor", None), ValueError),
    ("a: &x 1\nb: {c: &y 2}\nd: *y\n", make_alias(["b"], "x"), ValueError),
    ("a: {in: &x 1}\nb: *x\n", set_attr(["a"], "value", 5), ValueError),
    # Values and keys that make no node.
    ("a: 1\n", assign("a", (1, 2)), TypeError),
    ("a: 1\n", assign((1,), 2), TypeError),
    ("a: 1\n", set_attr(["a"], "value", {1, 2}), TypeError),
    ("a: 1\n", assign("a", [[]] * 0 + [object()]), TypeError),
    # Sequences: the index, then its range, then the value.
    ("s: [1]\n", view_assign("s", "0", object()), TypeError),
    ("s: [1]\n", view_assign("s", 1, object()), IndexError),
    ("s: [1]\n", view_assign("s", -1, 0), OverflowError),
    ("s: [1]\n", view_assign("s", 2**32, 0), OverflowError),
    ("s: [1]\n", view_delete("s", 1), IndexError),
    ("a: 1\n", delete("x"), KeyError),
    ("a: 1\n", delete(2), KeyError),
    # Streams.
    ("--- 1\n--- 2\n", assign("k", 1), TypeError),
    ("--- 1\n--- 2\n", assign(2, 1), IndexError),
    ("--- 1\n--- 2\n", delete(-1), OverflowError),
    # Comments.
    ("a: {k: 1}\n", set_attr(["a"], "comment_after", "end"), ValueError),
    ("a: 1\n", set_attr(["a"], "comment_after", "end"), ValueError),
    ("a: 1\n", set_attr(["a"], "comment", "x\ny: 1"), ValueError),
    ("a: 1\n", set_attr(["a"], "comment", "x\ry"), ValueError),
    ("a: 1\n", set_attr(["a"], "comment", "x\x01"), ValueError),
    ("a: 1\n", set_attr(["a"], "comment_before", "x\x00"), ValueError),
    ("a: 1\n", set_attr(["a"], "comment", 5), TypeError),
    # Anchors.
    ("a: 1\n", set_attr(["a"], "anchor", ""), ValueError),
    ("a: 1\n", set_attr(["a"], "anchor", "x y"), ValueError),
    ("a: 1\n", set_attr(["a"], "anchor", "a,b"), ValueError),
    ("a: 1\n", set_attr(["a"], "anchor", "x\x7f"), ValueError),
    ("a: &base 1\nb: 2\n", set_attr(["b"], "anchor", "base"), ValueError),
    ("a: &x 1\nb: *x\n", set_attr(["b"], "anchor", "y"), ValueError),
    ("a: 1\n", set_attr(["a"], "anchor", 1), TypeError),
    # make_alias and detach.
    ("a: &x 1\nb: 2\n", make_alias(["b"], "zz"), ValueError),
    ("a: &x 1\nb: 2\n", make_alias(["a"], "x"), ValueError),
    ("a: &x [1]\n", make_alias(["a", 0], "x"), ValueError),
    ("a: 1\nb: &y 2\n", make_alias(["a"], "y"), ValueError),
    ("k: 1\nm: 2\nk: &x 3\n", make_alias(["m"], "x"), ValueError),
    ("? &x k\n: v\n", make_alias(["k"], "x"), ValueError),
    ("a: &x 1\nb: 2\n", make_alias(["b"], None), TypeError),
    ("a: &x 1\n", detach(["a"]), TypeError),
]


@pytest.mark.parametrize("text, edit, error", REFUSED)
def test_refused_edits_change_nothing(text, edit, error):
    doc = rt(text)
    before = doc.to_yaml()
    with pytest.raises(error):
        edit(doc)
    assert doc.to_yaml() == before == text.encode()
    # Even after an earlier edit, a refusal keeps the edited bytes.
    doc = rt(text)
    doc.node.comment_after = "mark"
    edited = doc.to_yaml()
    with pytest.raises(error):
        edit(doc)
    assert doc.to_yaml() == edited


def test_error_messages():
    doc = rt("a: &x {k: 1}\nb: *x\n")
    raises(
        ValueError(
            "deleting this node would remove anchor '&x', still referenced by an alias '*x' elsewhere; "
            "the result would not re-parse. Remove or rewrite the alias first."
        ),
        lambda: doc.__delitem__("a"),
    )
    assert doc["b"].to_dict() == {"k": 1}
    del doc["b"]
    del doc["a"]
    assert doc.to_dict() == {}

    doc = rt("a: 1\nb: &y 2\ns: [1]\n")
    a = doc.node["a"]
    raises(KeyError(2), lambda: doc.__delitem__(2))
    raises(KeyError("x"), lambda: doc.__delitem__("x"))
    # A tuple is the one argument, as a dict gives it.
    raises(KeyError((1, 2)), lambda: doc.__delitem__((1, 2)))
    raises(KeyError(()), lambda: doc.__delitem__(()))
    raises(IndexError("index out of range"), lambda: doc["s"].__setitem__(1, 0))
    raises(TypeError("node is not a mapping or sequence"), lambda: rt("1\n").__setitem__("k", 1))
    raises(ValueError("anchor name cannot be empty"), lambda: setattr(a, "anchor", ""))
    raises(
        ValueError("invalid anchor name \"x\\ty\": cannot contain whitespace, line breaks, or flow indicators "
                   "(found '\\t')"),
        lambda: setattr(a, "anchor", "x\ty"),
    )
    raises(ValueError("anchor name 'y' is already used by another node"), lambda: setattr(a, "anchor", "y"))
    raises(ValueError("no anchor '&zz' is defined in this document"), lambda: a.make_alias("zz"))
    raises(ValueError("anchor '&y' must be defined before the alias that references it"), lambda: a.make_alias("y"))
    raises(
        ValueError("anchor '&y' contains the alias that would reference it, which is a cycle"),
        lambda: doc.node["b"].make_alias(name="y"),
    )
    raises(TypeError("detach() is only valid on an alias node"), lambda: a.detach())
    raises(
        ValueError("comment_after is only supported on a block mapping, a block sequence, or the document root"),
        lambda: setattr(a, "comment_after", "x"),
    )
    with pytest.raises(TypeError) as info:
        a.comment = 3
    assert info.value.__notes__ == ["while processing 'text'"]
    with pytest.raises(TypeError) as info:
        a.anchor = 3
    assert info.value.__notes__ == ["while processing 'name'"]
    for name in ("value", "comment", "comment_before", "comment_after", "anchor"):
        with pytest.raises(AttributeError):
            delattr(a, name)
    # Setting the name a node already has is no conflict; a name of
    # non-ASCII letters is one; an alias takes no anchor.
    doc.node["b"].anchor = "y"
    a.anchor = "ñame"
    assert b"&\xc3\xb1ame" in doc.to_yaml()
    doc = rt("a: &x 1\nb: *x\n")
    raises(ValueError("an alias node cannot carry an anchor"), lambda: setattr(doc.node["b"], "anchor", "z"))


def test_comment_after_places():
    doc = rt("f: {k: 1}\nm:\n  a: 1\ne: {}\n")
    doc["e2"] = {}
    for path in (["f"], ["e"], ["e2"]):
        with pytest.raises(ValueError):
            at(doc, path).comment_after = "x"
        at(doc, path).comment_after = None
    doc.node.comment_after = "root"
    rt("1\n").node.comment_after = "on a scalar root"
    assert doc.node.comment_after == "root"


def test_anchor_refusals_say_what_was_refused():
    tail = (
        ", still referenced by an alias '*x' elsewhere; the result would not re-parse. "
        "Remove or rewrite the alias first."
    )
    cases = [
        (set_attr(["a"], "anchor", "y"), "renaming anchor '&x'"),
        (set_attr(["a"], "anchor", None), "removing anchor '&x'"),
        (make_alias(["a"], "w"), "replacing this node by an alias would remove anchor '&x'"),
        (delete("a"), "deleting this node would remove anchor '&x'"),
    ]
    for edit, head in cases:
        doc = rt("w: &w 0\na: &x 1\nb: *x\n")
        raises(ValueError(head + tail), lambda: edit(doc))
        assert doc.to_yaml() == b"w: &w 0\na: &x 1\nb: *x\n"


def aliased(head, name):
    return (
        f"{head} '&{name}', still referenced by an alias '*{name}' elsewhere; the result would not re-parse. "
        "Remove or rewrite the alias first."
    )


DELETING = "deleting this node would remove anchor"
TWICE = "x: &a 1\ny: *a\nz: &a 2\nw: *a\n"  # w stands for the second definition

REBINDING = [
    (TWICE, set_attr(["z"], "anchor", "b"), aliased("renaming anchor", "a")),
    (TWICE, set_attr(["z"], "anchor", None), aliased("removing anchor", "a")),
    (TWICE, delete("z"), aliased(DELETING, "a")),
    (TWICE, make_alias(["z"], "a"), aliased("replacing this node by an alias would remove anchor", "a")),
    ("v: &v 0\n" + TWICE, make_alias(["z"], "v"), aliased("replacing this node by an alias would remove anchor", "a")),
    # Below a replaced value, in a deleted item, on a deleted key.
    ("x: &a 1\nm: {k: &a 2}\nw: *a\n", assign("m", 5), aliased(DELETING, "a")),
    ("x: &a 1\nm: {k: &a 2}\nw: *a\n", set_attr(["m"], "value", [5]), aliased(DELETING, "a")),
    ("s: [&a 1, &a 2]\nw: *a\n", view_delete("s", 1), aliased(DELETING, "a")),
    ("x: &a 1\nm: {&a k: 2}\nw: *a\n", view_delete("m", "k"), aliased(DELETING, "a")),
    # In the second document of a stream, which has its own definitions.
    ("x: &a 1\n---\nx: &a 1\nz: &a 2\nw: *a\n", lambda d: d[1].__delitem__("z"), aliased(DELETING, "a")),
    # A new definition between an alias and the definition it stands for.
    ("x: &a 1\nq: 5\nw: *a\n", set_attr(["q"], "anchor", "a"), "anchor name 'a' is already used by another node"),
    ("x: &a 1\nq: &b 5\nw: *a\n", set_attr(["q"], "anchor", "a"), "anchor name 'a' is already used by another node"),
]


@pytest.mark.parametrize("text, edit, message", REBINDING)
def test_no_edit_binds_an_alias_to_another_definition(text, edit, message):
    doc = rt(text)
    values = doc.to_dict()
    raises(ValueError(message), lambda: edit(doc))
    assert doc.to_yaml() == text.encode()
    assert doc.to_dict() == values
    doc.node.comment_after = "mark"
    edited = doc.to_yaml()
    raises(ValueError(message), lambda: edit(doc))
    assert doc.to_yaml() == edited


def test_a_document_seen_without_aliases_is_checked_again_once_one_is_made():
    # Deleting an anchored pair finds the document without aliases, which
    # it remembers; the alias made next, or documents moving down a stream,
    # must not be taken for that document.
    doc = rt("a: &x 1\nb: 2\nc: &y 3\n")
    del doc["c"]
    doc.node["b"].make_alias("x")
    raises(ValueError(aliased(DELETING, "x")), lambda: doc.__delitem__("a"))
    raises(ValueError(aliased("removing anchor", "x")), lambda: setattr(doc.node["a"], "anchor", None))
    assert doc.to_yaml() == b"a: &x 1\nb: *x\n"
    doc = rt("--- {c: &y 3}\n--- {a: &x 1, b: *x}\n")
    del doc[0]["c"]
    del doc[0]
    raises(ValueError(aliased(DELETING, "x")), lambda: doc.__delitem__("a"))
    doc = rt("--- {c: &y 3}\n--- {a: &x 1, b: *x}\n")
    del doc[0]["c"]
    doc[0] = {"a": 1}
    del doc[0]["a"]
    raises(ValueError(aliased(DELETING, "x")), lambda: doc[1].__delitem__("a"))


# ---- Handles of the edited document given as values. ----


HANDLE_VALUES = [
    (lambda d: d.__setitem__("c", d["a"]), "OstrelDocumentView(mapping)"),
    (lambda d: d.__setitem__("c", d.node["a"]), "OstrelNode(mapping)"),
    (lambda d: d.__setitem__("c", d), "OstrelDocument(documents=1)"),
    (lambda d: setattr(d.node["a"], "value", d["a"]), "OstrelDocumentView(mapping)"),
    (lambda d: setattr(d.node["a"], "value", d.node["s"][0]), "OstrelNode(scalar)"),
    # Through the view that is being assigned to, and nested in a value.
    (lambda d: d["s"].__setitem__(0, d["s"]), "OstrelDocumentView(sequence)"),
    (lambda d: d["a"].__setitem__("k", [{"x": d["s"]}]), "OstrelDocumentView(sequence)"),
    (lambda d: d.__setitem__(d["a"], 1), "OstrelDocumentView(mapping)"),
    # Inside a refused value, whose repr is made of its items' reprs.
    (lambda d: d.__setitem__("c", (d["a"], d.node["s"])), "(OstrelDocumentView(mapping), OstrelNode(sequence))"),
    (lambda d: d["s"].__setitem__(0, frozenset([d])), "frozenset({OstrelDocument(documents=1)})"),
    (lambda d: d.__setitem__((1, d["s"]), 1), "(1, OstrelDocumentView(sequence))"),
    (lambda d: setattr(d.node["a"], "value", {"k": (d["a"],)}), "(OstrelDocumentView(mapping),)"),
]


@pytest.mark.parametrize("edit, shown", HANDLE_VALUES)
def test_handles_of_the_edited_document_are_refused_as_values(edit, shown):
    text = "a: {k: 1}\ns: [1]\n"
    doc = rt(text)
    raises(TypeError(f"cannot convert {shown} to a YAML node"), lambda: edit(doc))
    assert doc.to_yaml() == text.encode()


def test_handles_of_another_document_are_refused_alike():
    doc = rt("a: 1\n")
    other = rt("a: {k: 1}\n")
    for value, shown in (
        (other["a"], "OstrelDocumentView(mapping)"),
        (other.node["a"], "OstrelNode(mapping)"),
        (other, "OstrelDocument(documents=1)"),
    ):
        raises(TypeError(f"cannot convert {shown} to a YAML node"), lambda: doc.__setitem__("a", value))
    assert doc.to_yaml() == b"a: 1\n"


# ---- Comments the writer has no place for. ----


NEVER_WRITTEN = [
    ("a: [1, 2]\n", ["a", 0], "comment", "inside a flow collection"),
    ("a: {k: 1}\n", ["a", "k"], "comment", "inside a flow collection"),
    ("a:\n- [1, {k: [2]}]\n", ["a", 0, 1, "k", 0], "comment", "inside a flow collection"),
    ("a: [1, 2]\n", ["a", 1], "comment_before", "inside a flow collection"),
    ("a: {k: 1, j: 2}\n", ["a", "j"], "comment_before", "inside a flow collection"),
    ("a: [{k: 1}]\n", ["a", 0, "k"], "comment_before", "inside a flow collection"),
    ("&k a: 1\nb: *k\n", ["b", "target"], "comment", "on an implicit mapping key"),
    ("x:\n  &k a: 1\nb: *k\n", ["b", "target"], "comment", "on an implicit mapping key"),
    ("x: {&k a: 1}\nb: *k\n", ["b", "target"], "comment", "inside a flow collection"),
    ("a: 1\n", [], "comment", "on a block collection at the document root"),
    ("- 1\n", [], "comment", "on a block collection at the document root"),
    ("--- # top\na: 1\n", [], "comment", "on a block collection at the document root"),
]


def cursor(doc, path):
    node = doc.node
    for step in path:
        node = node.target if step == "target" else node[step]
    return node


@pytest.mark.parametrize("text, path, name, reason", NEVER_WRITTEN)
def test_comments_that_would_never_be_written_are_refused(text, path, name, reason):
    doc = rt(text)
    raises(ValueError(f"a comment here is never written: {reason}"), lambda: setattr(cursor(doc, path), name, "c"))
    assert doc.to_yaml() == text.encode()
    # Clearing is always accepted.
    setattr(cursor(doc, path), name, None)


def test_a_block_value_inside_flow_takes_no_comment_after():
    doc = rt("f: [0]\n")
    doc["f"][0] = {"k": [1]}
    before = doc.to_yaml()
    for path in (["f", 0], ["f", 0, "k"]):
        raises(
            ValueError("a comment here is never written: inside a flow collection"),
            lambda: setattr(cursor(doc, path), "comment_after", "c"),
        )
    assert doc.to_yaml() == before == b"f: [{k: [1]}]\n"


WRITTEN_COMMENTS = [
    # Lines above the first key of a flow mapping belong to the mapping.
    ("a: {k: 1, j: 2}\n", ["a", "k"], "comment_before", b"a:\n  # c\n  {k: 1, j: 2}\n"),
    ("s:\n- {k: 1}\n", ["s", 0, "k"], "comment_before", b"s:\n# c\n- {k: 1}\n"),
    ("a: [1, 2]\n", ["a"], "comment", b"a: [1, 2] # c\n"),
    ("[1, 2]\n", [], "comment", b"[1, 2] # c\n"),
    ("a: 1\n", [], "comment_before", b"# c\na: 1\n"),
    ("s:\n- [1]\n", ["s", 0], "comment_before", b"s:\n# c\n- [1]\n"),
    # A key written after "? " carries its comment.
    ("? &k a\n: 1\nb: *k\n", ["b", "target"], "comment", b"? &k a # c\n: 1\nb: *k\n"),
    ("&k a: 1\nb: *k\n", ["b", "target"], "comment_before", b"# c\n&k a: 1\nb: *k\n"),
]


@pytest.mark.parametrize("text, path, name, expected", WRITTEN_COMMENTS)
def test_comments_with_a_place_are_written(text, path, name, expected):
    doc = rt(text)
    setattr(cursor(doc, path), name, "c")
    out = doc.to_yaml()
    assert out == expected
    assert reloads(out) == [doc.to_dict()]


# ---- Every accepted edit writes text that loads again. ----


def nest(levels, inner=1):
    for _ in range(levels):
        inner = [inner]
    return inner


def flow_nest(levels, inner):
    return "[" * levels + inner + "]" * levels


def view_at(doc, path):
    view = doc
    for step in path:
        view = view[step]
    return view


def test_edits_that_would_nest_too_deep_are_refused():
    too_deep = ValueError("maximum nesting depth (1000) exceeded")
    doc = rt("a: 1\n")
    doc["a"] = nest(600)
    # The innermost list is at level 601 (the root mapping is level 1); its
    # item at 602. A value spanning 398 levels fills the file to 1000.
    bottom = ["a"] + [0] * 599
    inner = view_at(doc, bottom)
    before = doc.to_yaml()
    edits = [
        lambda: inner.__setitem__(0, nest(600)),
        lambda: inner.__setitem__(0, nest(399)),
        lambda: setattr(cursor(doc, bottom + [0]), "value", nest(399)),
        lambda: setattr(cursor(doc, ["a"]), "value", {"k": nest(998)}),
        lambda: doc.__setitem__("b", {"k": nest(998)}),
    ]
    for edit in edits:
        raises(too_deep, edit)
        assert doc.to_yaml() == before
    inner[0] = nest(398)
    doc["b"] = {"k": nest(997)}
    doc.node["a"][0].value = nest(997)
    out = doc.to_yaml()
    assert same_tree(ostrel.loads(out), doc.to_dict())
    assert same_tree(reloads(out), [doc.to_dict()])


def test_detach_that_would_nest_too_deep_is_refused():
    # An anchored value 600 levels deep, and an alias 600 levels down.
    anchored = "&x " + flow_nest(600, "1")
    for alias_levels, fits in ((600, False), (400, True)):
        text = f"a: {anchored}\nb: {flow_nest(alias_levels - 2, '*x')}\n"
        doc = rt(text)
        alias = cursor(doc, ["b"] + [0] * (alias_levels - 2))
        assert alias.is_alias
        if fits:
            alias.detach()
            assert same_tree(reloads(doc.to_yaml()), [doc.to_dict()])
        else:
            raises(ValueError("maximum nesting depth (1000) exceeded"), alias.detach)
            assert doc.to_yaml() == text.encode()


def test_a_whole_document_replaced_by_a_deep_value():
    doc = rt("--- 1\n--- 2\n")
    doc[1] = nest(999)
    assert same_tree(reloads(doc.to_yaml())[1], nest(999))


# ---- A None under a tag. ----


TAGS = [
    "!custom",
    "!",
    "!env_var",
    "!<tag:example.com,2000:t>",
    *("!!" + name for name in ("str", "int", "float", "bool", "null", "seq", "map", "binary", "timestamp")),
    "!<tag:yaml.org,2002:str>",
]
NULL_STYLES = [0, ostrel.OPT_NULL_AS_KEYWORD, ostrel.OPT_NULL_AS_TILDE]


@pytest.mark.parametrize("tag", TAGS)
@pytest.mark.parametrize("style", NULL_STYLES)
def test_none_under_a_tag_reads_back_as_shown(tag, style):
    doc = ostrel.loads(f"a: {tag} 5\nf: [{tag} 5, x]\ng: {{k: {tag} 5}}\ns:\n- {tag} 5\n", option=RT | style)
    doc["a"] = None
    doc["f"][0] = None
    doc["g"]["k"] = None
    doc["s"][0] = None
    out = doc.to_yaml()
    assert b" null" not in out and b"~" not in out
    shown = doc.to_dict()
    assert ostrel.loads(out, option=RT).to_dict() == shown
    assert ostrel.loads(out) == shown


# Every option set under which a document reads untagged plain timestamps.
TIMESTAMP_OPTIONS = {
    "timestamps": ostrel.OPT_TIMESTAMPS,
    "single quotes": ostrel.OPT_TIMESTAMPS | ostrel.OPT_SINGLE_QUOTES,
    "upgrade": ostrel.OPT_TIMESTAMPS | ostrel.OPT_UPGRADE_1_1,
    "yaml11": ostrel.OPT_TIMESTAMPS | ostrel.OPT_YAML_1_1,
    "pyyaml": ostrel.OPT_PYYAML_COMPAT,
}
STAMPS = [
    "2001-12-14",
    "2001-12-14t21:59:43.10-05:00",
    "2001-12-14T21:59:43Z",
    "2001-12-14 21:59:43.10 -5",
    "2001-1-4 1:02:03.123456789 +05:30",
    "2001-12-14\t21:59:43.5z",
]


@pytest.mark.parametrize("option", TIMESTAMP_OPTIONS.values(), ids=TIMESTAMP_OPTIONS.keys())
def test_strings_shaped_like_timestamps_stay_strings(option):
    # 20 entries: the root's lookups go through its key index, the nested
    # mapping's through a scan.
    entries = {f"k{i}": i for i in range(20)}
    text = "".join(f"k{i}: {i}\n" for i in range(20)) + "m: {a: 1}\ns: [x]\nv: 0\n? &k key\n: 1\n"
    for stamp in STAMPS:
        doc = ostrel.loads(text, option=RT | option)
        # The key itself, renamed through a cursor: found by the str at once.
        doc.anchors["k"].value = stamp
        assert doc[stamp] == 1
        doc[stamp] = {stamp: [stamp, {stamp: stamp}]}
        doc["m"][stamp] = stamp
        assert doc["m"][stamp] == stamp
        doc["s"][0] = stamp
        doc.node["v"].value = stamp
        expected = {**entries, "m": {"a": 1, stamp: stamp}, "s": [stamp], "v": stamp}
        expected[stamp] = {stamp: [stamp, {stamp: stamp}]}
        assert doc.to_dict() == expected, stamp
        assert doc[stamp][stamp][1][stamp] == stamp
        out = doc.to_yaml()
        assert ostrel.loads(out, option=option) == expected, out
        again = ostrel.loads(out, option=RT | option)
        assert again.to_dict() == expected and again[stamp][stamp][0] == stamp, out
        # A whole document of a stream.
        stream = ostrel.loads("a: 1\n---\nb: 2\n", option=RT | option)
        stream[1] = stamp
        assert stream[1] == stamp and ostrel.loads_all(stream.to_yaml(), option=option) == [{"a": 1}, stamp]


EMPTY_KEYS = {
    "explicit": "? \n: 1\n",
    "anchored": "&a : 1\n",
    "flow": "{: 1}\n",
    "null tag": "!!null : 1\n",
    "str tag": "!!str : 1\n",
    "local tag": "!custom : 1\n",
}


@pytest.mark.parametrize("nested", [False, True], ids=["document", "view"])
@pytest.mark.parametrize("text", EMPTY_KEYS.values(), ids=EMPTY_KEYS.keys())
def test_an_empty_key_is_found_by_what_it_reads_as(text, nested):
    if nested:
        text = "m:\n" + "".join(f"  {line}\n" for line in text.splitlines())
    doc = rt(text)
    mapping = doc["m"] if nested else doc
    cursor = doc.node["m"] if nested else doc.node
    key = mapping.keys()[0]  # None, or "" under a tag that reads the empty text as a str
    other = None if key == "" else ""
    assert mapping[key] == mapping.get(key, "absent") == 1 and mapping.get(other, "absent") == "absent"
    assert mapping.walk() == [((key,), 1)]
    # Raw text: the empty key's text is the empty text.
    assert "" in mapping and cursor[""].value == 1

    def check(expected):
        found = mapping[key]
        assert (found.to_dict() if isinstance(expected, dict) else found) == expected
        assert len(mapping) == 1 and cursor[""].value == expected
        out = doc.to_yaml()
        reread = ostrel.loads(out, option=ostrel.OPT_DUPLICATE_KEYS_ERROR)
        assert reread == doc.to_dict() == ostrel.loads(out, option=RT | ostrel.OPT_DUPLICATE_KEYS_ERROR).to_dict()
        assert (reread["m"] if nested else reread) == {key: expected}

    mapping[key] = 2
    check(2)
    mapping[key] = {"x": [1]}
    assert mapping[key]["x"][0] == 1
    mapping[key]["y"] = 3
    check({"x": [1], "y": 3})
    del mapping[key]
    assert len(mapping) == 0 and mapping.get(key, "absent") == "absent"
    assert ostrel.loads(doc.to_yaml()) == ({"m": {}} if nested else {})


# ---- Python code that runs during an edit. ----


def test_reentrant_python_code_cannot_edit_mid_operation():
    doc = rt("a: 1\nb: [1, 2]\n")
    seen = []

    class Key(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            try:
                doc["b"] = 0
            except RuntimeError as error:
                seen.append(str(error))
            return str.__eq__(self, other)

    doc[Key("a")] = 2
    assert seen and all("Already" in s for s in seen)
    assert doc.to_dict() == {"a": 2, "b": [1, 2]}

    class Index:
        def __index__(self):
            del doc["a"]
            return 0

    before = doc.to_yaml()
    view = doc["b"]
    with pytest.raises(RuntimeError):
        view[Index()] = 5
    assert doc.to_yaml() == before

    class Exploding:
        def __float__(self):
            raise ZeroDivisionError

        def __repr__(self):
            raise ArithmeticError("no repr")

    with pytest.raises(ArithmeticError):
        doc["c"] = [1, Exploding()]
    assert doc.to_yaml() == before

    # A list that shrinks while its items are converted.
    data = [1, 2, 3]

    class Shrinks:
        def __index__(self):
            data.clear()
            return 7

    data.insert(0, Shrinks())
    doc["d"] = data
    assert doc["d"].to_dict() == [7]

    # A self-reference is refused, not followed.
    loop = []
    loop.append(loop)
    with pytest.raises(ValueError, match="too deeply nested"):
        doc["e"] = loop
    assert doc.to_dict() == {"a": 2, "b": [1, 2], "d": [7]}


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit, MemoryError], ids=lambda e: e.__name__)
def test_a_stopped_number_conversion_passes_unchanged(error):
    class Index:
        def __index__(self):
            raise error

    class Float:
        def __float__(self):
            raise error

    doc = rt("a: 1\nb: [1]\n")
    for value in (Index(), Float(), [1, {"k": Float()}]):
        for assign in (lambda: doc.__setitem__("a", value), lambda: doc["b"].__setitem__(0, value)):
            with pytest.raises(error):
                assign()
    assert doc.to_yaml() == b"a: 1\nb: [1]\n"
    # An ordinary failure still means "not a number".
    with pytest.raises(TypeError, match="^cannot convert "):
        doc["a"] = type("Odd", (), {"__index__": lambda self: 1 / 0})()


def test_edits_while_iterating():
    doc = rt("s: [0, 1, 2, 3]\nm: {a: 1, b: 2}\n")
    view = doc["s"]
    # Handles re-walk their path: deleting moves later items down.
    first = doc.node["s"][0]
    while len(view) > 2:
        del view[0]
    assert view.to_dict() == [2, 3] and first.value == 2
    for key in doc["m"].keys():
        del doc["m"][key]
    assert doc.to_dict() == {"s": [2, 3], "m": {}}
    for path, _ in doc.walk():
        doc[path[0]] = "flat"
    assert ostrel.loads(doc.to_yaml()) == {"s": "flat", "m": {}}


def test_deep_values_on_small_thread_stacks():
    depth = 900
    deep = []
    for _ in range(depth):
        deep = [deep]
    doc = rt("a: &x 1\nb: *x\n")
    results = {}

    def work():
        doc["deep"] = deep
        doc.node["a"].value = {"k": deep}
        doc.node["b"].detach()
        out = doc.to_yaml()
        results["out"] = out
        results["value"] = doc.to_dict()["b"]["k"]
        del doc["deep"]

    old = threading.stack_size(128 * 1024)
    try:
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(old)
    assert "out" in results
    value = results["value"]
    for _ in range(depth):
        value = value[0]
    assert value == []
    assert sys.getrecursionlimit() > 0


# ---- The corpus: one edit, the rest loads the same. ----


def corpus_files():
    folder = SHARED / "bench-data"
    if not folder.is_dir():
        return []
    return sorted(p for p in folder.iterdir() if p.suffix in (".yaml", ".yml"))


def first_mapping_path(doc, value):
    """A path to a mapping entry of the first document (`value`), and its
    key: str keys and list positions only, as handles address them."""
    for path, _ in doc.walk():
        at = value
        for step in path:
            if isinstance(at, dict) != isinstance(step, str):
                break
            at = at[step]
        else:
            for cut in range(len(path), 0, -1):
                if isinstance(path[cut - 1], str):
                    return list(path[: cut - 1]), path[cut - 1]
    return None


@pytest.mark.parametrize("path", corpus_files(), ids=lambda p: p.name)
def test_corpus_one_edit_keeps_the_rest(path):
    # Every corpus file loads: a failure here is a regression, not a skip.
    text = path.read_bytes()
    before = ostrel.loads_all(text)
    doc = ostrel.loads(text, option=RT)
    found = first_mapping_path(doc, before[0] if before else None)
    if found is None or found[1] == "<<":
        pytest.skip("no plain mapping entry")
    parent, key = found
    node = doc.node
    for step in parent:
        node = node[step]
    node[key].comment = "touched"
    out = doc.to_yaml()
    assert ostrel.loads_all(out) == before
    assert reemitted(out) == out

    container = doc if len(before) == 1 else doc[0]
    for step in parent:
        container = container[step]
    try:
        container[key] = "edited value"
    except ValueError:
        # An anchor that aliases still use: refused, nothing changed.
        assert doc.to_yaml() == out
        return
    out = doc.to_yaml()
    after = ostrel.loads_all(out)
    expected = before[0]
    target = expected
    for step in parent:
        target = target[step]
    target[key] = "edited value"
    assert after[0] == expected
    assert after[1:] == before[1:]
    assert reemitted(out) == out
