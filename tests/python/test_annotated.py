"""OstrelAnnotatedDict / OstrelAnnotatedList and the annotated scalar classes."""

import copy
import gc
import inspect
import pickle
import sys
import weakref

import pytest

from ostrel import (
    OstrelAnnotatedDict,
    OstrelAnnotatedFloat,
    OstrelAnnotatedInt,
    OstrelAnnotatedList,
    OstrelAnnotatedStr,
)

STATE = (3, 5, "conf/a.yaml", 4, 9, "!include_dir_named", "x", 17, 42)
FIELDS = [
    "__line__",
    "__column__",
    "__file__",
    "__end_line__",
    "__end_column__",
    "__source_tag__",
    "__source_target__",
    "__offset__",
    "__end_offset__",
]
EMPTY = (0, 0, None, 0, 0, None, None, 0, 0)


def annotations(container):
    return tuple(getattr(container, name) for name in FIELDS)


def annotated(cls, state=STATE, items=()):
    container = cls(items)
    container.__setstate__(state)
    return container


@pytest.fixture(params=[OstrelAnnotatedDict, OstrelAnnotatedList], ids=["dict", "list"])
def cls(request):
    return request.param


def test_constructed_like_the_builtin():
    d = OstrelAnnotatedDict({"a": 1}, b=2)
    assert d == {"a": 1, "b": 2} and isinstance(d, dict)
    assert OstrelAnnotatedList("ab") == ["a", "b"]
    assert OstrelAnnotatedDict([("k", "v")]) == {"k": "v"}
    assert type(d.__class__()) is OstrelAnnotatedDict
    with pytest.raises(TypeError):
        OstrelAnnotatedList(1, 2)


def test_fresh_instances_have_empty_annotations(cls):
    container = cls()
    assert annotations(container) == EMPTY
    assert (container.is_secret, container.is_env_var, container.is_include) == (False, False, False)


def test_setstate_sets_every_field(cls):
    container = cls()
    assert container.__setstate__((1, 2, None, 3, 4, None, None, 5, 6)) is None
    assert annotations(container) == (1, 2, None, 3, 4, None, None, 5, 6)
    container.__setstate__(state=STATE)
    assert annotations(container) == STATE
    # Numbers are 64-bit on 32-bit x86 too: what one platform pickles, the
    # other restores.
    widest = (2**64 - 1, 2**32, None, 2**40, 2**63, None, None, 2**64 - 1, 2**32 - 1)
    container.__setstate__(widest)
    assert annotations(container) == widest


@pytest.mark.parametrize(
    "source_tag, flags",
    [
        ("!secret", (True, False, False)),
        ("!env_var", (False, True, False)),
        ("!include", (False, False, True)),
        ("!include_dir_list", (False, False, True)),
        ("!include_dir_named", (False, False, True)),
        ("!include_dir_merge_list", (False, False, True)),
        ("!include_dir_merge_named", (False, False, True)),
        ("!custom", (False, False, False)),
        ("!secrets", (False, False, False)),
        (None, (False, False, False)),
    ],
)
def test_source_tag_tests(cls, source_tag, flags):
    container = annotated(cls, (1, 1, None, 1, 1, source_tag, "x", 0, 0))
    assert (container.is_secret, container.is_env_var, container.is_include) == flags


# (state, exception, words)
BAD_STATES = [
    ((1, 2, 3), ValueError, "expected tuple of length 9, but got tuple of length 3"),
    ((1,) * 10, ValueError, "expected tuple of length 9, but got tuple of length 10"),
    ((1, 2, 3, 4, 5, 6, 7, 8, 9), TypeError, "state[2]"),
    ([1, 2, None, 3, 4, None, None, 5, 6], TypeError, "must be tuple"),
    ((-1, 2, None, 3, 4, None, None, 5, 6), OverflowError, ""),
    ((2**64, 2, None, 3, 4, None, None, 5, 6), OverflowError, ""),
    ((1, 2, None, 3, 4, None, None, 5, "6"), TypeError, ""),
    ((1, 2, None, 3, 4, None, None, 5, 6.0), TypeError, ""),
    ((1, 2, None, 3, 4, None, b"x", 5, 6), TypeError, "state[6]"),
    ((1, 2, "\ud800", 3, 4, None, None, 5, 6), UnicodeEncodeError, ""),
]


@pytest.mark.parametrize("state, exception, words", BAD_STATES)
def test_bad_state_changes_nothing(cls, state, exception, words):
    container = annotated(cls)
    with pytest.raises(exception) as info:
        container.__setstate__(state)
    assert words in str(info.value)
    assert annotations(container) == STATE


