"""Reading round-trip documents through handles: item access and views
(OstrelDocumentView), cursors (OstrelNode), the document members built on
them (get, keys, node, anchors, walk, locate, in), what aliases stand for,
stale handles and the borrows every handle operation takes."""

import datetime
import os
import re
from pathlib import Path

import pytest

import ostrel

RT = ostrel.OPT_ROUND_TRIP
SHARED = Path(__file__).resolve().parents[2].parent / "shared"


def rt(text, option=0):
    return ostrel.loads(text, option=RT | option)


def raises(error, call):
    """The exception `call` raises, checked against `error` (type and args)."""
    with pytest.raises(type(error)) as info:
        call()
    assert info.value.args == error.args
    return info.value


# ---- Item access. ----


@pytest.mark.parametrize(
    "text, key, expected",
    [
        # By resolved value: 1 finds 1, 0x1, 1.0 and true; "1" only a string.
        ("{1: a}", 1, "a"),
        ("{0x1: a}", 1, "a"),
        ("{1.0: a}", 1, "a"),
        ("{true: a}", 1, "a"),
        ("{'1': a}", 1, KeyError("1")),
        ("{1: a}", "1", KeyError("1")),
        ("{'1': a}", "1", "a"),
        ("{null: a}", None, "a"),
        ("{~: a}", None, "a"),
        # An empty key reads as null, or as what its tag makes of no text.
        ("{: a}", None, "a"),
        ("? \n: a\n", None, "a"),
        ("&k : a\n", None, "a"),
        ("!!null : a\n", None, "a"),
        ("? \n: a\n", "", KeyError("")),
        ("!!str : a\n", "", "a"),
        ("!custom : a\n", "", "a"),
        ("!!str : a\n", None, KeyError("None")),
        ("{x: a}", "x", "a"),
        ("{x: a}", 2, KeyError("2")),
        ("{x: a}", "y", KeyError("y")),
        ("a: 1\na: 2\n", "a", 2),
        ("{[1, 2]: x}", "[1, 2]", KeyError("[1, 2]")),
        ("{[1, 2]: x}", (1, 2), KeyError("(1, 2)")),
        # The same text in both orders: each key finds its own pair.
        ('"1": a\n1: b\n', "1", "a"),
        ('"1": a\n1: b\n', 1, "b"),
        ('1: b\n"1": a\n', "1", "a"),
        ('1: b\n"1": a\n', 1, "b"),
        # Sequences take positions only.
        ("[a, b, c]", 0, "a"),
        ("[a, b, c]", True, "b"),
        ("[a, b, c]", -1, TypeError("mapping keys must be str or int")),
        ("[a, b, c]", 1.5, TypeError("mapping keys must be str or int")),
        ("[a, b, c]", None, TypeError("mapping keys must be str or int")),
        ("[a, b, c]", 2**32, TypeError("mapping keys must be str or int")),
        ("[a, b, c]", "x", IndexError("index out of range")),
        ("[a, b, c]", "0", IndexError("index out of range")),
        ("[a, b, c]", 5, IndexError("index out of range")),
    ],
)
def test_item_access(text, key, expected):
    doc = rt(text)
    if isinstance(expected, Exception):
        raises(expected, lambda: doc[key])
        assert doc.get(key, "default") == "default"
    else:
        assert doc[key] == expected
        assert doc.get(key, None) == expected


def test_same_text_keys_give_views_of_their_own_pair():
    doc = rt('"1": {v: a}\n1: {v: b}\n')
    quoted, number = doc["1"], doc[1]
    assert (quoted["v"], number["v"]) == ("a", "b")
    assert (quoted.node.line, number.node.line) == (1, 2)
    assert quoted.to_yaml() == b"{v: a}\n"
    # Raw text: both are "1", neither is the integer.
    assert "1" in doc and 1 not in doc
    assert doc.node["1"].line == 2


def test_the_key_that_cannot_be_printed():
    class Opaque:
        def __str__(self):
            raise ValueError("no")

    raises(KeyError("<unprintable Opaque object>"), lambda: rt("a: 1")[Opaque()])


