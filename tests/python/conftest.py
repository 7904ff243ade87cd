import os
import subprocess
import sys
import textwrap

import pytest


@pytest.fixture(scope="session")
def testing():
    """The test-only native module (built with OSTREL_BUILD_TESTING_MODULE)."""
    return pytest.importorskip("_ostrel_testing")


@pytest.fixture
def run_python():
    """Runs code in a fresh interpreter with this one's import path.

    For what must start from a clean process: the process-wide cells
    (exception classes are looked up once), and crashes such as a C stack
    overflow, which would otherwise take the whole test run down.
    """

    def run(code, timeout=120):
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
        result = subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)],
            capture_output=True,
            text=True,
            env=env,
            timeout=timeout,
        )
        assert result.returncode == 0, f"exit {result.returncode}\n{result.stdout}\n{result.stderr}"
        return result.stdout

    return run
