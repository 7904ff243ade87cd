"""dump_includes_map and dump_includes: the texts of the included files of a
document loaded with directives, and writing the edited ones back."""

import os
import stat
import tempfile
from pathlib import Path

import pytest

import ostrel
from ostrel import exceptions as exc
from tree_equality import same_tree

OPT = ostrel.OPT_ROUND_TRIP | ostrel.OPT_INCLUDES


@pytest.fixture
def conf(tmp_path):
    path = tmp_path.resolve() / "conf"
    path.mkdir()
    return path


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    return path


def load(conf, text, option=OPT):
    return ostrel.loads(text, option=option, include_dir=str(conf), root_path=str(conf / "main.yaml"))


def test_documents_without_an_include_table(conf):
    doc = ostrel.loads("a: 1\n", option=ostrel.OPT_ROUND_TRIP)
    for call in (ostrel.dump_includes, ostrel.dump_includes_map):
        with pytest.raises(ValueError, match="^document was not loaded with OPT_INCLUDES; nothing to write back$"):
            call(doc)
    write(conf / "secrets.yaml", "pw: x\n")
    doc = load(conf, "a: !secret pw\n", ostrel.OPT_ROUND_TRIP | ostrel.OPT_SECRETS)
    assert ostrel.dump_includes_map(doc) == {}
    assert ostrel.dump_includes(doc) is None
    assert (conf / "secrets.yaml").read_text() == "pw: x\n"


def test_the_map_holds_every_included_file_once(conf, testing):
    write(conf / "b.yaml", "# b\nx: 1\n")
    write(conf / "a.yaml", "- !include b.yaml\n")
    write(conf / "d" / "listed.yaml", "- !include ../c.yaml\n")
    write(conf / "c.yaml", "c\n")
    doc = load(conf, "one: !include a.yaml\ntwo: !include b.yaml\nthree: !include_dir_list d\n")
    got = ostrel.dump_includes_map(doc)
    # In the order files first come; the loaded text and listed files are not in it.
    assert list(got.items()) == [
        (str(conf / "a.yaml"), b"- !include b.yaml\n"),
        (str(conf / "b.yaml"), b"# b\nx: 1\n"),
        (str(conf / "c.yaml"), b"c\n"),
    ]
    # Both copies of b.yaml edited alike: one text.
    testing.set_scalar(doc, ("one", 0, "x"), "2")
    testing.set_scalar(doc, ("two", "x"), "2")
    assert ostrel.dump_includes_map(doc)[str(conf / "b.yaml")] == b"# b\nx: 2\n"
    # The loaded text itself is re-emitted by to_yaml, never written back.
    assert doc.to_yaml() == b"one: !include a.yaml\ntwo: !include b.yaml\nthree: !include_dir_list d\n"


@pytest.mark.parametrize("edits", [[("c", "v")], [("b", "v"), ("c", "v")]], ids=["one copy", "both copies"])
def test_conflicting_copies_are_refused_before_anything_is_written(conf, testing, edits):
    # Both copies edited differently, or one edited and the other not: the
    # file cannot take both, and saving one would change what the other reads.
    first = write(conf / "first.yaml", "v: 1\n")
    twice = write(conf / "twice.yaml", "v: 1\n")
    main = write(conf / "main.yaml", "a: !include first.yaml\nb: !include twice.yaml\nc: !include twice.yaml\n")
    doc = load(conf, main.read_text())
    doc.set_origin(str(main))
    testing.set_scalar(doc, ("a", "v"), "edited")
    for at, (path, text) in enumerate(edits):
        testing.set_scalar(doc, (path, text), f"edited{at}")
    for call in (ostrel.dump_includes, ostrel.dump_includes_map, lambda d: d.save(), lambda d: d.save(str(main))):
        with pytest.raises(exc.OstrelIncludeError) as info:
            call(doc)
        error = info.value
        assert type(error) is exc.OstrelIncludeError
        assert str(error) == (
            f"'{twice}' is included more than once with conflicting edits; write-back cannot store two "
            f"different versions of one file in {twice}"
        )
        assert error.file == str(twice) and error.include_stack == [] and error.line is None
    assert first.read_text() == "v: 1\n" and twice.read_text() == "v: 1\n"