def test_keys_whose_equality_fails_match_nothing():
    class Awkward:
        def __eq__(self, other):
            raise RuntimeError("eq")

        __hash__ = object.__hash__

        def __str__(self):
            return "awkward"

    raises(KeyError("awkward"), lambda: rt("a: 1")[Awkward()])


# What stops the program (an interrupt, SystemExit, MemoryError) is no
# "no match": it passes unchanged, and an edit is not made.
STOPPING = [KeyboardInterrupt, SystemExit, MemoryError]


class StoppedKey(str):
    """The key "port", whose comparison is stopped."""

    __hash__ = str.__hash__

    def __new__(cls, error):
        key = super().__new__(cls, "port")
        key.error = error
        return key

    def __eq__(self, other):
        raise self.error


class StoppedTruth(StoppedKey):
    """The key "port", whose comparison gives a result whose truth test is stopped."""

    def __eq__(self, other):
        return Truthless(self.error)


class Truthless:
    def __init__(self, error):
        self.error = error

    def __bool__(self):
        raise self.error


class StoppedIndex:
    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


class StoppedStr:
    """Matches no key; printing it for the KeyError is stopped."""

    def __init__(self, error):
        self.error = error

    def __str__(self):
        raise self.error


LOOKUPS = {
    "assign": lambda doc, error: doc.__setitem__(StoppedKey(error), 8080),
    "assign in view": lambda doc, error: doc["sub"].__setitem__(StoppedKey(error), 8080),
    "assign, truth of ==": lambda doc, error: doc.__setitem__(StoppedTruth(error), 8080),
    "read": lambda doc, error: doc[StoppedKey(error)],
    "read in view": lambda doc, error: doc["sub"][StoppedKey(error)],
    "delete": lambda doc, error: doc.__delitem__(StoppedKey(error)),
    "delete in view": lambda doc, error: doc["sub"].__delitem__(StoppedKey(error)),
    "get": lambda doc, error: doc.get(StoppedKey(error), "default"),
    "get in view": lambda doc, error: doc["sub"].get(StoppedKey(error), "default"),
    "sequence index": lambda doc, error: doc["list"][StoppedIndex(error)],
    "sequence get": lambda doc, error: doc["list"].get(StoppedIndex(error), "default"),
    "key error text": lambda doc, error: doc[StoppedStr(error)],
}


@pytest.mark.parametrize("lookup", LOOKUPS.values(), ids=LOOKUPS.keys())
@pytest.mark.parametrize("error", STOPPING, ids=lambda e: e.__name__)
def test_a_stopped_key_comparison_passes_unchanged(error, lookup):
    text = "port: 80\nsub:\n  port: 1\nlist: [a]\n"
    doc = rt(text)
    with pytest.raises(error):
        lookup(doc, error)
    # Not a duplicate `port` appended, nothing deleted.
    assert doc.to_yaml() == text.encode()
    assert doc.to_dict() == {"port": 80, "sub": {"port": 1}, "list": ["a"]}


@pytest.mark.parametrize("error", STOPPING, ids=lambda e: e.__name__)
def test_a_stopped_document_index_passes_unchanged(error):
    doc = rt("a\n---\nb\n")
    with pytest.raises(error):
        doc[StoppedIndex(error)]
    with pytest.raises(error):
        doc.get(StoppedIndex(error), "default")
    assert doc.get(StoppedIndex(ValueError), "default") == "default"


def test_item_access_returns_views_for_collections_and_values_otherwise():
    doc = rt("m: {k: [1, {z: 2}]}\ns: x\nn:\nb: !!binary aGk=\n")
    view = doc["m"]
    assert isinstance(view, ostrel.OstrelDocumentView)
    assert isinstance(view["k"], ostrel.OstrelDocumentView)
    assert view["k"][1]["z"] == 2
    assert doc["s"] == "x" and doc["n"] is None
    assert doc["b"] == "aGk="