def test_setstate_argument_binding(cls):
    container = cls()
    with pytest.raises(TypeError):
        container.__setstate__()
    with pytest.raises(TypeError):
        container.__setstate__(STATE, STATE)
    with pytest.raises(TypeError):
        container.__setstate__(other=STATE)


def test_reduce_shapes():
    d = annotated(OstrelAnnotatedDict, items={"a": 1})
    cls_, args, state, list_items, dict_items = d.__reduce__()
    assert (cls_, args, state, list_items) == (OstrelAnnotatedDict, (), STATE, None)
    assert list(dict_items) == [("a", 1)]
    lst = annotated(OstrelAnnotatedList, items=[1, 2])
    cls_, args, state, list_items, dict_items = lst.__reduce__()
    assert (cls_, args, state, dict_items) == (OstrelAnnotatedList, (), STATE, None)
    assert list(list_items) == [1, 2]


def test_copy_deepcopy_pickle_keep_class_contents_and_annotations():
    inner = [1, 2]
    d = annotated(OstrelAnnotatedDict, items={"a": inner, "b": annotated(OstrelAnnotatedList, items=[inner])})
    shallow = copy.copy(d)
    deep = copy.deepcopy(d)
    pickled = [pickle.loads(pickle.dumps(d, protocol)) for protocol in range(pickle.HIGHEST_PROTOCOL + 1)]
    for result in [shallow, deep, *pickled]:
        assert type(result) is OstrelAnnotatedDict and result == d
        assert annotations(result) == STATE
        assert type(result["b"]) is OstrelAnnotatedList and annotations(result["b"]) == STATE
    assert shallow["a"] is inner
    assert deep["a"] is not inner and deep["a"] == inner
    assert deep["b"][0] is deep["a"]  # deepcopy keeps sharing within the copy


def test_docstrings():
    assert OstrelAnnotatedDict.__text_signature__ == "(*_args, **_kwargs)"
    assert OstrelAnnotatedList.__text_signature__ == "(*_args, **_kwargs)"
    assert OstrelAnnotatedDict.__doc__.startswith("A `dict` subclass carrying source-location metadata")
    assert OstrelAnnotatedList.__doc__.endswith("`list` subclass: constructible and `copy`/`deepcopy`/`pickle`-able.")
    assert OstrelAnnotatedDict.__setstate__.__text_signature__ == "($self, state)"
    assert OstrelAnnotatedList.__reduce__.__doc__.startswith("Drive `pickle`/`copy`/`deepcopy`: rebuild empty")
    assert OstrelAnnotatedDict.is_secret.__doc__ == "Whether this node's value was produced by a `!secret` directive."
    assert OstrelAnnotatedDict.__line__.__doc__ is None
    assert OstrelAnnotatedDict.__end_offset__.__doc__


def test_attributes_are_read_only(cls):
    container = cls()
    for name in FIELDS + ["is_secret"]:
        with pytest.raises(AttributeError):
            setattr(container, name, 1)


def test_reading_during_setstate_is_refused(cls):
    """An __index__ that reads the instance while __setstate__ holds it."""
    container = annotated(cls)
    seen = []

    class Sneaky:
        def __index__(self):
            try:
                container.__line__
            except RuntimeError as error:
                seen.append(str(error))
            return 7

    container.__setstate__((Sneaky(), 2, None, 3, 4, None, None, 5, 6))
    assert seen == ["Already mutably borrowed"]
    assert container.__line__ == 7


class Token:
    pass


def test_cycles_are_collected(cls):
    container = cls()
    token = Token()  # the instances take no weak references; the token does
    token.container = container
    if isinstance(container, dict):
        container["token"] = token
    else:
        container.append(token)
    alive = weakref.ref(token)
    del container, token
    gc.collect()
    assert alive() is None


def test_made_from_cpp(testing):
    d = testing.make_annotated("dict", STATE)
    lst = testing.make_annotated("list", STATE)
    assert d == {} and lst == []
    assert annotations(d) == STATE and annotations(lst) == STATE
    d["k"] = lst
    lst.append(1)
    assert d == {"k": [1]}


def test_deep_nests_free_without_overflowing_the_stack(run_python):
    """A million nested containers and tags free through the trashcan."""
    out = run_python(
        """
        import gc
        from ostrel import OstrelAnnotatedDict, OstrelAnnotatedList, OstrelTag
        gc.disable()
        for make in (
            lambda inner: OstrelAnnotatedList([inner]),
            lambda inner: OstrelAnnotatedDict(k=inner),
            lambda inner: OstrelTag("!t", inner),
            lambda inner: OstrelAnnotatedList([OstrelTag("!t", OstrelAnnotatedDict(k=inner))]),
        ):
            nest = None
            for _ in range(10**6 // 3):
                nest = make(nest)
            del nest
        print("freed")
        """
    )
    assert out.strip() == "freed"


