"""Random sequences of edits on a round-trip document, checked against a
model made of plain dicts and lists (with which top-level entries are
aliases of which, their anchors and inline comments). After every step the
document reads as the model, its bytes load (plain) to the model, and a
refused step leaves the bytes as they were."""

import copy

import pytest
from hypothesis import settings
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, invariant, rule

import ostrel

RT = ostrel.OPT_ROUND_TRIP
START = "# settings\na: 1  # one\nb: [x, y]\nc: {k: v}\n"

KEYS = st.sampled_from(["a", "b", "c", "d", "e"])
NAMES = st.sampled_from(["x", "y", "z"])
TEXT = st.text(st.characters(exclude_categories=("Cs",)), max_size=8)
LEAVES = st.none() | st.booleans() | st.integers() | TEXT
VALUES = st.recursive(
    LEAVES,
    lambda inner: st.lists(inner, max_size=3) | st.dictionaries(TEXT, inner, max_size=3),
    max_leaves=8,
)
COMMENTS = st.none() | st.text(
    st.characters(exclude_categories=("Cs", "Cc"), exclude_characters="\x85\u2028\u2029\ufeff"), max_size=10
)


class EditModel(RuleBasedStateMachine):
    def __init__(self):
        super().__init__()
        self.doc = ostrel.loads(START, option=RT)
        self.values = {"a": 1, "b": ["x", "y"], "c": {"k": "v"}}
        self.alias_of = {}  # key -> the anchored key it stands for
        self.anchors = {}  # key -> anchor name
        self.comments = {"a": "one"}

    # ---- The model. ----

    def resolved(self, key):
        return self.values[self.alias_of.get(key, key)]

    def expected(self):
        return {key: self.resolved(key) for key in self.values}

    def aliased(self, key):
        return any(target == key for target in self.alias_of.values())

    def refused(self, error, edit):
        before = self.doc.to_yaml()
        try:
            edit()
        except error:
            pass
        else:
            raise AssertionError("the edit was not refused")
        assert self.doc.to_yaml() == before

    def forget(self, key):
        for table in (self.values, self.alias_of, self.anchors, self.comments):
            table.pop(key, None)

    # ---- Rules. ----

    @rule(key=KEYS, value=VALUES)
    def assign(self, key, value):
        self.doc[key] = value
        self.values[key] = copy.deepcopy(value)
        self.alias_of.pop(key, None)

    @rule(key=KEYS)
    def delete(self, key):
        if key not in self.values:
            self.refused(KeyError, lambda: self.doc.__delitem__(key))
        elif self.aliased(key):
            self.refused(ValueError, lambda: self.doc.__delitem__(key))
        else:
            del self.doc[key]
            self.forget(key)

    @rule(key=KEYS, data=st.data())
    def nested_edit(self, key, data):
        if key not in self.values or not isinstance(self.resolved(key), (list, dict)):
            return
        container = self.resolved(key)
        view = self.doc[key]
        delete = data.draw(st.booleans())
        if isinstance(container, list):
            step = data.draw(st.integers(0, len(container)))
            missing = step >= len(container)
            error = IndexError
        else:
            step = data.draw(st.sampled_from(sorted(container) + ["new"]))
            missing = step not in container
            error = KeyError
        if key in self.alias_of:
            # The view's node is an alias: no entries of its own.
            edit = (lambda: view.__delitem__(step)) if delete else (lambda: view.__setitem__(step, 0))
            self.refused(TypeError, edit)
        elif delete and missing:
            self.refused(error, lambda: view.__delitem__(step))
        elif delete:
            del view[step]
            del container[step]
        elif missing and isinstance(container, list):
            self.refused(IndexError, lambda: view.__setitem__(step, 0))
        else:
            value = data.draw(VALUES)
            view[step] = value
            container[step] = copy.deepcopy(value)

    @rule(key=KEYS, text=COMMENTS)
    def comment(self, key, text):
        if key not in self.values:
            return
        self.doc.node[key].comment = text
        self.comments[key] = text

    @rule(key=KEYS)
    def refused_values(self, key):
        self.refused(TypeError, lambda: self.doc.__setitem__(key, (1, 2)))
        if key in self.values:
            self.refused(ValueError, lambda: setattr(self.doc.node[key], "comment", "a\nb: 1"))

    @rule(key=KEYS, name=st.none() | NAMES)
    def anchor(self, key, name):
        if key not in self.values:
            return
        node = self.doc.node[key]
        used = name is not None and any(n == name and k != key for k, n in self.anchors.items())
        if name is not None and key in self.alias_of:
            self.refused(ValueError, lambda: setattr(node, "anchor", name))
        elif used:
            self.refused(ValueError, lambda: setattr(node, "anchor", name))
        elif self.aliased(key) and self.anchors.get(key) != name:
            self.refused(ValueError, lambda: setattr(node, "anchor", name))
        else:
            node.anchor = name
            if name is None:
                self.anchors.pop(key, None)
            else:
                self.anchors[key] = name

    @rule(key=KEYS, name=NAMES)
    def make_alias(self, key, name):
        if key not in self.values:
            return
        node = self.doc.node[key]
        owner = next((k for k, n in self.anchors.items() if n == name), None)
        order = list(self.values)
        if owner is None or owner == key or order.index(owner) > order.index(key):
            self.refused(ValueError, lambda: node.make_alias(name))
        elif self.aliased(key):
            self.refused(ValueError, lambda: node.make_alias(name))
        else:
            node.make_alias(name)
            self.alias_of[key] = owner
            self.anchors.pop(key, None)

    @rule(key=KEYS)
    def detach(self, key):
        if key not in self.values:
            return
        node = self.doc.node[key]
        if key not in self.alias_of:
            self.refused(TypeError, node.detach)
            return
        owner = self.alias_of.pop(key)
        node.detach()
        self.values[key] = copy.deepcopy(self.values[owner])
        self.comments[key] = self.comments.get(owner)

    # ---- After every step. ----

    @invariant()
    def reads_as_the_model(self):
        expected = self.expected()
        assert self.doc.to_dict() == expected
        out = self.doc.to_yaml()
        assert ostrel.loads_all(out) == [expected]
        for key in self.values:
            assert self.doc.node[key].comment == self.comments.get(key)
            assert self.doc.node[key].anchor == self.anchors.get(key)


EditModel.TestCase.settings = settings(max_examples=100, stateful_step_count=25, deadline=None)
# Hypothesis marks the tests it drives with @given; a state machine's test is
# marked here, so that `-m "not hypothesis"` leaves out every property test.
TestEditModel = pytest.mark.hypothesis(EditModel.TestCase)