def test_timestamps_and_their_keys():
    doc = rt("t: 2020-01-02\n2021-03-04: d\nq: '2020-01-02'\n", ostrel.OPT_TIMESTAMPS)
    assert doc["t"] == datetime.date(2020, 1, 2)
    assert doc[datetime.date(2021, 3, 4)] == "d"
    assert doc["q"] == "2020-01-02"
    raises(KeyError("2021-03-04"), lambda: doc["2021-03-04"])
    # Without the option the key is its text.
    assert rt("2021-03-04: d\n")["2021-03-04"] == "d"


def test_complex_keys():
    doc = rt("{[1, 2]: a, {k: v}: b, c: d}")
    assert doc.keys() == [[1, 2], {"k": "v"}, "c"]
    assert len(doc) == 3
    assert doc.to_dict() == {(1, 2): "a", (("k", "v"),): "b", "c": "d"}
    # Not reachable by text, left out of a walk.
    assert "[1, 2]" not in doc
    assert doc.walk() == [(("c",), "d")]


def test_multi_document_access():
    doc = rt("--- [1]\n--- {a: b}\n--- 3\n")
    assert len(doc) == 3
    assert doc[0][0] == 1 and doc[1]["a"] == "b" and doc[2] == 3
    assert doc[True]["a"] == "b"
    raises(KeyError("multi-document access requires an integer index"), lambda: doc["a"])
    raises(KeyError("multi-document access requires an integer index"), lambda: doc[-1])
    raises(IndexError("index out of range"), lambda: doc[3])
    raises(IndexError("index out of range"), lambda: doc[2**70])
    assert "a" not in doc and doc.get("a", 0) == 0


def test_an_empty_stream():
    doc = rt("# nothing\n")
    assert len(doc) == 0 and doc.to_dict() == [] and doc.walk() == [] and doc.anchors == {}
    assert doc.range() is None and doc.locate([]) is None
    raises(IndexError("index out of range"), lambda: doc[0])
    raises(TypeError("keys() is only available on a single mapping document"), doc.keys)
    assert "a" not in doc
    assert repr(doc.node) == "OstrelNode(<stale>)"
    raises(KeyError("stale node"), lambda: doc.node.value)


# ---- Document members. ----


def test_get():
    doc = rt("a: 1\n")
    assert doc.get("missing", None) is None
    assert doc.get(key="a", default=0) == 1
    with pytest.raises(TypeError):
        doc.get("a")


def test_locate():
    doc = rt("a:\n  - x\n  - {k:   v}\n")
    node = doc.locate(["a", 1, "k"])
    assert (node.line, node.column, node.value) == (3, 11, "v")
    assert repr(doc.locate([])) == "OstrelNode(mapping)"
    assert doc.locate(iter(["a", 0])).value == "x"
    assert doc.locate(["a", 5]) is None
    assert doc.locate(["a", "0"]) is None
    assert doc.locate(["nope"]) is None
    raises(TypeError("locate() takes a sequence of str/int path segments, not a str"), lambda: doc.locate("a"))
    raises(TypeError("mapping keys must be str or int"), lambda: doc.locate(["a", 1.5]))
    with pytest.raises(TypeError):
        doc.locate(5)


def test_anchors():
    doc = rt("? &k a\n: &v 1\nb: [&s 2, *v]\n[&hidden x]: y\nc: &v 3\n")
    anchors = doc.anchors
    assert sorted(anchors) == ["k", "s", "v"]
    assert anchors["k"].value == "a" and anchors["s"].value == 2
    # A name defined twice lists its later definition.
    assert anchors["v"].value == 3 and anchors["v"].line == 5
    assert rt("--- 1\n--- &z 2\n").anchors == {}


def test_walk():
    assert rt("a: {b: 1, c: [2, 3]}\n").walk() == [(("a", "b"), 1), (("a", "c", 0), 2), (("a", "c", 1), 3)]
    doc = rt("s: [{a: [1]}, 2]\nx: &x {k: v}\ny: *x\n")
    assert doc["s"].walk() == [((0, "a", 0), 1), ((1,), 2)]
    # An alias is a leaf with the whole value it stands for.
    assert doc.walk()[-1] == (("y",), {"k": "v"})
    assert rt("--- {a: 1}\n--- {b: 2}\n").walk() == [(("a",), 1)]
    assert rt("plain").walk() == [((), "plain")]


