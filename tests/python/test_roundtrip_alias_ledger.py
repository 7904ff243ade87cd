"""Which alias is bound to which anchor, as the edits of a round-trip
document keep it: an edit that takes an anchor away asks that ledger
whether an alias that stays is bound to it, rather than reading the whole
document each time, and every edit keeps the ledger in step with the
document. `_ostrel_testing.alias_ledger` compares it with the document's
bindings read afresh and counts how often it read the whole document."""

import re

import _ostrel_testing as testing
import pytest
from hypothesis import settings
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, invariant, rule

import ostrel

RT = ostrel.OPT_ROUND_TRIP


def rt(text):
    return ostrel.loads(text, option=RT)


def agrees(doc, index=0):
    """The ledger of document `index` agrees with a fresh reading (or was
    never read); its reads, or None."""
    state = testing.alias_ledger(doc, index)
    if state is None:
        return None
    reads, fault = state
    assert fault is None, fault
    return reads


def refusal(message, name):
    return pytest.raises(ValueError, match=re.escape(message.format(name=name)))


DANGLING = "deleting this node would remove anchor '&{name}', still referenced by an alias '*{name}' elsewhere"
REMOVED = "removing anchor '&{name}', still referenced by an alias '*{name}' elsewhere"
REPLACED = "replacing this node by an alias would remove anchor '&{name}', still referenced by an alias '*{name}'"


def test_edits_that_take_anchors_away_read_the_document_once():
    n = 400
    text = "".join(f"a{i}: &x{i} {i}\n" for i in range(n))
    text += "".join(f"b{i}: *x{i}\n" for i in range(0, n, 4))
    text += "s:\n" + "".join(f"  - &s{i} [{i}]\n" for i in range(8)) + "t: [*s0, *s4]\n"
    doc = rt(text)
    unaliased = [i for i in range(n) if i % 4]
    for i in unaliased[:40]:
        del doc[f"a{i}"]
    for i in unaliased[40:80]:
        doc.node[f"a{i}"].anchor = None
    for i in unaliased[80:120]:
        doc[f"a{i}"] = {"k": [i]}  # the anchor stays, with the new value
        del doc[f"a{i}"]["k"]
    for i in unaliased[120:130]:
        doc.node[f"a{i}"].value = [i]
    for position in (7, 5, 1):
        del doc["s"][position]
    doc["s"][0] = {"new": 0}  # &s0 stays, and its alias with it
    doc.node[f"a{unaliased[130]}"].make_alias("x0")
    doc.node["b8"].detach()
    del doc["b12"]
    # What is still aliased is refused, by the name of its alias.
    with refusal(DANGLING, "x16"):
        del doc["a16"]
    with refusal(REMOVED, "x20"):
        doc.node["a20"].anchor = None
    with refusal(DANGLING, "s4"):
        del doc["s"][3]  # what was item 4
    with refusal(REPLACED, "x4"):
        doc.node["a4"].make_alias("x0")
    del doc["b0"]  # one alias of &x0 goes, the one made above stays
    with refusal(DANGLING, "x0"):
        del doc["a0"]
    # Nothing of it read the whole document again.
    assert agrees(doc) == 1
    assert ostrel.loads(doc.to_yaml()) == doc.to_dict()
    del doc[f"a{unaliased[130]}"]
    del doc["a0"]
    assert agrees(doc) == 1
    assert ostrel.loads(doc.to_yaml()) == doc.to_dict()


USED = "anchor name '{name}' is already used by another node"
RENAMED = "renaming anchor '&{name}', still referenced by an alias '*{name}' elsewhere"
TAKES = "setting anchor '&{name}' would bind an alias '*{name}' elsewhere to this node instead"


def test_renaming_anchors_keeps_names_unique_and_aliases_bound():
    doc = rt("".join(f"a{i}: &x{i} [{i}]\n" for i in range(20)) + "b: *x3\nc: *x9\n")
    doc.node["a1"].anchor = "fresh"  # no alias or anchor bears the name
    doc.node["a2"].anchor = None
    with refusal(USED, "x5"):
        doc.node["a4"].anchor = "x5"
    with refusal(USED, "fresh"):  # a name set since the document was read
        doc.node["a6"].anchor = "fresh"
    doc.node["a2"].anchor = "x1"  # free again since a1 was renamed
    with refusal(USED, "x1"):
        doc.node["a7"].anchor = "x1"
    with refusal(RENAMED, "x3"):
        doc.node["a3"].anchor = "y"
    del doc["c"]
    doc.node["a9"].anchor = "z9"  # its alias is gone
    doc.node["a12"].make_alias("z9")
    with refusal(RENAMED, "z9"):
        doc.node["a9"].anchor = "q"
    assert agrees(doc) == 1
    assert ostrel.loads(doc.to_yaml()) == doc.to_dict()
    assert doc.to_dict()["a12"] == [9]


def test_a_document_without_aliases_is_read_once_and_an_alias_made_later_counts():
    doc = rt("".join(f"a{i}: &x{i} [{i}]\n" for i in range(50)))
    for i in range(0, 50, 2):
        del doc[f"a{i}"]
    doc.node["a1"].anchor = None
    assert agrees(doc) == 1
    doc.node["a5"].make_alias("x3")
    with refusal(DANGLING, "x3"):
        del doc["a3"]
    assert agrees(doc) == 1


