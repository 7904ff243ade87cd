"""The exception classes, how error values become them, and warnings."""

import logging
import pickle
import sys
import types

import pytest

import ostrel.exceptions as exc

# (class, what it must also be)
HIERARCHY = [
    (exc.OstrelParseError, (exc.OstrelError, ValueError)),
    (exc.OstrelDuplicateKeyError, (exc.OstrelError, ValueError)),
    (exc.OstrelComplexKeyError, (exc.OstrelError, ValueError)),
    (exc.OstrelDecodeError, (exc.OstrelError, ValueError)),
    (exc.OstrelEncodeError, (exc.OstrelError,)),
    (exc.OstrelUnserializableError, (exc.OstrelEncodeError, TypeError)),
    (exc.OstrelSchemaError, (exc.OstrelError, ValueError)),
    (exc.OstrelIncludeError, (exc.OstrelError, ValueError)),
    (exc.OstrelIncludeNotFoundError, (exc.OstrelIncludeError,)),
    (exc.OstrelCircularIncludeError, (exc.OstrelIncludeError,)),
    (exc.OstrelIncludeDepthError, (exc.OstrelIncludeError,)),
    (exc.OstrelIncludeConfinementError, (exc.OstrelIncludeError,)),
    (exc.OstrelSecretNotFoundError, (exc.OstrelIncludeError,)),
    (exc.OstrelEnvVarError, (exc.OstrelIncludeError,)),
]
ATTRIBUTES = ["file", "line", "column", "include_stack", "schema_path"]


@pytest.mark.parametrize("cls, bases", HIERARCHY, ids=[c.__name__ for c, _ in HIERARCHY])
def test_hierarchy_and_construction(cls, bases):
    assert issubclass(cls, bases) and issubclass(cls, Exception)
    error = cls("the message")
    assert str(error) == "the message"
    assert all(getattr(error, name) is None for name in ATTRIBUTES)


def test_encode_errors_are_not_value_errors():
    assert not issubclass(exc.OstrelEncodeError, ValueError)


def assigned(error):
    """The attributes assigned on the instance (not the class defaults)."""
    return {name: value for name, value in vars(error).items() if name in ATTRIBUTES}


@pytest.mark.parametrize(
    "kind, cls",
    [(0, exc.OstrelParseError), (1, exc.OstrelDuplicateKeyError), (2, exc.OstrelComplexKeyError)],
)
def test_load_errors(testing, kind, cls):
    with pytest.raises(cls) as info:
        testing.raise_load_error(kind, "did not find expected key", 4, 7)
    assert str(info.value) == "did not find expected key at line 5, column 8"
    assert assigned(info.value) == {"file": None, "line": 5, "column": 8}
    with pytest.raises(cls) as info:
        testing.raise_load_error(kind, "m", 0, 0, "conf/\u00e9.yaml")
    assert assigned(info.value) == {"file": "conf/\u00e9.yaml", "line": 1, "column": 1}
    # Errors cross process boundaries (multiprocessing) with their attributes.
    again = pickle.loads(pickle.dumps(info.value))
    assert type(again) is cls and str(again) == "m at line 1, column 1"
    assert assigned(again) == assigned(info.value)


def test_positions_beyond_32_bits_do_not_wrap(testing):
    with pytest.raises(exc.OstrelParseError) as info:
        testing.raise_scan_error("m", 2**32 - 1, 2**32 - 1)
    assert str(info.value) == "m at line 4294967296, column 4294967296"
    assert (info.value.line, info.value.column) == (2**32, 2**32)


def test_scan_and_duplicate_key_errors(testing):
    with pytest.raises(exc.OstrelParseError) as info:
        testing.raise_scan_error("found character that cannot start any token", 0, 3)
    assert str(info.value) == "found character that cannot start any token at line 1, column 4"
    assert assigned(info.value) == {"file": None, "line": 1, "column": 4}
    with pytest.raises(exc.OstrelDuplicateKeyError) as info:
        testing.raise_duplicate_key("duplicate mapping key 'a'", 2, 0)
    assert assigned(info.value) == {"file": None, "line": 3, "column": 1}


