"""The module `_ostrel`: what it adds, and how its functions take arguments."""

import importlib.util
import os
import sys
import weakref

import pytest

import _ostrel
import ostrel

FUNCTIONS = [
    "loads",
    "loads_all",
    "dumps",
    "to_json",
    "schema_ref",
    "yaml_version",
    "dump_includes",
    "dump_includes_map",
]
FLAGS = [
    "OPT_YAML_1_1",
    "OPT_PYYAML_COMPAT",
    "OPT_UPGRADE_1_1",
    "OPT_YAML_1_1_WARN",
    "OPT_ROUND_TRIP",
    "OPT_ANNOTATED",
    "OPT_ANNOTATE_NUMBERS",
    "OPT_INCLUDES",
    "OPT_INCLUDE_DIR_RECURSIVE",
    "OPT_SECRETS",
    "OPT_ENV_VAR",
    "OPT_SECRET_NOT_FOUND_WARN",
    "OPT_ENV_VAR_NOT_FOUND_WARN",
    "OPT_PASSTHROUGH_TAG",
    "OPT_DUPLICATE_KEYS_ERROR",
    "OPT_DUPLICATE_KEYS_WARN",
    "OPT_REJECT_COMPLEX_KEYS",
    "OPT_INDENT_2",
    "OPT_INDENT_4",
    "OPT_INDENTLESS_SEQUENCES",
    "OPT_FLOW_STYLE",
    "OPT_SORT_KEYS",
    "OPT_EXPLICIT_START",
    "OPT_EXPLICIT_END",
    "OPT_SINGLE_QUOTES",
    "OPT_NULL_AS_KEYWORD",
    "OPT_NULL_AS_TILDE",
    "OPT_SERIALIZE_NUMPY",
    "OPT_PASSTHROUGH_DATETIME",
    "OPT_PASSTHROUGH_DATACLASS",
    "OPT_OMIT_MICROSECONDS",
    "OPT_NAIVE_UTC",
    "OPT_UTC_Z",
    "OPT_TIMESTAMPS",
]
CLASSES = [
    "OstrelDocument",
    "OstrelDocumentView",
    "OstrelNode",
    "OstrelTag",
    "OstrelAnnotatedDict",
    "OstrelAnnotatedList",
]

SIGNATURES = {
    "loads": "(data, /, *, option=None, include_dir=None, schema=None, schema_resolver=None, "
    "tag_handler=None, tags=None, root_path=None, on_missing_secret=None, on_missing_env_var=None)",
    "loads_all": "(data, /, *, option=None, tag_handler=None, tags=None)",
    "dumps": "(obj, /, *, default=None, option=None, serializers=None, width=None)",
    "to_json": "(obj, /, *, default=None, option=None)",
    "schema_ref": "(data, /)",
    "yaml_version": "(data, /)",
    "dump_includes": "(doc, /, *, include_dir=None)",
    "dump_includes_map": "(doc, /)",
}


def test_all_lists_the_48_names_in_order():
    assert _ostrel.__all__ == FUNCTIONS + FLAGS + CLASSES


def test_flags_are_one_bit_each_in_order():
    assert [getattr(_ostrel, name) for name in FLAGS] == [1 << bit for bit in range(34)]
    assert _ostrel.OPT_YAML_1_1 == 1
    assert _ostrel.OPT_NAIVE_UTC == 2**31
    assert _ostrel.OPT_UTC_Z == 2**32
    assert _ostrel.OPT_TIMESTAMPS == 8589934592


def test_package_reexports_the_module():
    for name in _ostrel.__all__:
        assert getattr(ostrel, name) is getattr(_ostrel, name)
    assert set(_ostrel.__all__) <= set(ostrel.__all__)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_function_records(name):
    function = getattr(_ostrel, name)
    assert function.__text_signature__ == SIGNATURES[name]
    assert function.__doc__ is None
    assert function.__self__ is None
    assert function.__module__ == "_ostrel"
    assert function.__name__ == name


# (call, exception, words in the message)
BINDING_ERRORS = [
    (lambda: _ostrel.loads(data="a: 1"), TypeError, "positional-only arguments passed as keyword arguments: 'data'"),
    (lambda: _ostrel.loads("a: 1", "x"), TypeError, "takes 1 positional argument but 2 were given"),
    (lambda: _ostrel.loads(), TypeError, "missing 1 required positional argument: 'data'"),
    (lambda: _ostrel.loads("a", bogus=1), TypeError, "unexpected keyword argument 'bogus'"),
    (lambda: _ostrel.loads("a", **{"option": 1, "tags": {}, "x y": 2}), TypeError, "unexpected keyword argument 'x y'"),
    (lambda: _ostrel.to_json(1, width=3), TypeError, "unexpected keyword argument 'width'"),
    (lambda: _ostrel.schema_ref("a", option=1), TypeError, "unexpected keyword argument 'option'"),
    (lambda: _ostrel.dump_includes_map(), TypeError, "missing 1 required positional argument: 'doc'"),
]


@pytest.mark.parametrize("call, exception, words", BINDING_ERRORS)
def test_argument_binding_errors(call, exception, words):
    with pytest.raises(exception, match=None) as info:
        call()
    assert words in str(info.value)