# The annotated scalars: OstrelAnnotatedStr / Int / Float.

SCALAR_ARGS = (2, 5, "a.yaml", 2, 9, "double", "!secret", "db", 14, 18)
SCALAR_FIELDS = [
    "__line__",
    "__column__",
    "__file__",
    "__end_line__",
    "__end_column__",
    "__style__",
    "__source_tag__",
    "__source_target__",
    "__offset__",
    "__end_offset__",
]


@pytest.mark.parametrize(
    "cls, value", [(OstrelAnnotatedStr, "text"), (OstrelAnnotatedInt, 2**70), (OstrelAnnotatedFloat, 1.5)]
)
def test_annotated_scalars(cls, value):
    scalar = cls(value, *SCALAR_ARGS)
    assert scalar == value and isinstance(scalar, type(value)) and hash(scalar) == hash(value)
    assert tuple(getattr(scalar, name) for name in SCALAR_FIELDS) == SCALAR_ARGS
    assert scalar.is_secret and not scalar.is_include and not scalar.is_env_var
    with pytest.raises(AttributeError):
        scalar.__line__ = 1
    copies = [copy.copy(scalar), copy.deepcopy(scalar)]
    copies += [pickle.loads(pickle.dumps(scalar, protocol)) for protocol in range(pickle.HIGHEST_PROTOCOL + 1)]
    for result in copies:
        assert type(result) is cls and result == value
        assert tuple(getattr(result, name) for name in SCALAR_FIELDS) == SCALAR_ARGS
    with pytest.raises(TypeError):
        cls(value)


SCALAR_CLASSES = [(OstrelAnnotatedStr, "text"), (OstrelAnnotatedInt, 2**70), (OstrelAnnotatedFloat, 1.5)]
ARGUMENT_NAMES = ["value", "line", "column", "file", "end_line", "end_column", "style", "source_tag", "source_target"]
ARGUMENT_NAMES += ["offset", "end_offset"]


def scalar_annotations(scalar):
    return tuple(getattr(scalar, name) for name in SCALAR_FIELDS)


@pytest.mark.parametrize("cls, value", SCALAR_CLASSES)
def test_annotated_scalar_arguments_bind_by_position_and_name(cls, value):
    keywords = dict(zip(ARGUMENT_NAMES, (value, *SCALAR_ARGS)))
    made = [
        cls(**keywords),
        cls(value, *SCALAR_ARGS[:5], **dict(zip(ARGUMENT_NAMES[6:], SCALAR_ARGS[5:]))),
        cls.__new__(cls, value, *SCALAR_ARGS),
        cls.__new__(cls, **keywords),
    ]
    for scalar in made:
        assert type(scalar) is cls and scalar == value and scalar_annotations(scalar) == SCALAR_ARGS
    assert list(inspect.signature(cls).parameters) == ARGUMENT_NAMES


@pytest.mark.parametrize(
    "cls, value, expected",
    [
        (OstrelAnnotatedStr, 5, "5"),
        (OstrelAnnotatedInt, "12", 12),
        (OstrelAnnotatedInt, True, 1),
        (OstrelAnnotatedInt, -(2**100), -(2**100)),
        (OstrelAnnotatedFloat, "1.5", 1.5),
        (OstrelAnnotatedFloat, 2, 2.0),
    ],
)
def test_annotated_scalar_values_convert_as_the_base_type_does(cls, value, expected):
    scalar = cls(value, *SCALAR_ARGS)
    assert scalar == expected and type(pickle.loads(pickle.dumps(scalar))) is cls
    assert type(scalar.__reduce__()[1][0]) is type(expected)  # pickled as the plain value


def test_annotated_scalar_numbers_and_texts():
    """Numbers fill an unsigned machine word; texts are kept as exact str."""
    largest = sys.maxsize * 2 + 1
    file = OstrelAnnotatedStr("a.yaml", *SCALAR_ARGS)
    scalar = OstrelAnnotatedStr("v", True, largest, file, 0, 0, "plain", None, None, largest, largest)
    assert (scalar.__line__, scalar.__column__, scalar.__offset__, scalar.__end_offset__) == (1, largest, largest, largest)
    assert type(scalar.__file__) is str and scalar.__file__ == "a.yaml"
    assert scalar.__source_tag__ is None and not (scalar.is_secret or scalar.is_env_var or scalar.is_include)
    copies = [copy.deepcopy(scalar), pickle.loads(pickle.dumps(scalar))]
    assert all(scalar_annotations(result) == scalar_annotations(scalar) for result in copies)