def test_len_keys_and_contains_of_views():
    doc = rt("m: {a: 1, a: 2}\nn: {1: x, 0x1: y}\nlist: [1, 2, 3]\n")
    assert (len(doc["m"]), doc["m"].keys(), doc["m"]["a"]) == (1, ["a"], 2)
    assert (len(doc["n"]), doc["n"].keys()) == (1, [1])
    assert len(doc["list"]) == 3
    raises(TypeError("node is not a mapping"), doc["list"].keys)
    assert "a" in doc["m"] and 1 not in doc["n"] and "1" in doc["n"] and "0" not in doc["list"]
    assert doc["m"].get("missing", None) is None
    with pytest.raises(TypeError):
        doc["m"].get("a")


def test_view_members():
    doc = rt("# top\nm:   {a: 1,   b: [x]}  # c\n")
    view = doc["m"]
    assert repr(view) == "OstrelDocumentView(mapping)"
    assert view.unwrap() == view.to_dict() == {"a": 1, "b": ["x"]}
    assert view.unwrap() is not view.unwrap()
    assert view.range() == doc.node["m"].range() and view.range()[:2] == (2, 6)
    assert view.node.line == 2 and view.node.comment == "c"
    # Always written from the tree, never a slice of the loaded text.
    assert view.to_yaml() == b"{a: 1, b: [x]}  # c\n"
    assert ostrel.dumps(view) == b"a: 1\nb:\n  - x\n"
    assert ostrel.to_json(view) == b'{"a":1,"b":["x"]}'
    assert ostrel.OstrelDocumentView.get.__text_signature__ == "($self, key, default)"
    with pytest.raises(TypeError):
        ostrel.OstrelDocumentView()


def test_a_root_view_keeps_its_byte_order_mark_and_directives():
    doc = rt(b"\xef\xbb\xbf%YAML 1.2\n--- [a]\n--- [b]\n")
    assert doc[0].to_yaml() == b"\xef\xbb\xbf%YAML 1.2\n---\n[a]\n"


# ---- Cursors. ----


def test_cursor_positions_and_comments():
    doc = rt("# above a\na: 1  # note\n# above b\nb:\n  - x\n  # after\n")
    a = doc.node["a"]
    assert (a.comment, a.line, a.column, a.offset, a.end_offset) == ("note", 2, 4, 13, 14)
    assert a.range() == (2, 4, 2, 5)
    # The first entry's lines are kept on the mapping, later ones on the key.
    assert a.comment_before == "above a" and doc.node["b"].comment_before == "above b"
    assert doc.node["b"].comment_after == "after"
    assert doc.node["b"][0].comment_before is None and a.comment_after is None
    assert doc.node["b"].value == ["x"] and a.value == 1
    c = rt("c: !!str\n").node["c"]
    assert (c.value, c.tag, c.style) == ("", "!!str", "null")
    assert doc.node.comment_before == "above a"
    assert repr(a) == "OstrelNode(scalar)" and repr(doc.node) == "OstrelNode(mapping)"


@pytest.mark.parametrize(
    "text, style",
    [
        ("v: x", "plain"),
        ("v: 'x'", "single"),
        ('v: "x"', "double"),
        ("v: |\n  x\n", "literal"),
        ("v: >\n  x\n", "folded"),
        ("v: [x]", "flow"),
        ("v:\n  - x\n", "block"),
        ("v: {}", "flow"),
        ("v:", "null"),
        ("a: &x 1\nv: *x", "alias"),
    ],
)
def test_cursor_styles(text, style):
    assert rt(text).node["v"].style == style


@pytest.mark.parametrize(
    "text, source_tag, flags",
    [
        ("v: !env_var HOME", "!env_var", (False, True, False)),
        ("v: !secret pw", "!secret", (True, False, False)),
        ("v: !include other.yaml", "!include", (False, False, True)),
        ("v: !include_dir_merge_named d", "!include_dir_merge_named", (False, False, True)),
        ("v: !mytag x", "!mytag", (False, False, False)),
        ("v: !!str x", None, (False, False, False)),
        ("v: x", None, (False, False, False)),
    ],
)
def test_cursor_provenance_without_directive_options(text, source_tag, flags):
    node = rt(text).node["v"]
    assert node.source_tag == source_tag
    assert (node.is_secret, node.is_env_var, node.is_include) == flags
    assert node.source_target is None and node.file is None