@pytest.mark.parametrize(
    "which, cls",
    [
        ("encode", exc.OstrelEncodeError),
        ("decode", exc.OstrelDecodeError),
        ("unserializable", exc.OstrelUnserializableError),
    ],
)
def test_unpositioned_errors_get_no_attributes(testing, which, cls):
    with pytest.raises(cls) as info:
        testing.raise_plain(which, "invalid UTF-8: \xff?")
    assert type(info.value) is cls
    assert str(info.value) == "invalid UTF-8: \xff?"
    assert assigned(info.value) == {}


def test_schema_errors(testing):
    with pytest.raises(exc.OstrelSchemaError) as info:
        testing.raise_schema_error("'x' is not of type 'integer'", "$.a[0]", 1, 2)
    assert str(info.value) == "'x' is not of type 'integer'"
    assert assigned(info.value) == {"schema_path": "$.a[0]", "line": 2, "column": 3}


# Include error kinds, as the directive code numbers them.
NOT_FOUND, CIRCULAR, DEPTH, CONFINEMENT, SECRET, ENV_VAR, FILE_PARSE, INVALID = range(8)
TWO_FRAMES = [(b"/cfg/b.yaml", 2), (b"/cfg/c.yaml", 4)]
CHAIN = "\n  included from /cfg/b.yaml, line 3\n  included from /cfg/c.yaml, line 5"


@pytest.mark.parametrize(
    "kind, cls",
    [
        (NOT_FOUND, exc.OstrelIncludeNotFoundError),
        (CIRCULAR, exc.OstrelCircularIncludeError),
        (DEPTH, exc.OstrelIncludeDepthError),
        (CONFINEMENT, exc.OstrelIncludeConfinementError),
        (INVALID, exc.OstrelIncludeError),
    ],
)
def test_include_errors_with_a_chain(testing, kind, cls):
    with pytest.raises(cls) as info:
        testing.raise_include_error(kind, "it failed", b"/cfg/a.yaml", TWO_FRAMES)
    assert type(info.value) is cls
    assert str(info.value) == "it failed in /cfg/a.yaml" + CHAIN
    assert assigned(info.value) == {
        "file": "/cfg/a.yaml",
        "include_stack": [("/cfg/b.yaml", 3), ("/cfg/c.yaml", 5)],
    }


@pytest.mark.parametrize("kind, cls", [(SECRET, exc.OstrelSecretNotFoundError), (ENV_VAR, exc.OstrelEnvVarError)])
def test_missing_names_get_a_position_but_no_include_stack(testing, kind, cls):
    with pytest.raises(cls) as info:
        testing.raise_include_error(kind, "secret 'db' is not defined", b"/cfg/a.yaml", TWO_FRAMES, (6, 9))
    assert str(info.value) == "secret 'db' is not defined in /cfg/a.yaml" + CHAIN
    assert assigned(info.value) == {"file": "/cfg/a.yaml", "line": 7, "column": 10}


def test_an_empty_chain_gives_one_line_and_an_empty_stack(testing):
    with pytest.raises(exc.OstrelIncludeDepthError) as info:
        testing.raise_include_error(DEPTH, "include chain exceeds the maximum depth of 50", b"/a.yaml", [])
    assert str(info.value) == "include chain exceeds the maximum depth of 50 in /a.yaml"
    assert assigned(info.value) == {"file": "/a.yaml", "include_stack": []}


@pytest.mark.parametrize(
    "position, where, line, column",
    [(None, "line 1, column 1", 1, 1), ((3, 0), "line 4, column 1", 4, 1)],
)
def test_file_parse_errors(testing, position, where, line, column):
    with pytest.raises(exc.OstrelParseError) as info:
        testing.raise_include_error(FILE_PARSE, "mapping values are not allowed here", b"/inc.yaml", TWO_FRAMES, position)
    assert type(info.value) is exc.OstrelParseError
    assert str(info.value) == f"mapping values are not allowed here at {where}"  # no " in ", no chain
    assert assigned(info.value) == {
        "file": "/inc.yaml",
        "line": line,
        "column": column,
        "include_stack": [("/cfg/b.yaml", 3), ("/cfg/c.yaml", 5)],
    }