@pytest.mark.parametrize(
    "edit, refusal",
    [
        (lambda d: setattr(d.node["inc"]["z"], "anchor", "q"), "renaming anchor '&a'"),
        (lambda d: setattr(d.node["inc"]["z"], "anchor", None), "removing anchor '&a'"),
        (lambda d: d["inc"].__delitem__("z"), "deleting this node would remove anchor '&a'"),
        (lambda d: d.node["inc"]["z"].make_alias("a"), "replacing this node by an alias would remove anchor '&a'"),
        (lambda d: setattr(d.node["p"], "anchor", "y"), "anchor name 'y' is already used by another node"),
        (lambda d: d.__delitem__("d"), "deleting this node would remove anchor '&y'"),
        (lambda d: d.node["d"].make_alias("a"), "replacing this node by an alias would remove anchor '&y'"),
    ],
    ids=[
        "rename",
        "clear",
        "delete",
        "make_alias",
        "reuse a directive's name",
        "delete a directive",
        "alias in place of a directive",
    ],
)
def test_edits_never_bind_an_alias_of_an_included_file_to_another_definition(conf, edit, refusal):
    # Each file binds its aliases to its own definitions: w to the second
    # &a of f.yaml, c to the loaded text's. e is bound to the anchor written
    # on the directive, which stays on its line: e reads None, and stays so.
    write(conf / "f.yaml", "x: &a 1\ny: *a\nz: &a 2\nw: *a\n")
    write(conf / "g.yaml", "v\n")
    doc = load(conf, "p: 0\na: &a 0\ninc: !include f.yaml\nc: *a\nd: &y !include g.yaml\ne: *y\n")
    values = doc.to_dict()
    assert values["inc"]["w"] == 2 and values["c"] == 0 and values["e"] is None
    texts = ostrel.dump_includes_map(doc)
    written = doc.to_yaml()
    with pytest.raises(ValueError) as info:
        edit(doc)
    assert str(info.value).startswith(refusal)
    assert doc.to_dict() == values
    assert ostrel.dump_includes_map(doc) == texts and doc.to_yaml() == written


def test_dump_includes_writes_the_edited_files_where_they_were_read(conf, testing):
    edited = write(conf / "sub" / "edited.yaml", "# keep me\nport: 80   # web\nname: x\n")
    untouched = write(conf / "untouched.yaml", "same: 1\n")
    edited.chmod(0o600)
    before = os.stat(untouched)
    doc = load(conf, "e: !include sub/edited.yaml\nu: !include untouched.yaml\n")
    testing.set_scalar(doc, ("e", "port"), "8080")
    assert ostrel.dump_includes(doc, include_dir="/elsewhere") is None
    assert edited.read_text() == "# keep me\nport: 8080   # web\nname: x\n"
    assert stat.S_IMODE(os.stat(edited).st_mode) == 0o600
    after = os.stat(untouched)
    assert (after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns)
    assert not os.path.exists("/elsewhere")
    assert sorted(p.name for p in conf.rglob("*")) == ["edited.yaml", "sub", "untouched.yaml"]


def test_a_linked_include_stays_a_link(conf, testing):
    target = write(conf / "real" / "target.yaml", "v: 1\n")
    os.symlink("real/target.yaml", conf / "link.yaml")
    doc = load(conf, "a: !include link.yaml\n")
    testing.set_scalar(doc, ("a", "v"), "2")
    ostrel.dump_includes(doc)
    assert os.path.islink(conf / "link.yaml")
    assert target.read_text() == "v: 2\n"


@pytest.mark.parametrize("swapped", ["part.yaml", "sub"])
@pytest.mark.parametrize("save", [False, True])
def test_a_link_swapped_in_after_loading_is_not_written_through(conf, testing, swapped, save):
    # Between load and write-back the file, or its directory, becomes a link
    # to outside: writing through it would replace a file never read.
    outside = conf.parent / "outside"
    write(outside / "part.yaml", "precious\n")
    write(conf / "sub" / "part.yaml", "v: 1\n")
    doc = load(conf, "a: !include sub/part.yaml\n")
    testing.set_scalar(doc, ("a", "v"), "2")
    moved, target = (conf / "sub" / "part.yaml", outside / "part.yaml") if swapped == "part.yaml" else (conf / "sub", outside)
    os.rename(moved, moved.with_name("moved"))
    os.symlink(target, moved)
    with pytest.raises(OSError if save else ValueError) as info:
        doc.save() if save else ostrel.dump_includes(doc)
    assert str(info.value) == f"cannot write {conf}/sub/part.yaml: Too many levels of symbolic links (os error 40)"
    assert sorted(p.name for p in outside.iterdir()) == ["part.yaml"]
    assert (outside / "part.yaml").read_text() == "precious\n"