def test_cursor_indexing():
    doc = rt("list: [a, b]\n1: one\nbase: &b {k: v}\nref: *b\n")
    assert isinstance(doc.node["list"][0], ostrel.OstrelNode)
    raises(IndexError("index out of range"), lambda: doc.node["list"]["0"])
    raises(IndexError("index out of range"), lambda: doc.node["list"][2])
    # Raw text: "1" reaches the key written 1; an integer is a position.
    assert doc.node["1"].value == "one"
    raises(KeyError("1"), lambda: doc.node[1])
    raises(TypeError("mapping keys must be str or int"), lambda: doc.node[None])
    # Through an alias to the anchored mapping: the path goes through it.
    k = doc.node["ref"]["k"]
    assert (k.value, k.line) == ("v", 3)
    assert "k" in doc.node["ref"] and "list" in doc.node and 1 not in doc.node
    assert "a" not in doc.node["list"]


def test_alias_cursors():
    doc = rt("a: &x {k: 1}\nb: *x\nc: [*x]\nd: 5\n")
    b = doc.node["b"]
    assert b.is_alias and not doc.node["a"].is_alias
    assert b.target.line == 1 and b.target.anchor == "x"
    assert doc.node["d"].target is None
    assert [n.line for n in doc.node["a"].aliases] == [2, 3]
    assert doc.node["d"].aliases == []
    assert b.value == {"k": 1}


def test_text_signatures():
    assert ostrel.OstrelNode.make_alias.__text_signature__ == "($self, name)"
    assert ostrel.OstrelNode.detach.__text_signature__ == "($self)"
    assert ostrel.OstrelNode.range.__text_signature__ == "($self)"


# ---- What aliases stand for. ----


BINDINGS = [
    # The definition completed last before the alias, in its document.
    "a: &x 1\nb: *x\nc: &x 2\nd: *x\n",
    "a: &x [1]\nb: {c: &x 2, d: *x}\ne: *x\n",
    "- &x [&x 1, *x]\n- *x\n",
    "? &k [a]\n: &k b\nc: *k\n",
    "{<<: &m {p: 1}, &q q: *m, r: *q}\n",
    "a: &x 1\n---\na: &x 2\nb: *x\n",
]


@pytest.mark.parametrize("text", BINDINGS)
def test_aliases_mean_what_the_plain_load_reads(text):
    doc = rt(text)
    plain = ostrel.loads_all(text)
    assert doc.to_dict() == (plain[0] if len(plain) == 1 else plain)
    for index, value in enumerate(plain):
        view = doc if len(plain) == 1 else doc[index]
        if isinstance(value, dict) and "<<" not in text:
            for key, expected in value.items():
                if not isinstance(key, tuple):
                    got = view[key]
                    assert (got.to_dict() if isinstance(got, ostrel.OstrelDocumentView) else got) == expected


# A key written as an alias of a scalar is the key that scalar reads as; of
# the pairs of one key the last wins, as in to_dict().
ALIAS_KEYS = [
    ("&a x: 1\n*a : 2\n", "x"),
    ("? &x\n: 1\n*x : 2\n", None),
    ("n: &n 0x10\n*n : sixteen\n", 16),
    ("k: &a x\n*a : {b: 1}\n", "x"),
    ("k: &a !!str 1\n1: int\n*a : str\nl: &l [1]\n*l : seq\n", "1"),
]
PADDING = "".join(f"p{i}: {i}\n" for i in range(20))


