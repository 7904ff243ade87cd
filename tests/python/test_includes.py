"""!include and the directory directives through loads: what they yield, the
include root that nothing is read outside of, the limits, cycles, and the
exceptions with their messages, files, lines and include stacks."""

import os
import subprocess
import sys
import textwrap
import threading

import pytest

import ostrel
from ostrel import exceptions as exc

RT = ostrel.OPT_ROUND_TRIP
INCLUDES = RT | ostrel.OPT_INCLUDES
RECURSIVE = ostrel.OPT_INCLUDE_DIR_RECURSIVE
LEAK = "LEAKED-FROM-OUTSIDE"


class Tree:
    """A scratch tree: `base` holds the include root `conf` and what lies
    outside it."""

    def __init__(self, base):
        self.base = base
        self.conf = base / "conf"
        self.conf.mkdir()

    def path(self, rel):
        return self.conf / rel

    def write(self, rel, text):
        path = self.conf / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text if isinstance(text, bytes) else text.encode())
        return path

    def link(self, rel, target):
        path = self.conf / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        os.symlink(target, path)

    def load(self, text, option=0, **kwargs):
        kwargs.setdefault("include_dir", str(self.conf))
        kwargs.setdefault("root_path", str(self.conf / "main.yaml"))
        return ostrel.loads(text, option=INCLUDES | option, **kwargs)

    def value(self, text, option=0, **kwargs):
        return self.load(text, option, **kwargs).to_dict()


@pytest.fixture
def tree(tmp_path):
    return Tree(tmp_path.resolve())


# ---- What the directives yield. ----


def test_include_yields_the_first_document_or_an_empty_mapping(tree):
    tree.write("three.yaml", "one\n--- two\n--- [three]\n")
    tree.write("empty.yaml", "# nothing\n")
    tree.write("sub/inner.yaml", "inner: !include ../leaf.yaml\n")
    tree.write("leaf.yaml", "{v: 1}\n")
    assert tree.value("a: !include three.yaml\nb: !include empty.yaml\nc: !include sub/inner.yaml\n") == {
        "a": "one",
        "b": {},
        "c": {"inner": {"v": 1}},
    }
    # Relative to the loaded text's directory; without root_path, include_dir.
    assert ostrel.loads("!include leaf.yaml", option=INCLUDES, include_dir=str(tree.conf)).to_dict() == {"v": 1}


def test_flags_gate_each_directive_and_keys_are_never_expanded(tree):
    tree.write("a.yaml", "1\n")
    tree.write("d/x.yaml", "2\n")
    tree.write("secrets.yaml", "s: 3\n")
    os.environ["OSTREL_TEST_GATE"] = "4"
    text = "i: !include a.yaml\nd: !include_dir_list d\ns: !secret s\ne: !env_var OSTREL_TEST_GATE\n? !include a.yaml\n: k\n"
    every = {"i": 1, "d": [2], "s": 3, "e": "4", "a.yaml": "k"}
    kw = {"include_dir": str(tree.conf), "root_path": str(tree.conf / "main.yaml")}
    for flag, expanded in [
        (ostrel.OPT_INCLUDES, {"i", "d"}),
        (ostrel.OPT_SECRETS, {"s"}),
        (ostrel.OPT_ENV_VAR, {"e"}),
        (ostrel.OPT_INCLUDES | ostrel.OPT_SECRETS | ostrel.OPT_ENV_VAR, {"i", "d", "s", "e"}),
    ]:
        got = ostrel.loads(text, option=RT | flag, **kw).to_dict()
        unexpanded = {"i": "a.yaml", "d": "d", "s": "s", "e": "OSTREL_TEST_GATE", "a.yaml": "k"}
        assert got == {k: every[k] if k in expanded else unexpanded[k] for k in every}, flag
    # A directive left in place still has its children walked.
    got = ostrel.loads("!include [!env_var OSTREL_TEST_GATE]", option=RT | ostrel.OPT_ENV_VAR).to_dict()
    assert got == ["4"]