def test_files_whose_root_is_a_directive_keep_their_text(conf, testing):
    write(conf / "top.yaml", "!include mid.yaml  # top\n")
    write(conf / "mid.yaml", "!include leaf.yaml\n")
    leaf = write(conf / "leaf.yaml", "v: 1\n")
    write(conf / "secrets.yaml", "pw: {user: u, pass: hunter2}\n")
    hidden = write(conf / "hidden.yaml", "!secret pw\n")
    doc = load(conf, "a: !include top.yaml\nh: !include hidden.yaml\n", OPT | ostrel.OPT_SECRETS)
    testing.set_scalar(doc, ("a", "v"), "2")
    testing.set_scalar(doc, ("h", "pass"), "changed-secret")
    assert ostrel.dump_includes_map(doc) == {
        str(conf / "top.yaml"): b"!include mid.yaml  # top\n",
        str(conf / "mid.yaml"): b"!include leaf.yaml\n",
        str(leaf): b"v: 2\n",
        str(hidden): b"!secret pw\n",
    }
    ostrel.dump_includes(doc)
    assert leaf.read_text() == "v: 2\n"
    for path in conf.iterdir():
        assert "changed-secret" not in path.read_text() and "hunter2" not in path.read_text().replace(
            "pass: hunter2", ""
        )
    assert (conf / "secrets.yaml").read_text() == "pw: {user: u, pass: hunter2}\n"


def test_comments_of_directive_results_stay_in_their_files(conf, testing):
    write(conf / "secrets.yaml", "# rotated from old-password\npw: hunter2  # do not share\n")
    write(conf / "part.yaml", "# part's header\nx: 1  # part's own\n")
    doc = load(conf, "a: !include part.yaml\nb: !secret pw\nc: 1\n", OPT | ostrel.OPT_SECRETS)
    testing.set_scalar(doc, ("c",), "2")
    assert doc.to_yaml() == b"a: !include part.yaml\nb: !secret pw\nc: 2\n"
    testing.set_scalar(doc, ("a", "x"), "2")
    assert ostrel.dump_includes_map(doc) == {str(conf / "part.yaml"): b"# part's header\nx: 2  # part's own\n"}


@pytest.fixture
def marked(conf, monkeypatch):
    """Files for directives of every kind, and the options that expand them."""
    monkeypatch.setenv("OSTREL_T_V", "v")
    write(conf / "g.yaml", "k: 1\n")
    # An included root with an anchor, tag and comment of its own, which
    # belong to its file.
    write(conf / "own.yaml", "&r !!seq [1, 2]  # own's\n")
    write(conf / "secrets.yaml", "pw: hunter2\n")
    write(conf / "d" / "x.yaml", "x: 1\n")
    return OPT | ostrel.OPT_SECRETS | ostrel.OPT_ENV_VAR


