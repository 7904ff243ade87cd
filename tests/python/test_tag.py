"""OstrelTag: construction, attributes, repr, copying and memory."""

import copy
import gc
import pickle
import weakref

import pytest

from ostrel import OstrelTag

TAG_DOC = (
    "A custom-tagged YAML value, returned when `OPT_PASSTHROUGH_TAG` is set and\n"
    "accepted by `dumps` to emit a `!tag value` back out.\n\n"
    "Holds the original tag (e.g. `!mytag`) and the resolved inner `value`."
)


def test_construction_and_attributes():
    value = [1, 2]
    by_position = OstrelTag("!x", value)
    by_keyword = OstrelTag(value=value, tag="!x")
    for tag in (by_position, by_keyword):
        assert tag.tag == "!x"
        assert tag.value is value
    assert OstrelTag(tag="!<tag:x>", value=None).value is None


@pytest.mark.parametrize(
    "tag, text",
    [
        ("!x", "OstrelTag('!x', ...)"),
        ("!it's", "OstrelTag('!it's', ...)"),
        ("!\u00e9\n", "OstrelTag('!\u00e9\n', ...)"),
        ("", "OstrelTag('', ...)"),
    ],
)
def test_repr_shows_the_tag_unescaped_and_hides_the_value(tag, text):
    assert repr(OstrelTag(tag, {"secret": 1})) == text


class StrSubclass(str):
    pass


def test_a_str_subclass_tag_is_stored_as_str():
    tag = OstrelTag(StrSubclass("!s"), 1)
    assert type(tag.tag) is str and tag.tag == "!s"


@pytest.mark.parametrize(
    "args, kwargs, words",
    [
        ((1, 2), {}, "'tag'"),
        ((b"!x", 2), {}, "'tag'"),
        (("!x",), {}, "'value'"),
        ((), {"tag": "!x"}, "'value'"),
        ((), {}, "'tag' and 'value'"),
        (("!x", 1, 2), {}, "takes 2 positional arguments but 3 were given"),
        (("!x",), {"tag": "!y", "value": 1}, "multiple values for argument 'tag'"),
        (("!x", 1), {"other": 1}, "unexpected keyword argument 'other'"),
    ],
)
def test_bad_construction(args, kwargs, words):
    with pytest.raises(TypeError) as info:
        OstrelTag(*args, **kwargs)
    assert words in str(info.value)


def test_a_tag_that_is_not_utf8_is_refused():
    with pytest.raises(UnicodeEncodeError):
        OstrelTag("!\ud800", 1)


def test_attributes_are_read_only():
    tag = OstrelTag("!x", 1)
    with pytest.raises(AttributeError):
        tag.tag = "!y"
    with pytest.raises(AttributeError):
        tag.value = 2


def test_docstring_and_signature():
    assert OstrelTag.__text_signature__ == "(tag, value)"
    assert OstrelTag.__doc__ == TAG_DOC


def test_copy_deepcopy_and_pickle():
    value = {"a": [1, 2]}
    tag = OstrelTag("!x", value)
    assert tag.__reduce__() == (OstrelTag, ("!x", value))
    shallow = copy.copy(tag)
    assert type(shallow) is OstrelTag and shallow.tag == "!x" and shallow.value is value
    deep = copy.deepcopy(tag)
    assert deep.tag == "!x" and deep.value == value and deep.value is not value
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        loaded = pickle.loads(pickle.dumps([tag, tag], protocol))
        assert loaded[0] is loaded[1]
        assert loaded[0].tag == "!x" and loaded[0].value == value


class Holder:
    pass


def test_a_cycle_through_the_value_is_collected():
    holder = Holder()
    holder.tag = OstrelTag("!cycle", holder)
    alive = weakref.ref(holder)
    del holder
    gc.collect()
    assert alive() is None


def test_made_from_cpp(testing):
    value = object()
    tag, text, stored = testing.make_tag("!<tag:example.com,2024:x>", value)
    assert text == tag.tag == "!<tag:example.com,2024:x>"
    assert stored is value and tag.value is value
