"""Saving round-trip documents: what save() writes and where, the
temporary-file protocol, and failures that must leave the target as it was
and no temporary file behind."""

import contextlib
import os
import stat
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import ostrel

RT = ostrel.OPT_ROUND_TRIP
TEXT = "# config\na: 1  # one\nb: [x, y]\n"


def rt(text):
    return ostrel.loads(text, option=RT)


def leftovers(directory):
    return sorted(p.name for p in Path(directory).iterdir() if ".ostrel-tmp." in p.name)


def run_child(code, **kwargs):
    """Runs `code` in a fresh interpreter with this one's import path."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], env=env, capture_output=True, text=True, **kwargs
    )


def test_what_save_writes(tmp_path):
    target = tmp_path / "app.yaml"
    doc = rt(TEXT)
    # Unedited and without a path: nothing to write.
    assert doc.save() == []
    assert doc.save(None) == []
    # To a path: the loaded bytes, and origin stays as it was.
    assert doc.save(str(target)) == [str(target)]
    assert target.read_bytes() == TEXT.encode()
    assert doc.origin is None
    # Edited, without origin or path: refused.
    doc["a"] = 2
    with pytest.raises(ValueError, match=r"^save\(\) needs a path: this document was not loaded from a file$"):
        doc.save()
    doc.set_origin(str(target))
    assert doc.save() == [str(target)]
    assert target.read_bytes() == doc.to_yaml() == b"# config\na: 2  # one\nb: [x, y]\n"
    # Saving changes no mark: a second save writes again.
    target.write_text("changed behind our back\n")
    assert doc.save(path=str(target)) == [str(target)]
    assert target.read_bytes() == doc.to_yaml()
    assert leftovers(tmp_path) == []
    with pytest.raises(TypeError) as info:
        doc.save(target)
    assert info.value.__notes__ == ["while processing 'path'"]


def test_whole_document_deletion_is_saved(tmp_path):
    target = tmp_path / "stream.yaml"
    target.write_text("a: 1\n---\nb: 2\n")
    doc = rt(target.read_text())
    doc.set_origin(str(target))
    del doc[0]
    assert doc.save() == [str(target)]
    assert ostrel.loads_all(target.read_bytes()) == [{"b": 2}]


def test_a_refused_edit_is_not_a_change(tmp_path):
    doc = rt("a: &x 1\nb: *x\n")
    doc.set_origin(str(tmp_path / "never.yaml"))
    with pytest.raises(ValueError):
        del doc["a"]
    assert doc.save() == []
    assert not (tmp_path / "never.yaml").exists()


def test_protection_of_the_target_is_kept(tmp_path):
    secret = tmp_path / "secret.yaml"
    secret.write_text(TEXT)
    secret.chmod(0o600)
    doc = rt(TEXT)
    doc["a"] = 2
    doc.save(str(secret))
    assert stat.S_IMODE(secret.stat().st_mode) == 0o600
    # A symbolic link stays; the file it points to changes.
    real = tmp_path / "real.yaml"
    real.write_text(TEXT)
    link = tmp_path / "link.yaml"
    link.symlink_to(real.name)
    assert doc.save(str(link)) == [str(link)]
    assert link.is_symlink()
    assert real.read_bytes() == doc.to_yaml()
    assert leftovers(tmp_path) == []


def test_leftover_temporary_name_is_skipped(tmp_path):
    # A fresh process: its counter starts at 0, and its pid names the file.
    result = run_child(
        f"""
        import os, pathlib, ostrel
        target = {str(tmp_path / "app.yaml")!r}
        leftover = pathlib.Path(target + ".ostrel-tmp." + str(os.getpid()) + ".0")
        leftover.write_text("old")
        doc = ostrel.loads("a: 1\\n", option=ostrel.OPT_ROUND_TRIP)
        print(doc.save(target))
        assert leftover.read_text() == "old"
        print(pathlib.Path(target).read_text(), end="")
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"['{tmp_path / 'app.yaml'}']\na: 1\n"


def test_saving_onto_a_fifo_does_not_block(tmp_path):
    fifo = tmp_path / "pipe.yaml"
    os.mkfifo(fifo)
    doc = rt(TEXT)
    assert doc.save(str(fifo)) == [str(fifo)]
    assert fifo.read_bytes() == TEXT.encode()
    assert leftovers(tmp_path) == []


# ---- Failures: OSError "cannot write {path}: ...", the target intact, no
# temporary file left. ----


def check_failed_save(directory, target, call):
    before = Path(target).read_bytes() if Path(target).is_file() else None
    with pytest.raises(OSError) as info:
        call()
    assert str(info.value).startswith(f"cannot write {target}: ")
    if before is not None:
        assert Path(target).read_bytes() == before
    if Path(directory).is_dir():
        assert leftovers(directory) == []
    return info.value


def test_failures_leave_the_target(tmp_path):
    doc = rt(TEXT)
    doc["a"] = 2
    # A directory that does not exist.
    missing = tmp_path / "no" / "such" / "app.yaml"
    error = check_failed_save(tmp_path, missing, lambda: doc.save(str(missing)))
    assert "No such file or directory" in str(error)
    # A directory where the file should go.
    (tmp_path / "dir.yaml").mkdir()
    (tmp_path / "dir.yaml" / "inside").write_text("kept")
    check_failed_save(tmp_path, tmp_path / "dir.yaml", lambda: doc.save(str(tmp_path / "dir.yaml")))
    assert (tmp_path / "dir.yaml" / "inside").read_text() == "kept"
    # Paths that name no file.
    for path in ("", ".", "/", "x/.."):
        with pytest.raises(OSError, match=r": cannot write a path that ends in `\.\.` or is empty$"):
            doc.save(path)