@pytest.mark.parametrize(
    "text",
    [
        "d: &y !include g.yaml  # note\ne: *y\nf: 2\n",
        "d: &y !include_dir_list d  #note\ne: *y\nf: 2\n",
        "d: &y !include_dir_named d  #!keep\ne: *y\nf: 2\n",
        "d: &y !include_dir_merge_list d # note\ne: *y\nf: 2\n",
        "d: &y !include_dir_merge_named d  # note\ne: *y\nf: 2\n",
        "d: &y !secret pw  #- pw: old\ne: *y\nf: 2\n",
        "d: &y !env_var OSTREL_T_V fallback  # note\ne: *y\nf: 2\n",
        "d: &y !include own.yaml  # note\ne: *y\nf: 2\n",
        # Sequence items, with the comment lines and blank lines above them.
        "l:\n- 1\n\n# above\n- &y !include g.yaml  # note\n- *y\n- !secret pw\nf: 2\n",
        "l:\n- - &y !env_var OSTREL_T_V  # note\n  - *y\nf: 2\n",
        # Comment lines between a key and its value.
        "d:\n  # between\n  &y !include_dir_named d  # note\ne: *y\nf: 2\n",
        # In brackets: the directive's anchor, none of its content's.
        "d: [&y !include own.yaml, *y, {k: !secret pw}]\nf: 2\n",
    ],
)
def test_an_edited_document_writes_each_directive_as_it_was_written(conf, marked, text):
    doc = load(conf, text, marked)
    values = doc.to_dict()
    doc["f"] = 3
    written = doc.to_yaml()
    assert written == text.replace("f: 2", "f: 3").encode()
    values["f"] = 3
    assert doc.to_dict() == values
    assert load(conf, written, marked).to_dict() == values


def test_a_directive_root_keeps_what_stood_before_its_document(conf, marked, testing):
    # The included root's own directives, marker, byte-order mark, anchor,
    # tag and comment belong to its file.
    tagged = write(conf / "tagged.yaml", "\ufeff%TAG !e! tag:e:\n--- &r !e!x {k: 1}  # own\n")
    text = "%YAML 1.2\n---\n# top\n&y !include tagged.yaml  # note\n# end\n"
    doc = load(conf, text, marked)
    testing.touch(doc)
    assert doc.to_yaml() == text.encode()
    doc["k"] = 2
    assert doc.to_yaml() == text.encode()
    rendered = "\ufeff%TAG !e! tag:e:\n---\n!e!x &r {k: 2}  # own\n".encode()
    assert ostrel.dump_includes_map(doc)[str(tagged)] == rendered
    # A later document of the stream.
    text = "f: 2\n---\n# top\n&y !include own.yaml  # note\n# end\n"
    doc = load(conf, text, marked)
    doc[0]["f"] = 3
    assert doc.to_yaml() == text.replace("f: 2", "f: 3").encode()


def test_a_directive_inside_an_edited_included_file_is_written_as_it_was(conf, marked):
    nested = write(conf / "nested.yaml", "a: &q !include g.yaml  # inner\nb: *q\nc: 1\n")
    doc = load(conf, "n: !include nested.yaml\n", marked)
    doc["n"]["c"] = 2
    assert ostrel.dump_includes_map(doc)[str(nested)] == b"a: &q !include g.yaml  # inner\nb: *q\nc: 2\n"
    ostrel.dump_includes(doc)
    assert load(conf, "n: !include nested.yaml\n", marked).to_dict() == {"n": {"a": {"k": 1}, "b": None, "c": 2}}


def test_a_value_in_place_of_a_directive_keeps_what_was_written_with_it(conf, marked):
    text = "x: &x 0\nd: &y !include own.yaml  # note\ne: *y\ns: !secret pw  # pw\ni: !include own.yaml #i\n"
    doc = load(conf, text, marked)
    doc["d"] = 5
    # The directive's anchor and comment stay; its content's go with it. The
    # alias now reads what it names.
    assert doc.to_yaml() == b"x: &x 0\nd: &y 5  # note\ne: *y\ns: !secret pw  # pw\ni: !include own.yaml #i\n"
    # An alias in place of a directive, included content or not.
    doc.node["s"].make_alias("x")
    doc.node["i"].make_alias("x")
    written = doc.to_yaml()
    assert written == b"x: &x 0\nd: &y 5  # note\ne: *y\ns: *x  # pw\ni: *x #i\n"
    assert load(conf, written, marked).to_dict() == doc.to_dict() == {"x": 0, "d": 5, "e": 5, "s": 0, "i": 0}


@pytest.mark.parametrize(
    "directive", ["!secret pw", "!env_var OSTREL_T_V", "!include_dir_list d", "!include_dir_named d"]
)
def test_a_value_that_no_file_holds_takes_no_anchor(conf, marked, directive):
    # It is written back as its directive: an anchor set on it would be
    # written nowhere, and an alias made of it would not load.
    text = f"d: &y {directive}  # note\ne: *y\nf: 2\n"
    doc = load(conf, text, marked)
    tag = directive.split()[0]
    with pytest.raises(ValueError, match=f"^a value that {tag} produced has no anchor of its own"):
        doc.node["d"].anchor = "q"
    assert doc.node["d"].anchor is None
    assert doc.to_yaml() == text.encode()