@pytest.mark.parametrize("padding", ["", PADDING], ids=["scanned", "indexed"])
@pytest.mark.parametrize("nested", [False, True], ids=["document", "view"])
@pytest.mark.parametrize("text, key", ALIAS_KEYS)
def test_a_key_written_as_an_alias_is_found_as_to_dict_finds_it(text, key, nested, padding):
    text = padding + text
    if nested:
        text = "top:\n" + "".join(f"  {line}\n" for line in text.splitlines())
    doc = rt(text)

    def mapping():
        return doc["top"] if nested else doc

    def reloaded():
        value = ostrel.loads(doc.to_yaml())
        return value["top"] if nested else value

    def plain(value):
        return value.to_dict() if isinstance(value, ostrel.OstrelDocumentView) else value

    expected = mapping().to_dict()[key]
    assert plain(mapping()[key]) == expected
    assert plain(mapping().get(key, "absent")) == expected
    if isinstance(key, str):
        assert key in mapping()
        assert mapping().node[key].value == expected
        assert doc.locate((["top"] if nested else []) + [key]).value == expected
    if isinstance(expected, dict):
        mapping()[key]["c"] = 3
        assert mapping().to_dict()[key] == reloaded()[key] == {**expected, "c": 3}
    mapping()[key] = 9
    assert mapping()[key] == mapping().to_dict()[key] == reloaded()[key] == 9
    del mapping()[key]
    assert key not in mapping().to_dict() and key not in reloaded()
    with pytest.raises(KeyError):
        mapping()[key]


@pytest.mark.parametrize(
    "text, expected",
    [
        ("base: &b {x: 1, y: 2}\nd: {<<: *b, y: 3}\n", {"x": 1, "y": 3}),
        ("base: &b {x: 1, y: 2}\nd: {y: 3, <<: *b}\n", {"x": 1, "y": 3}),
        ("a: &a {x: 1}\nb: &b {x: 2, z: 2}\nd: {<<: [*a, *b]}\n", {"x": 1, "z": 2}),
        ("d: {'<<': 1}\n", {"<<": 1}),
        ("d: {!!merge foo: {a: 1}}\n", {"a": 1}),
        ("d: {<<: }\n", {}),
        ("d: {<<: 5}\n", {"<<": 5}),
        ("d: {<<: 1, <<: [2, 3]}\n", {"<<": [1, 2, 3]}),
        ("d: {<<: [{a: 1}, 5]}\n", {"a": 1, "<<": [5]}),
        ("d: {<<: [[{a: 1}, 6], 5]}\n", {"a": 1, "<<": [[6], 5]}),
        # An ordinary "<<" keeps its value against merge leftovers.
        ("d: {'<<': 0, <<: 7}\n", {"<<": 0}),
        ("d: {<<: 7, '<<': 0}\n", {"<<": 0}),
        ("d: {<<: 7, '<<': 0, <<: 8}\n", {"<<": 0}),
    ],
)
def test_merge_keys(text, expected):
    doc = rt(text)
    assert doc.to_dict()["d"] == expected
    assert doc["d"].to_dict() == expected == doc.node["d"].value


def test_alias_cursors_follow_the_binding():
    doc = rt("a: &x 1\nb: *x\nc: &x 2\nd: *x\n")
    assert doc["d"] == 2 and doc["b"] == 1
    assert doc.node["d"].target.line == 3 and doc.node["b"].target.line == 1
    assert [n.line for n in doc.node["a"].aliases] == [2]
    assert [n.line for n in doc.node["c"].aliases] == [4]


def test_shared_objects():
    doc = rt("a: &x [1]\nb: *x\nm: {p: *x, q: *x}\n")
    value = doc.to_dict()
    assert value["a"] is value["b"] is value["m"]["p"]
    # An alias converted without its anchor expands it once per call.
    m = doc["m"].to_dict()
    assert m == {"p": [1], "q": [1]}


def test_views_on_aliases_read_their_definition():
    doc = rt("a: &x {k: 1, n: {z: 2}}\nb: *x\ns: &s [7, 8]\nt: *s\nu: *s\n")
    view = doc["b"]
    assert repr(view) == "OstrelDocumentView(alias)"
    assert (view["k"], view.get("k", 0), view.keys(), len(view)) == (1, 1, ["k", "n"], 2)
    assert "k" in view and "zz" not in view
    assert view.walk() == [(("k",), 1), (("n", "z"), 2)]
    # What they hand out carries the definition's path.
    assert view["n"].node.line == 1
    assert view.to_dict() == {"k": 1, "n": {"z": 2}}
    assert view.range() == doc.node["b"].range()
    assert doc["t"][1] == 8 and len(doc["u"]) == 2