def test_replacing_a_directive_result_hands_its_anchor_over(tmp_path):
    # The anchor written on the directive binds the aliases of its file; a
    # value that replaces the result keeps it, and them.
    (tmp_path / "part.yaml").write_text("&inner {k: 1}\n")
    (tmp_path / "main.yaml").write_text("a: &outer !include part.yaml\nb: *outer\nc: [&y 1, *y]\n")
    doc = ostrel.loads(
        (tmp_path / "main.yaml").read_bytes(),
        option=RT | ostrel.OPT_INCLUDES,
        include_dir=str(tmp_path),
        root_path=str(tmp_path / "main.yaml"),
    )
    del doc["c"]  # the ledger reads the document
    doc["a"] = {"new": 2}
    assert agrees(doc) == 1
    with refusal(DANGLING, "outer"):
        del doc["a"]
    with refusal(REMOVED, "outer"):
        doc.node["a"].anchor = None
    del doc["b"]
    del doc["a"]
    assert agrees(doc) == 1


@pytest.mark.parametrize("edit", ["delete", "replace"])
def test_a_whole_document_replaced_or_removed_starts_the_ledgers_again(edit):
    # Each document: anchors u0-u5, aliases to u0-u2, then plain keys.
    one = "".join(f"u{i}: &u{i} {i}\n" for i in range(6)) + "".join(f"v{i}: *u{i}\n" for i in range(3))
    one += "".join(f"p{i}: {i}\n" for i in range(6))
    doc = rt("---\n".join([one] * 3))
    for index in range(3):
        del doc[index]["u5"]  # its ledger reads the document
        del doc[index]["v0"], doc[index]["v1"]  # their anchors keep the ids the ledger gave them
        assert agrees(doc, index) == 1
    if edit == "delete":
        del doc[0]
    else:
        doc[0] = {"new": 1}
    # The documents that stayed carry the ids that the dropped ledgers gave
    # out: the ledgers that come next must not give them again.
    for index in range(1, 3) if edit == "replace" else range(2):
        doc[index].node["u4"].anchor = None  # its ledger reads the document
        for i in range(4):
            doc[index].node[f"p{i}"].make_alias(f"u{i}")
        assert agrees(doc, index) == 1
        del doc[index]["v2"]
        for i in range(4):
            with refusal(DANGLING, f"u{i}"):
                del doc[index][f"u{i}"]
            del doc[index][f"p{i}"]
            del doc[index][f"u{i}"]
        assert agrees(doc, index) == 1


# Anchors defined twice (&x), aliases inside what their anchor's name
# defines again, inside collections, in keys and in sequences.
START = """\
a: &x [1, &y {k: v}, *y]
b: &x {p: *x, q: &z 3}
c: *x
d: [*z, &w 4, *w, {k: *y}]
? &k key
: *k
e: &v {k: [*w], p: *z}
f: *v
"""
STEPS = st.sampled_from(["a", "b", "c", "d", "e", "f", "k", "p", "q", "key", 0, 1, 2, 3])
# Mostly paths that lead somewhere in START (some through aliases).
KNOWN = [("a",), ("a", 1), ("a", 1, "k"), ("a", 2), ("b",), ("b", "p"), ("b", "q"), ("c",), ("c", "q")]
KNOWN += [("d",), ("d", 0), ("d", 1), ("d", 2), ("d", 3), ("d", 3, "k"), ("key",), ("e",), ("e", "k")]
KNOWN += [("e", "k", 0), ("e", "p"), ("f",), ("f", "k")]
PATHS = st.sampled_from(KNOWN).map(list) | st.lists(STEPS, min_size=1, max_size=3)
NAMES = st.sampled_from(["x", "y", "z", "w", "v", "k", "n"])
VALUES = st.sampled_from([1, None, [1, 2], {"k": "v"}, {"p": [3]}])


def outcome(edit, doc):
    try:
        edit(doc)
    except (KeyError, IndexError, TypeError, ValueError) as error:
        return type(error).__name__, str(error)
    return None


def container(doc, path):
    for step in path:
        doc = doc[step]
    return doc


def node(doc, path):
    target = doc.node
    for step in path:
        target = target[step]
    return target


class LedgerModel(RuleBasedStateMachine):
    """Random edits, each made both on a document edited since its load and
    on a fresh load of that document's text: the two must answer alike
    (the same refusal, or none, and the same content after), and the kept
    ledger must agree with the document."""

    def __init__(self):
        super().__init__()
        self.doc = rt(START)

    def edit(self, edit):
        fresh = rt(self.doc.to_yaml())
        expected = outcome(edit, fresh)
        assert outcome(edit, self.doc) == expected
        assert self.doc.to_dict() == fresh.to_dict()

    @rule(path=PATHS)
    def delete(self, path):
        def edit(doc):
            del container(doc, path[:-1])[path[-1]]

        self.edit(edit)

    @rule(path=PATHS, value=VALUES)
    def assign(self, path, value):
        def edit(doc):
            container(doc, path[:-1])[path[-1]] = value

        self.edit(edit)

    @rule(path=PATHS, name=st.none() | NAMES)
    def anchor(self, path, name):
        self.edit(lambda doc: setattr(node(doc, path), "anchor", name))

    @rule(path=PATHS, name=NAMES)
    def make_alias(self, path, name):
        self.edit(lambda doc: node(doc, path).make_alias(name))

    @rule(path=PATHS)
    def detach(self, path):
        self.edit(lambda doc: node(doc, path).detach())

    @invariant()
    def ledger_agrees(self):
        assert agrees(self.doc) in (None, 1)


LedgerModel.TestCase.settings = settings(max_examples=150, stateful_step_count=30, deadline=None)
# A state machine's test is marked by hand (see pyproject.toml).
TestLedgerModel = pytest.mark.hypothesis(LedgerModel.TestCase)