def test_an_included_root_takes_its_anchor_in_its_own_file(conf, marked):
    doc = load(conf, "d: &y !include own.yaml  # note\ne: *y\n", marked)
    node = doc.node["d"]
    assert node.anchor == "r" and node.tag == "!!seq" and node.comment == "own's"
    node.anchor = "q"
    assert doc.to_yaml() == b"d: &y !include own.yaml  # note\ne: *y\n"
    assert ostrel.dump_includes_map(doc)[str(conf / "own.yaml")] == b"!!seq &q [1, 2]  # own's\n"


def test_a_value_replaced_in_an_included_file_keeps_its_aliases(conf):
    part = write(conf / "part.yaml", "a: &q 1\nb: *q\n")
    doc = load(conf, "i: !include part.yaml\n")
    doc["i"]["a"] = 5
    assert doc.to_dict() == {"i": {"a": 5, "b": 5}}
    ostrel.dump_includes(doc)
    assert part.read_text() == "a: &q 5\nb: *q\n"
    assert load(conf, "i: !include part.yaml\n").to_dict() == doc.to_dict()


def test_an_edited_file_keeps_its_later_documents(conf, testing):
    multi = write(conf / "multi.yaml", "v: 1\n--- # second\nw: 2\n...\n")
    doc = load(conf, "m: !include multi.yaml\n")
    testing.set_scalar(doc, ("m", "v"), "5")
    ostrel.dump_includes(doc)
    assert multi.read_text() == "v: 5\n--- # second\nw: 2\n...\n"


def nest(levels, inner=1):
    for _ in range(levels):
        inner = [inner]
    return inner


def test_an_included_file_nests_on_its_own(conf):
    leaf = write(conf / "leaf.yaml", "k: 1\n")
    # Three levels of the main file above the included root.
    doc = load(conf, "a:\n  b: [!include leaf.yaml]\n")
    view = doc["a"]["b"][0]
    # In leaf.yaml, k's value stands at level 2: 999 levels fill the file.
    with pytest.raises(ValueError, match=r"^maximum nesting depth \(1000\) exceeded$"):
        view["k"] = nest(999)
    with pytest.raises(ValueError, match=r"^maximum nesting depth \(1000\) exceeded$"):
        doc.node["a"]["b"][0]["k"].value = {"deeper": nest(998)}
    assert ostrel.dump_includes_map(doc) == {str(leaf): b"k: 1\n"}
    view["k"] = nest(998)
    written = ostrel.dump_includes_map(doc)[str(leaf)]
    assert same_tree(ostrel.loads(written), {"k": nest(998)})
    assert doc.to_yaml() == b"a:\n  b: [!include leaf.yaml]\n"


def test_none_under_a_tag_in_an_included_file(conf):
    leaf = write(conf / "leaf.yaml", "k: !custom 5\nf: [!!int 5]\n")
    doc = load(conf, "inc: !include leaf.yaml\n", OPT | ostrel.OPT_NULL_AS_TILDE)
    doc["inc"]["k"] = None
    doc["inc"]["f"][0] = None
    written = ostrel.dump_includes_map(doc)[str(leaf)]
    assert written == b"k: !custom\nf: [!!int ]\n"
    assert ostrel.loads(written) == doc["inc"].to_dict() == {"k": "", "f": [""]}


def test_a_taken_temporary_name_is_skipped(conf, run_python):
    part = write(conf / "part.yaml", "v: 1\n")
    run_python(
        f"""
        import os, pathlib, ostrel, _ostrel_testing
        leftover = pathlib.Path({str(part)!r} + ".ostrel-tmp." + str(os.getpid()) + ".0")
        leftover.write_text("left behind")
        doc = ostrel.loads("a: !include part.yaml", option={OPT}, include_dir={str(conf)!r})
        _ostrel_testing.set_scalar(doc, ("a", "v"), "2")
        ostrel.dump_includes(doc)
        assert pathlib.Path({str(part)!r}).read_text() == "v: 2\\n"
        assert leftover.read_text() == "left behind"
        """
    )