def test_view_to_yaml_writes_outside_anchors_as_copies():
    doc = rt("base: &b {x: 1}\ncfg: {use: *b, own: &o [1], again: *o}\nref: *b\n")
    written = doc["cfg"].to_yaml()
    assert b"*b" not in written and b"&o" in written and b"*o" in written
    assert ostrel.loads(written) == {"use": {"x": 1}, "own": [1], "again": [1]}
    assert ostrel.loads(doc["ref"].to_yaml()) == {"x": 1}


def test_deep_expansions_on_a_small_thread(run_python):
    # A hundred aliases inside one another (the most a copy follows), each
    # inside 990 levels of its own: the value nests about 99,000 levels deep.
    out = run_python(
        """
        import threading
        import ostrel
        text = "a0: &a0 x\\n" + "".join(
            f"a{i}: &a{i} " + "[" * 990 + f"*a{i - 1}" + "]" * 990 + "\\n" for i in range(1, 100)
        ) + "r: *a99\\n? *a99\\n: k\\n"
        threading.stack_size(128 * 1024)
        result = []
        # What the calls return goes back to the main thread to be freed:
        # the interpreter frees a value this deep by recursing itself (since
        # 3.13 almost to its C recursion limit), past what this thread holds.
        kept = []

        def depth(value):
            levels = 0
            while isinstance(value, list):
                value, levels = value[0], levels + 1
            return levels, value

        def run():
            doc = ostrel.loads(text, option=ostrel.OPT_ROUND_TRIP)
            kept.append(doc["r"].to_dict())
            result.append(depth(kept[-1]))
            kept.append(doc.node["r"].value)
            result.append(depth(kept[-1]))
            kept.append(doc.to_dict())
            result.append(depth(kept[-1]["r"]))
            kept.append(doc.walk())
            result.append(kept[-1][-1][0])
            kept.append(doc.keys())
            result.append(depth(next(k for k in kept[-1] if isinstance(k, list))))
            result.append(len(doc["r"].to_yaml()))
            result.append(doc["nope"] if "nope" in doc else None)

        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
        print(repr(result))
        """
    )
    levels = 99 * 990
    assert eval(out) == [(levels, "x")] * 3 + [("r",), (levels, "x"), 2 * levels + 2, None]


# ---- Handles of other documents. ----


def test_views_and_cursors_of_a_later_document():
    doc = rt("--- {a: &x 1, b: *x}\n--- {a: &x 2, b: *x, c: [1, {d: 3}]}\n")
    second = doc[1]
    assert (second["a"], second["b"]) == (2, 2)
    assert second["c"][1]["d"] == 3
    assert second["c"].node.line == 2
    assert second.node["b"].target.value == 2
    assert second.walk()[-1] == (("c", 1, "d"), 3)
    assert second.keys() == ["a", "b", "c"] and len(second) == 3
    assert second.to_yaml() == b"---\n{a: &x 2, b: *x, c: [1, {d: 3}]}\n"
    assert doc.node.value == {"a": 1, "b": 1}


# ---- Stale handles and borrows. ----


def test_stale_handles(testing):
    doc = rt("m: {a: 1}\n")
    view, cursor = doc["m"], doc.node["m"]["a"]
    testing.assign_root(doc, {"x": 1})
    assert repr(view) == "OstrelDocumentView(<stale>)" and repr(cursor) == "OstrelNode(<stale>)"
    assert view.get("a", 0) == 0
    for call in (lambda: view["a"], view.keys, lambda: len(view), view.walk, view.to_dict, view.to_yaml,
                 view.range, lambda: "a" in view):
        raises(KeyError("stale view"), call)
    for call in (lambda: cursor.value, lambda: cursor.line, lambda: cursor.comment_before, lambda: cursor["x"],
                 lambda: "a" in cursor, cursor.range):
        raises(KeyError("stale node"), call)
    assert repr(view.node) == "OstrelNode(<stale>)"
    # The same key again: the handles resolve again, to the new node.
    testing.assign_root(doc, {"m": {"a": 3}})
    assert view["a"] == 3 and cursor.value == 3 and cursor.line == 1
    # Handles of a later document go stale and come back with that document.
    doc = rt("--- {a: 1}\n--- {c: [1, 2]}\n")
    items, item = doc[1]["c"], doc[1].node["c"][1]
    testing.assign_root(doc, 5, 1)
    raises(KeyError("stale view"), lambda: items[0])
    raises(KeyError("stale node"), lambda: item.value)
    testing.assign_root(doc, {"c": [7, 8, 9]}, 1)
    assert (items[2], item.value, doc.node["a"].value) == (9, 8, 1)