def test_directory_listing_order_filters_and_recursion(tree):
    for name in ["a.yaml", "B.yml", "c.YAML", ".hidden.yaml", "notes.txt", "secrets.yaml", "z.yaml"]:
        tree.write(f"d/{name}", f"{name}\n")
    tree.write("d/sub/x.yaml", "sub/x\n")
    tree.write("d/sub/deeper/y.yaml", "deeper/y\n")
    tree.write("d/sub2/w.yaml", "sub2/w\n")
    tree.write("d/.hid/h.yaml", "hidden dir\n")
    listed = tree.value("!include_dir_list d")
    assert listed == ["B.yml", "a.yaml", "secrets.yaml", "z.yaml"]
    assert tree.value("!include_dir_list d", ostrel.OPT_SECRETS) == ["B.yml", "a.yaml", "z.yaml"]
    # Pre-order: a directory's files, then each sub-directory whole, in name order.
    assert tree.value("!include_dir_list d", RECURSIVE | ostrel.OPT_SECRETS) == [
        "B.yml",
        "a.yaml",
        "z.yaml",
        "sub/x",
        "deeper/y",
        "sub2/w",
    ]
    # A regular file as the argument lists nothing; so does an empty directory.
    (tree.conf / "empty").mkdir()
    tree.write("a_file.yaml", "x\n")
    assert tree.value("[!include_dir_list a_file.yaml, !include_dir_named a_file.yaml, !include_dir_list empty]") == [
        [],
        {},
        [],
    ]


def test_named_and_merge_directives(tree):
    tree.write("n/1.yaml", "one\n")
    tree.write("n/1.0.yaml", "one point oh\n")
    tree.write("n/010.yaml", "octal?\n")
    tree.write("n/null.yaml", "--- first\n--- second\n")
    tree.write("n/empty.yaml", "")
    # File stems are string keys, whatever they look like.
    assert tree.value("!include_dir_named n") == {
        "010": "octal?",
        "1": "one",
        "1.0": "one point oh",
        "empty": {},
        "null": "first",
    }
    tree.write("l/a.yaml", "[1, 2]\n")
    tree.write("l/b.yaml", "3\n")
    tree.write("l/c.yaml", "[4]\n--- [5]\n")
    assert tree.value("!include_dir_merge_list l") == [1, 2, 3, 4, 5]
    tree.write("m/a.yaml", "{x: 1, y: 2}\n")
    tree.write("m/b.yaml", "[dropped]\n")
    tree.write("m/c.yaml", "{z: 3}\n")
    assert tree.value("!include_dir_merge_named m") == {"x": 1, "y": 2, "z": 3}


def test_aliases_stay_in_their_own_file(tree):
    # Each file's aliases name its own anchors, whatever an included file
    # defines under the same name. An alias of the anchor written on a
    # directive reads None, though an earlier anchor of its name was written.
    tree.write("g.yaml", "&x theirs\n")
    tree.write("h.yaml", "- &x own\n- !include g.yaml\n- *x\n")
    text = "a: &x mine\nb: !include g.yaml\nc: *x\nh: !include h.yaml\np: &y 0\nd: &y !include g.yaml\ne: *y\n"
    expected = {"a": "mine", "b": "theirs", "c": "mine", "h": ["own", "theirs", "own"]}
    expected |= {"p": 0, "d": "theirs", "e": None}
    assert tree.value(text) == expected
    # The plain road reads the same.
    root = {"include_dir": str(tree.conf), "root_path": str(tree.conf / "main.yaml")}
    assert ostrel.loads(text, option=ostrel.OPT_INCLUDES, **root) == expected
    # The schema sees what is returned.
    schema = {"properties": {k: {"const": v} for k, v in expected.items() if k != "h"}}
    schema["properties"]["h"] = {"items": [{"const": "own"}, {"const": "theirs"}, {"const": "own"}]}
    tree.load(text, schema=schema)


# ---- The include root. ----


@pytest.fixture
def attack(tree):
    """Everything outside conf/ holds LEAK; conf/ holds the ways out."""
    (tree.base / "outside.yaml").write_text(f"{LEAK}\n")
    (tree.base / "outdir" / "nope").mkdir(parents=True)
    (tree.base / "outdir" / "x.yaml").write_text(f"{LEAK}\n")
    (tree.base / "conf2").mkdir()  # shares the root's name as a prefix
    (tree.base / "conf2" / "x.yaml").write_text(f"{LEAK}\n")
    tree.link("link_file.yaml", str(tree.base / "outside.yaml"))
    tree.link("link_dir", str(tree.base / "outdir"))
    tree.link("zero.yaml", "/dev/zero")
    tree.link("dangling.yaml", "missing-target.yaml")
    tree.write("listed/fine.yaml", "fine\n")
    tree.link("listed/evil.yaml", str(tree.base / "outside.yaml"))
    tree.write("sub/keep.yaml", "kept\n")
    tree.write("nested/fine.yaml", "fine\n")
    tree.link("nested/out", str(tree.base / "outdir"))
    return tree