def test_an_unwritable_target_fails_and_earlier_files_stay_written(testing):
    # Permission bits do not bind root: the write runs in a child that drops
    # to an unprivileged user.
    base = tempfile.mkdtemp()
    try:
        os.chmod(base, 0o755)
        conf = os.path.join(base, "conf")
        os.makedirs(os.path.join(conf, "locked"))
        Path(conf, "open.yaml").write_text("v: 1\n")
        locked = os.path.join(conf, "locked", "file.yaml")
        Path(locked).write_text("v: 1\n")
        os.chmod(os.path.join(conf, "locked"), 0o555)
        for path in (conf, os.path.join(conf, "open.yaml"), locked):
            os.chmod(path, os.stat(path).st_mode | 0o444)
        os.chmod(conf, 0o777)
        doc = ostrel.loads("a: !include open.yaml\nb: !include locked/file.yaml\n", option=OPT, include_dir=conf)
        testing.set_scalar(doc, ("a", "v"), "2")
        testing.set_scalar(doc, ("b", "v"), "2")
        read, write_end = os.pipe()
        pid = os.fork()
        if pid == 0:  # pragma: no cover - the child reports through the pipe
            os.close(read)
            message = b""
            try:
                if os.geteuid() == 0:
                    os.setgroups([])
                    os.setgid(65534)
                    os.setuid(65534)
                ostrel.dump_includes(doc)
                message = b"no error"
            except ValueError as error:
                message = str(error).encode()
            except BaseException as error:  # noqa: BLE001
                message = repr(error).encode()
            os.write(write_end, message)
            os._exit(0)
        os.close(write_end)
        with os.fdopen(read, "rb") as pipe:
            message = pipe.read().decode()
        os.waitpid(pid, 0)
        assert message == f"cannot write {locked}: Permission denied (os error 13)"
        assert Path(conf, "open.yaml").read_text() == "v: 2\n"
        assert Path(locked).read_text() == "v: 1\n"
        assert sorted(os.listdir(os.path.join(conf, "locked"))) == ["file.yaml"]
    finally:
        os.chmod(os.path.join(base, "conf", "locked"), 0o755)
        import shutil

        shutil.rmtree(base)


# Each directory form over a directory of its own, and a path to a value that
# one of the listed files holds.
LISTED = {
    "!include_dir_named": ({"web.yaml": "port: 80\n", "db.yaml": "port: 5432\n"}, ("web", "port")),
    "!include_dir_list": ({"web.yaml": "port: 80\n", "db.yaml": "port: 5432\n"}, (1, "port")),
    "!include_dir_merge_list": ({"a.yaml": "- port: 80\n", "b.yaml": "- port: 5432\n"}, (0, "port")),
    "!include_dir_merge_named": ({"a.yaml": "web:\n  port: 80\n", "b.yaml": "db:\n  port: 5432\n"}, ("web", "port")),
}


def listed_setup(conf, directive):
    files, path = LISTED[directive]
    for name, text in files.items():
        write(conf / "hosts" / name, text)
    part = write(conf / "part.yaml", "v: 1\n")
    main = write(conf / "main.yaml", f"part: !include part.yaml\nhosts: {directive} hosts\nother: 1\n")
    doc = load(conf, main.read_text())
    doc.set_origin(str(main))
    return doc, path, main, part


def view_at(doc, path):
    view = doc["hosts"]
    for step in path[:-1]:
        view = view[step]
    return view


def snapshot(conf):
    return {p: p.read_bytes() for p in conf.rglob("*") if p.is_file()}


def edit_value(doc, path):
    view_at(doc, path)[path[-1]] = 8080


def add_or_replace_entry(doc, path):
    # Sequences take no new items: a listed document is replaced whole.
    doc["hosts"][0 if isinstance(path[0], int) else "new"] = {"port": 1}


def delete_entry(doc, path):
    del doc["hosts"][path[0]]


def set_comment(doc, path):
    doc.node["hosts"][path[0]][path[1]].comment = "changed"