def test_handles_keep_their_document_alive():
    cursor = rt("a: {b: 1}\n")["a"].node["b"]
    assert cursor.value == 1


READS = {
    "view[]": lambda d: d["m"]["a"],
    "view.get": lambda d: d["m"].get("a", None),
    "view.keys": lambda d: d["m"].keys(),
    "view.walk": lambda d: d["m"].walk(),
    "node.value": lambda d: d.node["m"].value,
    "node[]": lambda d: d.node["m"]["a"].line,
    "doc[]": lambda d: d["m"]["a"],
    "doc.get": lambda d: d.get("m", None) is not None,
    "doc.walk": lambda d: d.walk(),
    "in": lambda d: "m" in d,
    "anchors": lambda d: d.anchors,
    "locate": lambda d: d.locate(["m"]).line,
}


@pytest.mark.parametrize("name", sorted(READS))
def test_reads_take_shared_borrows(testing, name):
    doc = rt("m: {a: 1}\n")
    read = READS[name]
    expected = read(doc)
    assert testing.while_borrowed(doc, "shared", lambda: read(doc)) == expected
    # Inside an edit: RuntimeError from the document's own members, the
    # panic exception (a BaseException) through item access and handles.
    with pytest.raises(BaseException, match="^Already mutably borrowed"):
        testing.while_borrowed(doc, "exclusive", lambda: read(doc))


def test_a_key_that_edits_the_document_during_a_lookup(testing):
    doc = rt("m: {a: 1, b: 2}\n")
    view = doc["m"]
    before = doc.to_yaml()
    seen = []

    class Meddler:
        def __init__(self, edit):
            self.edit = edit

        def __eq__(self, other):
            try:
                self.edit()
            except BaseException as error:  # the panic exception included
                seen.append(str(error))
            return False

        __hash__ = object.__hash__

    for edit in (
        lambda: doc.__delitem__("m"),
        lambda: doc.__setitem__("m", 1),
        lambda: view.__delitem__("a"),
        lambda: view.__setitem__("a", 5),
    ):
        with pytest.raises(KeyError):
            view[Meddler(edit)]
    assert seen and all(message.startswith("Already borrowed") for message in seen)
    assert doc.to_yaml() == before and view.to_dict() == {"a": 1, "b": 2}


# ---- The corpus. ----


def plain_leaves(value, path=()):
    if isinstance(value, dict):
        for key, item in value.items():
            yield from plain_leaves(item, path + (key,))
    elif isinstance(value, list):
        for index, item in enumerate(value):
            yield from plain_leaves(item, path + (index,))
    else:
        yield path, value


@pytest.mark.skipif(not (SHARED / "bench-data").is_dir(), reason="../shared is not available")
def test_walk_gives_the_leaves_of_the_plain_load():
    checked = 0
    for path in sorted((SHARED / "bench-data").iterdir()):
        if path.suffix not in (".yaml", ".yml"):
            continue
        data = path.read_bytes()
        values = ostrel.loads_all(data)
        doc = rt(data)
        for index, value in enumerate(values):
            walked = (doc if len(values) == 1 else doc[index]).walk() if isinstance(value, (dict, list)) else None
            if walked is None:
                continue
            # A key written twice is walked twice; the plain load keeps its
            # first place and its last value.
            latest = {}
            for leaf_path, leaf in walked:
                latest[leaf_path] = leaf
            assert list(latest.items()) == list(plain_leaves(value)), f"{path} document {index}"
            checked += 1
    assert checked > 10