CONFINED = exc.OstrelIncludeConfinementError
NOT_FOUND = exc.OstrelIncludeNotFoundError
ATTACKS = [
    ("!include ../outside.yaml", 0, CONFINED, None),
    ("!include ../none.yaml", 0, CONFINED, None),
    ("!include {base}/outside.yaml", 0, CONFINED, None),
    ("!include sub/../../outside.yaml", 0, CONFINED, None),
    ("!include ../conf2/x.yaml", 0, CONFINED, None),
    ("!include {base}/conf2/x.yaml", 0, CONFINED, None),
    ("!include link_file.yaml", 0, CONFINED, None),
    ("!include link_dir/x.yaml", 0, CONFINED, None),
    ("!include link_dir/nope/../x.yaml", 0, CONFINED, None),
    ("!include /dev/zero", 0, CONFINED, None),
    ("!include zero.yaml", 0, CONFINED, None),
    ('!include "a\\0b.yaml"', 0, NOT_FOUND, "file name contained an unexpected NUL byte"),
    ("!include " + "n" * 300 + ".yaml", 0, NOT_FOUND, "File name too long (os error 36)"),
    ("!include dangling.yaml", 0, NOT_FOUND, "cannot read included file 'dangling.yaml': not found"),
    ("!include_dir_list link_dir", 0, CONFINED, None),
    ("!include_dir_list link_dir", RECURSIVE, CONFINED, None),
    ("!include_dir_named link_dir", 0, CONFINED, None),
    ("!include_dir_merge_list ../outdir", 0, CONFINED, None),
    ("!include_dir_list listed", 0, CONFINED, None),
    ("!include_dir_named listed", RECURSIVE, CONFINED, None),
    ("!include_dir_list nested", RECURSIVE, CONFINED, None),
]


@pytest.mark.parametrize("text, option, cls, fragment", ATTACKS)
def test_nothing_outside_the_include_root_is_read(attack, text, option, cls, fragment):
    with pytest.raises(exc.OstrelIncludeError) as info:
        attack.load(text.format(base=attack.base), option)
    assert type(info.value) is cls
    assert LEAK not in str(info.value)
    if cls is CONFINED:
        assert "resolves outside the configured include directory" in str(info.value)
        assert info.value.file == str(attack.conf / "main.yaml")
    if fragment:
        assert fragment in str(info.value)


def test_a_linked_directory_is_not_entered_without_recursion(attack):
    assert attack.value("!include_dir_list nested") == ["fine"]


def test_the_root_itself_may_be_missing_or_relative(tree, monkeypatch):
    tree.write("a.yaml", "1\n")
    monkeypatch.chdir(tree.base)
    assert ostrel.loads("!include a.yaml", option=INCLUDES, include_dir="conf").to_dict() == 1
    with pytest.raises(CONFINED):
        ostrel.loads("!include ../conf/a.yaml", option=INCLUDES, include_dir="conf/../nowhere")


SWAPPER = """
import os, sys
conf, outside, stop = sys.argv[1:4]
safe = os.path.join(conf, "swap.safe")
link = os.path.join(conf, "swap.link")
target = os.path.join(conf, "swap.yaml")
with open(safe + ".src", "w") as f:
    f.write("safe: 1\\n")
n = 0
while not os.path.exists(stop):
    n += 1
    tmp = target + ".tmp"
    if n % 2:
        os.symlink(outside, tmp)
    else:
        os.link(safe + ".src", tmp)
    os.replace(tmp, target)
"""


