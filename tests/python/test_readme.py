"""The README's Python examples run as written.

Each ```python block runs on its own, in a fresh interpreter whose working
directory is a temporary folder holding the files the examples read.
"""

import re
from pathlib import Path

import pytest

README = Path(__file__).resolve().parents[2] / "README.md"

# The files the examples open, by path from the working directory.
FILES = {
    "app.yaml": "port: 80\n",
    "app.json": '{"type": "object", "required": ["port"]}\n',
    "conf/configuration.yaml": "server: !include server.yaml\npassword: !secret db_password\n"
    "home: !env_var OSTREL_README_HOME /home/app\n",
    "conf/server.yaml": "host: example.org\nport: 80\n",
    "conf/secrets.yaml": "db_password: hunter2\n",
}


def python_blocks():
    return re.findall(r"^```python\n(.*?)^```$", README.read_text(encoding="utf-8"), flags=re.S | re.M)


@pytest.mark.parametrize("number", range(len(python_blocks())), ids=lambda n: f"block{n + 1}")
def test_readme_example_runs(number, tmp_path, run_python, monkeypatch):
    for name, text in FILES.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    monkeypatch.chdir(tmp_path)
    run_python(python_blocks()[number])


def test_readme_has_examples():
    assert len(python_blocks()) >= 6