@pytest.mark.parametrize("directive", list(LISTED))
@pytest.mark.parametrize("edit", [edit_value, add_or_replace_entry, delete_entry, set_comment])
def test_an_edit_inside_listed_content_is_refused_before_anything_is_written(conf, directive, edit):
    doc, path, main, part = listed_setup(conf, directive)
    doc["part"]["v"] = 2  # an edit that could be written, and must not be either
    doc["other"] = 2
    edit(doc, path)
    before = snapshot(conf)
    message = (
        f"cannot write back an edit inside content listed by {directive} 'hosts': files listed by a directory "
        f"are not written back in {main}"
    )
    for call in (ostrel.dump_includes, ostrel.dump_includes_map, lambda d: d.save(), lambda d: d.save(str(main))):
        with pytest.raises(exc.OstrelIncludeError) as info:
            call(doc)
        assert type(info.value) is exc.OstrelIncludeError and str(info.value) == message
        assert (info.value.file, info.value.line) == (str(main), 2)
    assert snapshot(conf) == before
    # Kept in memory all the same.
    assert doc.to_dict()["part"] == {"v": 2}
    if edit is edit_value:
        assert view_at(doc, path)[path[-1]] == 8080


@pytest.mark.parametrize("directive", list(LISTED))
@pytest.mark.parametrize("replace", [True, False])
def test_replacing_or_deleting_the_directive_node_is_an_edit_of_its_file(conf, directive, replace):
    doc, path, main, part = listed_setup(conf, directive)
    listed = snapshot(conf / "hosts")
    if replace:
        doc["hosts"] = {"only": 1}
    else:
        del doc["hosts"]
    doc["part"]["v"] = 2
    assert ostrel.dump_includes_map(doc) == {str(part): b"v: 2\n"}
    assert doc.save() == [str(part), str(main)]
    expected = "part: !include part.yaml\nhosts:\n  only: 1\nother: 1\n" if replace else (
        "part: !include part.yaml\nother: 1\n"
    )
    assert main.read_text() == expected
    assert snapshot(conf / "hosts") == listed


def test_an_include_inside_listed_content_is_written_back(conf):
    write(conf / "hosts" / "web.yaml", "tls: !include ../tls.yaml\n")
    tls = write(conf / "tls.yaml", "cert: old\n")
    main = write(conf / "main.yaml", "hosts: !include_dir_named hosts\n")
    doc = load(conf, main.read_text())
    doc["hosts"]["web"]["tls"]["cert"] = "new"
    assert ostrel.dump_includes_map(doc) == {str(tls): b"cert: new\n"}
    assert doc.save() == [str(tls)]
    assert tls.read_text() == "cert: new\n"
    assert (conf / "hosts" / "web.yaml").read_text() == "tls: !include ../tls.yaml\n"


def test_an_included_file_that_is_a_directory_directive_is_listed_content(conf):
    write(conf / "hosts" / "web.yaml", "port: 80\n")
    mid = write(conf / "mid.yaml", "!include_dir_named hosts\n")
    doc = load(conf, "hosts: !include mid.yaml\n")
    assert ostrel.dump_includes_map(doc) == {str(mid): b"!include_dir_named hosts\n"}
    doc["hosts"]["web"]["port"] = 8080
    with pytest.raises(exc.OstrelIncludeError) as info:
        ostrel.dump_includes(doc)
    assert str(info.value) == (
        "cannot write back an edit inside content listed by !include_dir_named 'hosts': files listed by a "
        f"directory are not written back in {mid}"
    )
    assert mid.read_text() == "!include_dir_named hosts\n"
    assert (conf / "hosts" / "web.yaml").read_text() == "port: 80\n"


@pytest.mark.parametrize("content, accepted", [("a: 1\n", False), ("- 1\n", False), ("[1, 2]\n", True), ("5\n", True)])
def test_an_inline_comment_on_an_included_root_has_a_place_or_is_refused(conf, content, accepted):
    part = write(conf / "part.yaml", content)
    doc = load(conf, "x: !include part.yaml\n")
    node = doc.node["x"]
    if not accepted:
        with pytest.raises(ValueError, match="^a comment here is never written: on a block collection at the document root$"):
            node.comment = "c"
        assert ostrel.dump_includes_map(doc) == {str(part): content.encode()}
        return
    node.comment = "c"
    assert ostrel.dump_includes_map(doc) == {str(part): content.encode()[:-1] + b" # c\n"}