def test_a_file_swapped_for_an_outside_link_is_never_read(tree):
    outside = tree.base / "outside.yaml"
    outside.write_text(f"{LEAK}: 1\n")
    (tree.base / "in_dir").mkdir()
    tree.write("swap.yaml", "safe: 1\n")
    stop = tree.base / "stop"
    swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, str(tree.conf), str(outside), str(stop)])
    outcomes = set()
    try:
        for _ in range(3000):
            try:
                got = tree.value("!include swap.yaml")
                assert got == {"safe": 1}
                outcomes.add("read")
            except (CONFINED, NOT_FOUND) as error:
                assert LEAK not in str(error)
                outcomes.add(type(error).__name__)
    finally:
        stop.touch()
        swapper.wait(timeout=60)
    assert "read" in outcomes


def run_child(code, timeout=60):
    """Runs `code` in a fresh interpreter; a hang fails the test instead of
    the run. The bound turns a hang into a failure; it measures nothing."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, env=env, timeout=timeout
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_a_fifo_and_a_link_loop_end_cleanly(tree):
    os.mkfifo(tree.path("pipe.yaml"))
    (tree.conf / "pipes").mkdir()
    os.mkfifo(tree.path("pipes/p.yaml"))
    tree.write("loop/a.yaml", "a\n")
    tree.write("loop/inner/b.yaml", "b\n")
    tree.link("loop/inner/again", "..")
    tree.link("loop/self", ".")
    tree.link("cyc1.yaml", "cyc2.yaml")
    tree.link("cyc2.yaml", "cyc1.yaml")
    out = run_child(
        f"""
        import ostrel
        from ostrel import exceptions as exc
        kw = dict(option=ostrel.OPT_ROUND_TRIP | ostrel.OPT_INCLUDES | ostrel.OPT_INCLUDE_DIR_RECURSIVE,
                  include_dir={str(tree.conf)!r})
        for text in ("!include pipe.yaml", "!include_dir_list pipes", "!include cyc1.yaml"):
            try:
                ostrel.loads(text, **kw)
            except exc.OstrelIncludeNotFoundError as e:
                print(str(e).split(" in ")[0])
        print(ostrel.loads("!include_dir_list loop", **kw).to_dict())
        """
    )
    assert out.splitlines() == [
        "cannot read included file 'pipe.yaml': not a regular file",
        f"cannot read included file '{tree.conf}/pipes/p.yaml': not a regular file",
        "cannot read included file 'cyc1.yaml': not found",
        "['a', 'b']",
    ]


# ---- Limits and cycles. ----


def test_fifty_nested_includes_load_and_the_fifty_first_fails(tree):
    for n in range(1, 51):
        tree.write(f"c{n}.yaml", f"- {n}\n- !include c{n + 1}.yaml\n")
    tree.write("c51.yaml", "end\n")
    with pytest.raises(exc.OstrelIncludeDepthError) as info:
        tree.load("!include c1.yaml")
    error = info.value
    assert str(error).startswith(f"include chain exceeds the maximum depth of 50 in {tree.conf}/c50.yaml\n")
    assert error.file == str(tree.path("c50.yaml")) and error.line is None
    assert error.include_stack[0] == (str(tree.path("c1.yaml")), 1)
    assert error.include_stack[1:] == [(str(tree.path(f"c{n}.yaml")), 2) for n in range(2, 51)]
    tree.write("c50.yaml", "- 50\n")
    value = tree.value("!include c1.yaml")
    for n in range(1, 50):
        assert value[0] == n
        value = value[1]
    assert value == [50]


def test_the_ten_thousand_and_first_load_fails(tree):
    tree.write("leaf.yaml", "1\n")
    fan = "".join("- !include ../leaf.yaml\n" for _ in range(99))
    for n in range(100):
        tree.write(f"fan/f{n:03}.yaml", fan)
    # 100 listed files and 9,900 includes in them: 10,000 loads.
    assert len(tree.value("!include_dir_list fan")) == 100
    with pytest.raises(exc.OstrelIncludeDepthError) as info:
        tree.load("- !include_dir_list fan\n- !include leaf.yaml\n")
    assert str(info.value) == (
        "include expansion exceeded the maximum of 10000 files (a fan-out of nested includes) "
        f"in {tree.conf}/leaf.yaml"
    )
    assert info.value.include_stack == []


def test_cycles(tree):
    tree.write("self.yaml", "x: !include self.yaml\n")
    with pytest.raises(exc.OstrelCircularIncludeError) as info:
        tree.load("\nroot: !include self.yaml\n")
    assert str(info.value) == (
        f"circular include detected: 'self.yaml' in {tree.conf}/self.yaml\n  included from {tree.conf}/self.yaml, line 2"
    )
    assert info.value.file == str(tree.path("self.yaml"))
    assert info.value.include_stack == [(str(tree.path("self.yaml")), 2)]
    # The loaded text is not on the chain: read again from disk, the cycle is
    # found one level deeper, against the included file.
    main = "b: !include b.yaml\n"
    tree.write("main.yaml", main)
    tree.write("b.yaml", "- !include main.yaml\n")
    with pytest.raises(exc.OstrelCircularIncludeError) as info:
        tree.load(main)
    assert info.value.file == str(tree.path("b.yaml"))
    assert info.value.include_stack == [(str(tree.path("b.yaml")), 1), (str(tree.path("main.yaml")), 1)]


def test_error_messages_files_lines_and_stacks(tree):
    tree.write("mid.yaml", "ok: 1\nnext: !include sub/broken.yaml\n")
    tree.write("sub/broken.yaml", "a: [1,\n")
    tree.write("bad_utf8.yaml", b"a: \xff\n")
    (tree.conf / "a_dir.yaml").mkdir()
    main = str(tree.path("main.yaml"))
    mid = str(tree.path("mid.yaml"))

    with pytest.raises(exc.OstrelParseError) as info:
        tree.load("x: 1\ny: !include mid.yaml\n")
    error = info.value
    assert error.file == str(tree.path("sub/broken.yaml"))
    assert (error.line, error.column) == (2, 1)
    assert error.include_stack == [(mid, 2)]
    assert " in " not in str(error) and "included from" not in str(error)

    rows = [
        ("z: !include nothing.yaml", NOT_FOUND,
         f"cannot read included file 'nothing.yaml': No such file or directory (os error 2) in {tree.conf}/nothing.yaml"),
        ("z: !include a_dir.yaml", NOT_FOUND,
         f"cannot read included file 'a_dir.yaml': Is a directory (os error 21) in {tree.conf}/a_dir.yaml"),
        ("z: !include bad_utf8.yaml", NOT_FOUND,
         f"cannot read included file 'bad_utf8.yaml': stream did not contain valid UTF-8 in {tree.conf}/bad_utf8.yaml"),
        ("z: !include ''", exc.OstrelIncludeError, f"!include needs an argument in {main}"),
        ("z: !include_dir_merge_named '  '", exc.OstrelIncludeError, f"!include_dir_merge_named needs an argument in {main}"),
        ("z: !include {a: 1}", exc.OstrelIncludeError, f"!include needs an argument in {main}"),
        ("z: !include ' a.yaml'", NOT_FOUND, None),
    ]
    for text, cls, message in rows:
        with pytest.raises(exc.OstrelIncludeError) as info:
            tree.load(text)
        assert type(info.value) is cls, text
        if message:
            assert str(info.value) == message
        assert info.value.line is None and info.value.include_stack == []
    # A chain in the message: one "included from" line per frame.
    tree.write("deep.yaml", "\n\n- !include nothing.yaml\n")
    with pytest.raises(NOT_FOUND) as info:
        tree.load("a:\n  b: !include deep.yaml\n")
    assert str(info.value).splitlines()[1:] == [f"  included from {tree.conf}/deep.yaml, line 2"]
    assert info.value.include_stack == [(str(tree.path("deep.yaml")), 2)]


def test_a_deep_chain_is_expanded_and_freed_on_a_small_stack(tree):
    # 50 files of 900 nesting levels each: 45,000 levels once expanded.
    depth = 900
    for n in range(1, 51):
        inner = f"!include d{n + 1}.yaml" if n < 50 else "end"
        tree.write(f"d{n}.yaml", "[" * depth + inner + "]" * depth + "\n")
    results = []

    def work():
        try:
            doc = tree.load("!include d1.yaml")
            results.append(len(ostrel.dump_includes_map(doc)))
            del doc
        except BaseException as error:  # noqa: BLE001 - reported below
            results.append(error)

    old = threading.stack_size(256 * 1024)
    try:
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(old)
    assert results == [50]
