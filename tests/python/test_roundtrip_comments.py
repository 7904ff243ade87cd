"""Comments of round-trip documents stay with the entry they stand in through
edits of other entries, save and reload: the comment after an empty value,
comment lines under a nested collection, and what `comment_after` sets.
Written again, a comment read from a text keeps the bytes after its "#"."""

import pytest

import ostrel

RT = ostrel.OPT_ROUND_TRIP


def rt(text):
    return ostrel.loads(text, option=RT)


def at(doc, path):
    node = doc.node
    for step in path:
        node = node[step]
    return node


def saved_and_loaded(doc, tmp_path):
    target = tmp_path / "doc.yaml"
    doc.save(str(target))
    return rt(target.read_bytes())


FUNDING = (
    "github: # Replace with up to 4 GitHub Sponsors-enabled usernames\n"
    "patreon: # Replace with a single Patreon username\n"
    "custom: # Replace with up to 4 custom sponsorship URLs\n"
)

EDITED = [
    # An empty value keeps the comment on its key's line, with nothing
    # written before it, whichever neighbour changes or goes.
    ("x: 1\na: # about a\nb: 1\n", lambda d: d.__delitem__("b"), b"x: 1\na: # about a\n"),
    (
        "a: # about a\nb: 1  # about b\nc: # about c\nd: 2\n",
        lambda d: d.__setitem__("b", 5),
        b"a: # about a\nb: 5  # about b\nc: # about c\nd: 2\n",
    ),
    (FUNDING, lambda d: d.__delitem__("custom"), b"".join(FUNDING.encode().splitlines(keepends=True)[:2])),
    (FUNDING, lambda d: d.__setitem__("ko_fi", "me"), (FUNDING + "ko_fi: me\n").encode()),
    ("x: 1\nt: !!str    # tagged\nb: 1\n", lambda d: d.__delitem__("b"), b"x: 1\nt: !!str    # tagged\n"),
    ("x: 1\n? k  # explicit\nb: 1\n", lambda d: d.__delitem__("b"), b"x: 1\n? k\n:  # explicit\n"),
    ("x: 1\n: # no key\nb: 1\n", lambda d: d.__delitem__("b"), b"x: 1\nnull: # no key\n"),
    # A scalar over several lines keeps the comment after its last line.
    (
        'a: "two\n  lines"  # about a\nb: plain\n  words # about b\nc: 1\n',
        lambda d: d.__delitem__("c"),
        b'a: "two lines"  # about a\nb: plain words # about b\n',
    ),
    ("s:\n- 1\n- # empty item\n- 3\n", lambda d: d["s"].__delitem__(2), b"s:\n- 1\n- # empty item\n"),
    # Comment lines under a nested collection are its foot, wherever it stands.
    ("x:\n  y: 1\n  # about y\nz: 2\n", lambda d: d.__delitem__("z"), b"x:\n  y: 1\n  # about y\n"),
    (
        "x:\n  y:\n    - 1\n    # about the list\n  # about y\nz: 2\n",
        lambda d: d.__delitem__("z"),
        b"x:\n  y:\n    - 1\n    # about the list\n  # about y\n",
    ),
    (
        "- name: a\n  # more about a\n- name: b\n",
        lambda d: d.__delitem__(1),
        b"- name: a\n  # more about a\n",
    ),
    (
        "a:\n  b: 1\n  # about b\n---\nc: 1\n",
        lambda d: d[0]["a"].__setitem__("b", 2),
        b"a:\n  b: 2\n  # about b\n---\nc: 1\n",
    ),
    # Comment lines keep their order when their indentation grows after one
    # at an outer collection's column.
    (
        "a:\n  b:\n    e: 1\n  # one\n    # two\nz: 1\n",
        lambda d: d.__setitem__("z", 2),
        b"a:\n  b:\n    e: 1\n  # one\n  # two\nz: 2\n",
    ),
]


@pytest.mark.parametrize("text, edit, expected", EDITED)
def test_comments_stay_with_their_entry(text, edit, expected):
    doc = rt(text)
    edit(doc)
    out = doc.to_yaml()
    assert out == expected
    # Written again from its own trees, the text stays as it is.
    again = rt(out)
    again.node.comment_after = again.node.comment_after
    assert again.to_yaml() == out


def test_empty_value_comment_through_save_and_reload(tmp_path):
    doc = rt("x: 1\na: # about a\nb: 1\n")
    assert doc.node["a"].comment == "about a"
    assert doc.node["b"].comment_before is None
    doc["x"] = 2
    doc = saved_and_loaded(doc, tmp_path)
    assert doc.node["a"].comment == "about a"
    del doc["b"]
    doc = saved_and_loaded(doc, tmp_path)
    assert doc.node["a"].comment == "about a"
    assert doc.to_dict() == {"x": 2, "a": None}
    # Set on an empty value, the comment follows the colon alone.
    doc.node["a"].comment = "changed"
    assert doc.to_yaml() == b"x: 2\na: # changed\n"