@contextlib.contextmanager
def mounted_tmpfs(directory, options):
    directory.mkdir()
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(directory)], capture_output=True)
    if result.returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    try:
        yield directory
    finally:
        subprocess.run(["umount", str(directory)], check=False)


def test_read_only_directory(tmp_path):
    doc = rt(TEXT)
    doc["a"] = 2
    if os.geteuid() != 0:
        folder = tmp_path / "ro"
        folder.mkdir()
        (folder / "app.yaml").write_text(TEXT)
        folder.chmod(0o555)
        try:
            check_failed_save(folder, folder / "app.yaml", lambda: doc.save(str(folder / "app.yaml")))
        finally:
            folder.chmod(0o755)
        return
    # Root writes into any directory: a read-only file system stands in.
    with mounted_tmpfs(tmp_path / "ro", "ro,size=64k") as folder:
        error = check_failed_save(folder, folder / "app.yaml", lambda: doc.save(str(folder / "app.yaml")))
        assert "Read-only file system" in str(error)


def test_full_file_system(tmp_path):
    big = rt("a: 1\n")
    big["blob"] = "x" * 200_000
    with mounted_tmpfs(tmp_path / "small", "size=64k") as folder:
        target = folder / "app.yaml"
        target.write_text(TEXT)
        check_failed_save(folder, target, lambda: big.save(str(target)))
        assert target.read_text() == TEXT


def test_write_failing_past_the_file_size_limit(tmp_path):
    target = tmp_path / "app.yaml"
    target.write_text(TEXT)
    result = run_child(
        f"""
        import resource, signal, ostrel
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        doc = ostrel.loads("a: 1\\n", option=ostrel.OPT_ROUND_TRIP)
        doc["blob"] = "x" * 100_000
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        try:
            doc.save({str(target)!r})
        except OSError as error:
            print(error)
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(f"cannot write {target}: File too large")
    assert target.read_text() == TEXT
    assert leftovers(tmp_path) == []


# ---- Included files: each edited file is written on its own. ----


def load_with_includes(folder, name, text):
    (folder / name).write_text(text)
    doc = ostrel.loads(
        text, option=RT | ostrel.OPT_INCLUDES, include_dir=str(folder), root_path=str(folder / name)
    )
    doc.set_origin(str(folder / name))
    return doc


def test_save_writes_only_the_files_that_changed(tmp_path):
    folder = tmp_path.resolve()
    (folder / "db.yaml").write_text("# db\nhost: a\nport: 1\n")
    (folder / "multi.yaml").write_text("k: 1\n---\nlater: [document]\n")
    main = "db: !include db.yaml\nm: !include multi.yaml\nname: app\n"
    doc = load_with_includes(folder, "main.yaml", main)
    assert doc.save() == []
    # A value inside an included file: that file alone.
    doc["db"]["port"] = 2
    assert doc.save() == [str(folder / "db.yaml")]
    assert (folder / "db.yaml").read_text() == "# db\nhost: a\nport: 2\n"
    assert (folder / "main.yaml").read_text() == main
    # A file of several documents keeps the later ones as they were.
    doc["m"]["k"] = 5
    assert doc.save() == [str(folder / "db.yaml"), str(folder / "multi.yaml")]
    assert (folder / "multi.yaml").read_text() == "k: 5\n---\nlater: [document]\n"
    # Root content: the root file too, last.
    doc["name"] = "new"
    assert doc.save()[-1] == str(folder / "main.yaml")
    assert (folder / "main.yaml").read_text() == "db: !include db.yaml\nm: !include multi.yaml\nname: new\n"
    assert leftovers(folder) == []


def test_an_include_replaced_by_a_value_is_root_content(tmp_path):
    folder = tmp_path.resolve()
    (folder / "db.yaml").write_text("host: a\n")
    doc = load_with_includes(folder, "main.yaml", "db: !include db.yaml\n")
    doc["db"] = {"host": "z"}
    assert doc.save() == [str(folder / "main.yaml")]
    assert (folder / "db.yaml").read_text() == "host: a\n"
    assert ostrel.loads((folder / "main.yaml").read_text()) == {"db": {"host": "z"}}


def test_conflicting_edits_of_one_file_write_nothing(tmp_path):
    folder = tmp_path.resolve()
    (folder / "first.yaml").write_text("v: 1\n")
    (folder / "twice.yaml").write_text("v: 1\n")
    doc = load_with_includes(folder, "main.yaml", "a: !include first.yaml\nb: !include twice.yaml\nc: !include twice.yaml\n")
    doc["a"]["v"] = 2
    doc["b"]["v"] = 3
    doc["c"]["v"] = 4
    with pytest.raises(ostrel.exceptions.OstrelIncludeError):
        doc.save()
    assert (folder / "first.yaml").read_text() == "v: 1\n"
    assert (folder / "twice.yaml").read_text() == "v: 1\n"
    # The same edit on both copies is one text.
    doc["c"]["v"] = 3
    assert doc.save() == [str(folder / "first.yaml"), str(folder / "twice.yaml")]
    assert (folder / "twice.yaml").read_text() == "v: 3\n"