# (call, exception, parameter named in the note)
CONVERSION_ERRORS = [
    (lambda: _ostrel.loads("a: 1", option=-1), OverflowError, "option"),
    (lambda: _ostrel.loads("a: 1", option=2**64), OverflowError, "option"),
    (lambda: _ostrel.loads("a: 1", option=1.5), TypeError, "option"),
    (lambda: _ostrel.loads("a: 1", option="1"), TypeError, "option"),
    (lambda: _ostrel.loads_all("a: 1", option=-1), OverflowError, "option"),
    (lambda: _ostrel.to_json(1, option=-1), OverflowError, "option"),
    (lambda: _ostrel.loads("a: 1", include_dir=5), TypeError, "include_dir"),
    (lambda: _ostrel.loads("a: 1", root_path=object()), TypeError, "root_path"),
    (lambda: _ostrel.loads("a: 1", root_path="\udcff\ud800"), UnicodeEncodeError, "root_path"),
    (lambda: _ostrel.dumps(1, serializers=[]), TypeError, "serializers"),
    (lambda: _ostrel.dumps(1, width=-1), OverflowError, "width"),
    (lambda: _ostrel.dumps(1, width=2**64), OverflowError, "width"),
    (lambda: _ostrel.dumps(1, option=2**70), OverflowError, "option"),
    (lambda: _ostrel.dump_includes({}), TypeError, "doc"),
    (lambda: _ostrel.dump_includes_map(None), TypeError, "doc"),
]


@pytest.mark.parametrize("call, exception, parameter", CONVERSION_ERRORS)
def test_conversion_failures_carry_a_note(call, exception, parameter):
    with pytest.raises(exception) as info:
        call()
    assert info.value.__notes__ == [f"while processing '{parameter}'"]


class PathLike:
    def __fspath__(self):
        return "/tmp"


# Calls whose arguments all bind and convert. A road that is not built yet
# says so with NotImplementedError naming it; a built one does its work.
ACCEPTED_CALLS = [
    ("loads", lambda: _ostrel.loads("a: 1")),
    ("loads", lambda: _ostrel.loads("a: 1", option=None, include_dir=None, schema=None, root_path=None)),
    ("loads", lambda: _ostrel.loads("a: 1", option=2**40)),
    # Every bit but one of the two null styles, which together are refused.
    ("loads", lambda: _ostrel.loads("a: 1", option=(2**64 - 1) & ~_ostrel.OPT_NULL_AS_TILDE)),
    ("loads", lambda: _ostrel.loads("a: 1", option=True, include_dir=PathLike(), root_path=b"/x")),
    ("loads_all", lambda: _ostrel.loads_all("a", option=None, tags=None, tag_handler=None)),
    ("dumps", lambda: _ostrel.dumps({}, serializers={}, width=80, default=str)),
    ("dumps", lambda: _ostrel.dumps(None, serializers=None, width=None)),
    ("dumps", lambda: _ostrel.dumps([1], width=2**32)),
    ("dumps", lambda: _ostrel.dumps([1], width=2**64 - 1)),
    ("to_json", lambda: _ostrel.to_json([], option=_ostrel.OPT_INDENT_2)),
    ("schema_ref", lambda: _ostrel.schema_ref("a")),
    ("yaml_version", lambda: _ostrel.yaml_version("%YAML 1.1\n---\n")),
]


@pytest.mark.parametrize("road, call", ACCEPTED_CALLS)
def test_accepted_arguments_reach_the_road(road, call):
    try:
        call()
    except NotImplementedError as error:
        assert str(error).startswith(f"{road}()")


@pytest.mark.parametrize("name", ["OstrelDocument", "OstrelDocumentView", "OstrelNode"])
def test_document_classes_cannot_be_made_from_python(name):
    cls = getattr(_ostrel, name)
    with pytest.raises(TypeError):
        cls()
    assert cls.__module__ == "builtins"
    assert cls.__doc__


@pytest.mark.parametrize(
    "name, module", [("OstrelTag", "builtins"), ("OstrelAnnotatedDict", "ostrel"), ("OstrelAnnotatedList", "ostrel")]
)
def test_class_modules(name, module):
    assert getattr(_ostrel, name).__module__ == module


@pytest.mark.parametrize("name", CLASSES)
def test_classes_cannot_be_subclassed(name):
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (getattr(_ostrel, name),), {})


@pytest.mark.parametrize(
    "instance",
    [_ostrel.OstrelTag("!t", 1), _ostrel.OstrelAnnotatedDict(), _ostrel.OstrelAnnotatedList()],
    ids=["tag", "dict", "list"],
)
def test_instances_have_no_dict_or_weakref(instance):
    with pytest.raises(AttributeError):
        instance.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(instance)


def test_a_second_module_object_shares_the_same_types():
    spec = importlib.util.find_spec("_ostrel")
    again = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(again)
    assert again is not _ostrel
    assert again.__all__ == _ostrel.__all__
    for name in CLASSES:
        assert getattr(again, name) is getattr(_ostrel, name)


def test_sub_interpreters_are_refused():
    testcapi = pytest.importorskip("_testcapi")
    read_end, write_end = os.pipe()
    code = f"""
import os, sys
sys.path[:0] = {sys.path!r}
try:
    import _ostrel
    message = "imported"
except ImportError as error:
    message = str(error)
os.write({write_end}, message.encode())
"""
    try:
        assert testcapi.run_in_subinterp(code) == 0
        os.close(write_end)
        assert os.read(read_end, 1000) == b"_ostrel does not support sub-interpreters"
    finally:
        os.close(read_end)