FOOT_PLACES = [
    # (text, path of the block collection, the next entry's path)
    ("x:\n  y: 1\nz: 2\n", ["x"], ["z"]),
    ("x:\n  - 1\nz: 2\n", ["x"], ["z"]),
    ("x:\n- 1\nz: 2\n", ["x"], ["z"]),
    ("x:\n- a: 1\nz: 2\n", ["x"], ["z"]),
    ("x:\n- a: 1\nz: 2\n", ["x", 0], ["z"]),
    ("- a: 1\n  b: 2\n- c\n", [0], [1]),
    ("- - 1\n  - 2\n- c\n", [0], [1]),
    ("-\n  - 1\n- c\n", [0], [1]),
    ("x:\n  y:\n    a: 1\n  w: 2\nz: 3\n", ["x", "y"], ["x", "w"]),
    ("x:\n  y:\n    a: 1\nz: 3\n", ["x", "y"], ["z"]),
    ("x:\n  y:\n    - a: 1\nz: 3\n", ["x", "y"], ["z"]),
    ("x:\n  y:\n    a: 1\n---\nz: 3\n", ["x", "y"], None),
]


@pytest.mark.parametrize("text, path, following", FOOT_PLACES)
def test_comment_after_stays_the_collections(text, path, following, tmp_path):
    doc = rt(text)
    at(doc, path).comment_after = "end of it\nsecond line"
    expected = ostrel.loads_all(text)
    for _ in range(2):
        doc = saved_and_loaded(doc, tmp_path)
        assert at(doc, path).comment_after == "end of it\nsecond line"
        assert ostrel.loads_all(doc.to_yaml()) == expected
        if following is not None:
            assert at(doc, following).comment_before is None
        # A no-op edit: written anew from the trees that came back.
        doc.node.comment_after = doc.node.comment_after
    if following is not None:
        # Deleting the next entry leaves it in place.
        container = doc if len(following) == 1 else doc[following[0]]
        del container[following[-1]]
        doc = saved_and_loaded(doc, tmp_path)
        assert at(doc, path).comment_after == "end of it\nsecond line"


VERBATIM = [
    # A cloud-init file is recognised by its first line only.
    ("#cloud-config\npackages:\n  - git\n", lambda d: d.__setitem__("added", 1),
     b"#cloud-config\npackages:\n  - git\nadded: 1\n"),
    (
        "#!/usr/bin/env ansible-playbook\n- hosts: all\n  #become: true\n  tasks: []\n",
        lambda d: d[0].__setitem__("hosts", "web"),
        b"#!/usr/bin/env ansible-playbook\n- hosts: web\n  #become: true\n  tasks: []\n",
    ),
    # Commented-out entries, a tab, "##": head, inline and foot lines alike;
    # only the white space at their ends goes.
    (
        "list:\n#- item\n  - kept #\tnote\n#key: value\n#\ttab\nx: 1\n",
        lambda d: d.__setitem__("x", 2),
        b"list:\n  #- item\n  - kept #\tnote\n#key: value\n#\ttab\nx: 2\n",
    ),
    ("x:\n  y: 1 ##y  \n  #end  \n#\n", lambda d: d.__setitem__("z", 2), b"x:\n  y: 1 ##y\n  #end\nz: 2\n#\n"),
    # A value assigned in place of a commented one keeps the comment.
    ("a: x   #  two\n", lambda d: d.__setitem__("a", "l1\nl2\n"), b'a: "l1\\nl2\\n"   #  two\n'),
]


@pytest.mark.parametrize("text, edit, expected", VERBATIM)
def test_comments_keep_their_bytes(text, edit, expected):
    doc = rt(text)
    edit(doc)
    assert doc.to_yaml() == expected


def _set_value(path, value):
    def edit(doc):
        at(doc, path).value = value

    return edit


# A block scalar's header comment lives in the scalar's source; a new value
# takes it as its inline comment, with its bytes and the blanks before it,
# through the document, a view, a sequence, the value setter and at a root.
HEADER_COMMENTS = [
    ("a: |  #keep\n  old\nb: 1\n", lambda d: d.__setitem__("a", "new\n"), ["a"],
     b'a: "new\\n"  #keep\nb: 1\n', "new\n"),
    ("a: |  #keep\n  old\n", _set_value(["a"], "new\nx\n"), ["a"], b'a: "new\\nx\\n"  #keep\n', "new\nx\n"),
    ("m:\n  a: >-2\t#!x  y \n     old\n", lambda d: d["m"].__setitem__("a", 5), ["m", "a"],
     b"m:\n  a: 5 #!x  y\n", 5),
    ("- |+ #\n  old\n\n- 2\n", lambda d: d.__setitem__(0, None), [0], b"- null #\n- 2\n", None),
    ("--- |  #cloud-config\n  old\n", _set_value([], 7), [], b"---\n7  #cloud-config\n", 7),
]