def test_paths_that_are_not_utf8_are_shown_with_replacement(testing):
    with pytest.raises(exc.OstrelIncludeNotFoundError) as info:
        testing.raise_include_error(NOT_FOUND, "m", b"/a\xff.yaml", [(b"/b\xfe", 0)])
    assert info.value.file == "/a\ufffd.yaml"
    assert info.value.include_stack == [("/b\ufffd", 1)]
    assert str(info.value) == "m in /a\ufffd.yaml\n  included from /b\ufffd, line 1"
    raw = testing.include_chain_message(NOT_FOUND, "m", b"/a\xff.yaml", [(b"/b\xfe", 0)])
    assert raw == b"m in /a\xff.yaml\n  included from /b\xfe, line 1"


def test_attribute_assignment_failures_are_ignored(run_python):
    out = run_python(
        """
        import ostrel.exceptions as exc
        import _ostrel_testing as testing

        class Picky(exc.OstrelParseError):
            def __setattr__(self, name, value):
                if name == "line":
                    raise AttributeError("no line here")
                super().__setattr__(name, value)

        exc.OstrelParseError = Picky
        try:
            testing.raise_load_error(0, "bad", 4, 7, "x.yaml")
        except Picky as error:
            print(type(error).__name__, error.file, error.line, error.column, str(error))
        """
    )
    assert out.split("\n")[0] == "Picky x.yaml None 8 bad at line 5, column 8"


def test_a_missing_exception_class_is_a_panic(run_python):
    out = run_python(
        """
        import ostrel.exceptions as exc
        import _ostrel_testing as testing

        saved = exc.OstrelComplexKeyError
        del exc.OstrelComplexKeyError
        try:
            try:
                testing.raise_load_error(2, "bad", 0, 0)
            except Exception:
                print("caught as Exception")
        except BaseException as error:
            print(type(error).__name__, "|", error)
        exc.OstrelComplexKeyError = saved  # the next use looks again
        try:
            testing.raise_load_error(2, "bad", 0, 0)
        except exc.OstrelComplexKeyError as error:
            print("then", type(error).__name__)
        """
    )
    assert out.splitlines() == [
        "PanicException | failed to import exception ostrel.exceptions.OstrelComplexKeyError: "
        "AttributeError: module 'ostrel.exceptions' has no attribute 'OstrelComplexKeyError'",
        "then OstrelComplexKeyError",
    ]


def test_warnings_reach_the_ostrel_logger_in_order(testing, caplog):
    with caplog.at_level(logging.WARNING, logger="ostrel"):
        assert testing.log_warnings(["first", "second \u00e9", ""]) == 3
    assert [(r.name, r.levelno, r.getMessage()) for r in caplog.records] == [
        ("ostrel", logging.WARNING, "first"),
        ("ostrel", logging.WARNING, "second \u00e9"),
        ("ostrel", logging.WARNING, ""),
    ]


def test_logging_failures_are_ignored(testing, monkeypatch):
    def broken(*args, **kwargs):
        raise RuntimeError("logging is broken")

    monkeypatch.setattr(logging.getLogger("ostrel"), "warning", broken)
    assert testing.log_warnings(["lost", "lost too"]) == 2
    # The module is imported for every warning: a broken one is ignored too.
    monkeypatch.setitem(sys.modules, "logging", types.SimpleNamespace(getLogger=broken))
    assert testing.log_warnings(["lost"]) == 1
    monkeypatch.setitem(sys.modules, "logging", None)  # the import itself fails
    assert testing.log_warnings(["lost"]) == 1


def test_logging_keeps_a_pending_error(testing, caplog):
    with caplog.at_level(logging.WARNING, logger="ostrel"):
        with pytest.raises(KeyError, match="kept"):
            testing.log_with_pending_error()
    assert [r.getMessage() for r in caplog.records] == ["logged while an error was pending"]