def with_argument(name, value):
    arguments = dict(zip(ARGUMENT_NAMES, ("v", *SCALAR_ARGS)))
    arguments[name] = value
    return list(arguments.values())


# (positional, keywords, exception, words)
BAD_SCALAR_CALLS = [
    (("v", *SCALAR_ARGS, 0), {}, TypeError, "takes 11 positional arguments but 12 were given"),
    (("v", *SCALAR_ARGS[:-1]), {}, TypeError, "missing required argument 'end_offset' (pos 11)"),
    (("v", *SCALAR_ARGS), {"colour": 1}, TypeError, "unexpected keyword argument 'colour'"),
    (("v", *SCALAR_ARGS), {"line": 1}, TypeError, "multiple values for argument 'line'"),
    (with_argument("line", "1"), {}, TypeError, "argument 'line' must be int, not str"),
    (with_argument("end_column", 1.0), {}, TypeError, "argument 'end_column' must be int, not float"),
    (with_argument("offset", -1), {}, OverflowError, ""),
    (with_argument("end_offset", sys.maxsize * 2 + 2), {}, OverflowError, ""),
    (with_argument("file", 3), {}, TypeError, "argument 'file' must be str or None, not int"),
    (with_argument("style", b"plain"), {}, TypeError, "argument 'style' must be str or None, not bytes"),
    (with_argument("source_target", ["db"]), {}, TypeError, "argument 'source_target' must be str or None"),
]


@pytest.mark.parametrize("positional, keywords, exception, words", BAD_SCALAR_CALLS)
def test_annotated_scalar_bad_calls(positional, keywords, exception, words):
    for call in (OstrelAnnotatedStr, lambda *a, **k: OstrelAnnotatedStr.__new__(OstrelAnnotatedStr, *a, **k)):
        with pytest.raises(exception) as info:
            call(*positional, **keywords)
        assert words in str(info.value)
    if words:
        assert str(info.value).startswith("OstrelAnnotatedStr()")


class Unconvertible:
    def __str__(self):
        raise ValueError("no text")

    __float__ = __index__ = __str__


def test_annotated_scalars_release_their_texts():
    """Dropped instances, and calls failing after the texts were taken, give their references back."""
    file, tag = "".join(["conf/", "a.yaml"]), "".join(["!", "secret"])
    before = sys.getrefcount(file), sys.getrefcount(tag)
    for cls, value in SCALAR_CLASSES:
        made = [cls(value, 1, 2, file, 3, 4, "plain", tag, tag, 5, 6) for _ in range(100)]
        assert made[0].__file__ is file
        del made
        with pytest.raises(OverflowError):  # the last argument
            cls(value, 1, 2, file, 3, 4, "plain", tag, tag, 5, -1)
        with pytest.raises(ValueError):  # the value, converted last
            cls(Unconvertible(), 1, 2, file, 3, 4, "plain", tag, tag, 5, 6)
    assert (sys.getrefcount(file), sys.getrefcount(tag)) == before


@pytest.mark.parametrize("cls, value", SCALAR_CLASSES)
def test_annotated_scalar_source_tag_tests(cls, value):
    def flags(source_tag):
        scalar = cls(value, 1, 1, None, 1, 1, "plain", source_tag, "x", 0, 0)
        return scalar.is_secret, scalar.is_env_var, scalar.is_include

    assert flags("!secret") == (True, False, False)
    assert flags("!env_var") == (False, True, False)
    for tag in ["!include", "!include_dir_list", "!include_dir_named", "!include_dir_merge_list"]:
        assert flags(tag) == (False, False, True)
    assert flags("!include_dir_merge_named") == (False, False, True)
    for tag in [None, "!custom", "!secrets", "!includ", "!include_dir_names", "\ud800"]:
        assert flags(tag) == (False, False, False)
    assert cls.is_include.__doc__ == "Whether this node's value was produced by any `!include` directive."


@pytest.mark.parametrize("cls, value", SCALAR_CLASSES)
def test_annotated_scalars_are_made_only_by_their_class(cls, value):
    """Instances carry their annotation in front of the object: no other constructor may make one."""
    base = type(value)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(TypeError):
        base.__new__(cls, value)
    other = OstrelAnnotatedInt if cls is not OstrelAnnotatedInt else OstrelAnnotatedStr
    with pytest.raises(TypeError):
        cls.__new__(other, 1, *SCALAR_ARGS)
    with pytest.raises(TypeError):  # nor can the class be changed
        cls.__new__ = cls.__new__
    assert cls.__module__ == "ostrel" and cls.__qualname__ == cls.__name__