@pytest.mark.parametrize("text, edit, path, expected, value", HEADER_COMMENTS)
def test_a_block_scalars_header_comment_stays_with_a_new_value(text, edit, path, expected, value):
    doc = rt(text)
    edit(doc)
    assert doc.to_yaml() == expected
    again = rt(doc.to_yaml())
    assert at(again, path).value == value
    assert at(doc, path).comment is not None
    assert at(again, path).comment == at(doc, path).comment


def _set_anchor(path, name):
    def edit(doc):
        at(doc, path).anchor = name

    return edit


def _set_comment_before(path, text):
    def edit(doc):
        at(doc, path).comment_before = text

    return edit


# Edits that mark the block scalar itself changed, without replacing it: the
# header comment stays on its header line, and the getter reads it before.
HEADER_COMMENTS_OF_A_KEPT_SCALAR = [
    ("a: |  #keep\n  x\n", _set_anchor(["a"], "n"), ["a"], b"a: &n |  #keep\n  x\n"),
    ("a: &n >-\t# folded\n  x\n", _set_anchor(["a"], "n"), ["a"], b"a: &n >- # folded\n  x\n"),
    ("a: &n |  #keep\n  x\n", _set_anchor(["a"], None), ["a"], b"a: |  #keep\n  x\n"),
    ("- |  #keep\n  x\n- y\n", _set_comment_before([0], "above"), [0], b"# above\n- |  #keep\n    x\n- y\n"),
]


@pytest.mark.parametrize("text, edit, path, expected", HEADER_COMMENTS_OF_A_KEPT_SCALAR)
def test_a_block_scalars_header_comment_stays_when_the_scalar_is_edited(text, edit, path, expected):
    doc = rt(text)
    comment = at(doc, path).comment
    assert comment is not None
    edit(doc)
    assert doc.to_yaml() == expected
    assert at(doc, path).comment == comment
    assert at(rt(doc.to_yaml()), path).comment == comment


def test_a_header_comment_cleared_or_replaced_stays_so_under_a_new_value():
    doc = rt("a: |  #keep\n  old\nb: >  #keep\n  old\n")
    doc.node["a"].comment = None
    doc.node["b"].comment = "mine"
    doc["a"] = "x"
    doc["b"] = "y"
    assert doc.to_yaml() == b"a: x\nb: y # mine\n"


def test_included_files_keep_their_comment_bytes(tmp_path):
    (tmp_path / "inc.yaml").write_text("#cloud-config\nx: 1 #!one\n#- item\ny:\n  z: 1\n  #\tfoot\n")
    doc = ostrel.loads(
        "a: !include inc.yaml\n",
        option=RT | ostrel.OPT_INCLUDES,
        include_dir=str(tmp_path),
        root_path=str(tmp_path / "main.yaml"),
    )
    doc["a"]["x"] = 2
    assert ostrel.dump_includes_map(doc) == {
        str(tmp_path / "inc.yaml"): b"#cloud-config\nx: 2 #!one\n#- item\ny:\n  z: 1\n  #\tfoot\n"
    }


def test_comment_texts_read_and_set_without_the_space_after_the_hash():
    doc = rt("#cloud-config\na: 1 #!x\nb: 2 #  two\nc:\n  d: 1\n  #\tfoot\n  # foot\n")
    assert doc.node["a"].comment_before == "cloud-config"
    assert doc.node["a"].comment == "!x"
    assert doc.node["b"].comment == " two"
    assert doc.node["c"].comment_after == "\tfoot\nfoot"
    # Set through a handle, a comment is written "# text"; what reads back is
    # what was set.
    doc.node["a"].comment = doc.node["a"].comment
    doc.node["b"].comment = doc.node["b"].comment
    doc.node["c"].comment_after = "one\n\n two"
    doc.node["a"].comment_before = ""
    assert doc.to_yaml() == b"#\na: 1 # !x\nb: 2 #  two\nc:\n  d: 1\n  # one\n  #\n  #  two\n"
    again = rt(doc.to_yaml())
    assert again.node["a"].comment == "!x"
    assert again.node["b"].comment == " two"
    assert again.node["c"].comment_after == "one\n\n two"
    assert again.node["a"].comment_before == ""
