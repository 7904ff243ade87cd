"""What the encoder refuses, and the exact messages, for dumps and to_json alike."""

import re

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from ostrel import (
    OstrelEncodeError,
    OstrelTag,
    OstrelUnserializableError,
    dumps,
    to_json,
)

TOO_DEEP = "object is too deeply nested to serialize (possible self-reference)"
SURROGATES = (
    "cannot serialize a str containing unpaired surrogates; convert it to valid Unicode "
    "(or recover the original bytes and handle them explicitly) before dumping"
)
BAD_BYTES = "cannot serialize bytes that are not valid UTF-8; decode them yourself (e.g. base64) before dumping"
BAD_SERIALIZER_RESULT = "a tags callback must return a OstrelTag or a (tag, value) tuple"
TAG_WRAPS_TAG = "a tag cannot directly wrap another tag"
NAMED_HANDLE = (
    "invalid tag {tag}: a named tag handle ('{handle}') needs a %TAG directive, which is not written; "
    "use a verbatim tag ('!<...>') instead"
)

both = pytest.mark.parametrize("encode", [dumps, to_json], ids=["dumps", "to_json"])


def raises(exception, message):
    return pytest.raises(exception, match="^" + re.escape(message) + "$")


def nested(depth, innermost):
    value = innermost
    for _ in range(depth):
        value = [value]
    return value


@both
def test_depth_limit(encode):
    # The outermost list is depth 0: a list at depth 999 may be written, but
    # nothing inside it.
    assert encode(nested(999, [])).count(b"[]") == 1
    for too_deep in (nested(999, [1]), nested(1000, []), nested(999, {"k": 1})):
        with raises(OstrelEncodeError, TOO_DEEP):
            encode(too_deep)


@both
def test_self_reference(encode):
    loop = []
    loop.append(loop)
    with raises(OstrelEncodeError, TOO_DEEP):
        encode(loop)
    ring = {}
    ring["self"] = ring
    with raises(OstrelEncodeError, TOO_DEEP):
        encode({"a": ring})


def test_depth_counts_every_kind_of_object():
    # A chain of serializer results nests too, with no container in between.
    class Link:
        pass

    with raises(OstrelEncodeError, TOO_DEEP):
        dumps(Link(), serializers={Link: lambda obj: ("!t", Link())})


@both
@pytest.mark.parametrize("value", ["a\ud800b", ["ok", "\udfff"], {"\ud83d": 1}])
def test_unpaired_surrogates(encode, value):
    with raises(OstrelEncodeError, SURROGATES):
        encode(value)


@both
def test_failures_and_callbacks_come_in_entry_order(encode):
    # Entries are encoded in order: text that cannot be encoded fails only
    # after the callbacks of the entries before it, and stops those after it.
    thing = object()
    for make, calls in [
        (lambda: [thing, "\ud800", thing], 1),
        (lambda: ["\ud800", thing], 0),
        (lambda: {"a": thing, "b": "\ud800", "c": thing}, 1),
        (lambda: {"a": [thing], "\ud800": 1}, 1),
        (lambda: {"\ud800": thing}, 0),
        (lambda: {"a": "\ud800", "b": thing}, 0),
    ]:
        seen = []
        with raises(OstrelEncodeError, SURROGATES):
            encode(make(), default=lambda obj: seen.append(obj))
        assert len(seen) == calls, make()


@both
@pytest.mark.parametrize(
    "value",
    [b"\xff", b"ok\xc3", b"\xed\xa0\x80", b"\xc0\xaf", b"\xf4\x90\x80\x80", b"\xe0\x80\x80"],
    ids=["ff", "truncated", "surrogate", "overlong2", "beyond-max", "overlong3"],
)
def test_bytes_that_are_not_utf8(encode, value):
    with raises(OstrelEncodeError, BAD_BYTES):
        encode({"k": value})


# Bytes near the UTF-8 boundaries, so that random strings hit every case.
utf8_pieces = st.sampled_from(
    [b"a", b"\x7f", b"\x80", b"\xbf", b"\xc1", b"\xc2", b"\xdf", b"\xe0", b"\xa0", b"\xed", b"\x9f", b"\xef",
     b"\xf0", b"\x90", b"\xf4", b"\x8f", b"\xf5", b"\xff", "\u20ac".encode(), "\U0001f600".encode()]
)


@settings(max_examples=500, deadline=None)
@given(st.lists(st.one_of(utf8_pieces, st.binary(max_size=4)), max_size=12).map(b"".join))
def test_bytes_are_taken_exactly_when_python_decodes_them(data):
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        with raises(OstrelEncodeError, BAD_BYTES):
            to_json(data)
    else:
        assert to_json(data) == to_json(text)


@both
def test_utf8_bytes_become_text(encode):
    text = "a\u00e9\u20ac\U0001f600" * 5
    assert encode(text.encode()) == encode(text)


BAD_TAGS = [
    ("", "invalid tag : a tag must start with '!'"),
    ("x", "invalid tag x: a tag must start with '!'"),
    ("!a b", "invalid tag !a b: a tag cannot contain whitespace or control characters (found ' ')"),
    ("!a\tb", "invalid tag !a\tb: a tag cannot contain whitespace or control characters (found '\\t')"),
    ("!a\u00a0", "invalid tag !a\u00a0: a tag cannot contain whitespace or control characters (found '\\u{a0}')"),
    ("!<>", "invalid tag !<>: a verbatim tag must be '!<...>' with non-empty content"),
    ("!<abc", "invalid tag !<abc: a verbatim tag must be '!<...>' with non-empty content"),
    # The scanner ends a verbatim tag at its first ">": refused, or it would
    # not load back.
    ("!<a>b>", "invalid tag !<a>b>: a verbatim tag must be '!<...>' with non-empty content"),
    ("!a,b", "invalid tag !a,b: a shorthand tag cannot contain a flow indicator (found ',')"),
    ("!a}", "invalid tag !a}: a shorthand tag cannot contain a flow indicator (found '}')"),
    ("!a]", "invalid tag !a]: a shorthand tag cannot contain a flow indicator (found ']')"),
    # A named handle needs a %TAG directive, which dumps never writes: the
    # text would not load back.
    ("!e!x", NAMED_HANDLE.format(tag="!e!x", handle="!e!")),
    ("!e!", NAMED_HANDLE.format(tag="!e!", handle="!e!")),
    ("!my-ns!a!b", NAMED_HANDLE.format(tag="!my-ns!a!b", handle="!my-ns!")),
]


@both
@pytest.mark.parametrize("tag, message", BAD_TAGS)
def test_bad_tags(encode, tag, message):
    with raises(OstrelEncodeError, message):
        encode(OstrelTag(tag, 1))
    with raises(OstrelEncodeError, message):
        encode(object(), default=lambda obj: OstrelTag(tag, 1))


@pytest.mark.parametrize("tag", ["!", "!x", "!!set", "!!x!y", "![a{b", "!<tag:x.org,2024:a>", "!<!e!x>"])
def test_good_tags(tag):
    assert dumps(OstrelTag(tag, 1)) == tag.encode() + b" 1\n"


class Point:
    def __init__(self, x):
        self.x = x


class SubPoint(Point):
    pass


@pytest.mark.parametrize(
    "result",
    [("!a", 1, 2), ["!a", 1], ("!a",), "!a", None],
    ids=["3-tuple", "list", "1-tuple", "str", "None"],
)
def test_serializer_result_of_the_wrong_shape(result):
    with raises(OstrelEncodeError, BAD_SERIALIZER_RESULT):
        dumps(Point(1), serializers={Point: lambda p: result})


def test_serializer_results():
    assert dumps(Point(1), serializers={Point: lambda p: ("!x", p.x)}) == b"!x 1\n"
    assert dumps([Point(2)], serializers={Point: lambda p: OstrelTag("!p", {"x": p.x})}) == b"- !p\n  x: 2\n"
    with raises(OstrelEncodeError, "invalid tag x: a tag must start with '!'"):
        dumps(Point(1), serializers={Point: lambda p: ("x", 1)})
    with raises(OstrelEncodeError, "invalid tag !a,b: a shorthand tag cannot contain a flow indicator (found ',')"):
        dumps(Point(1), serializers={Point: lambda p: ("!a,b", 1)})
    with pytest.raises(TypeError):
        dumps(Point(1), serializers={Point: lambda p: (1, 1)})


def test_serializers_match_the_exact_type_only():
    with raises(OstrelUnserializableError, "type SubPoint is not YAML serializable"):
        dumps(SubPoint(1), serializers={Point: lambda p: ("!x", 1)})


def test_serializer_exception_passes_unchanged():
    error = KeyError("mine")

    def serializer(obj):
        raise error

    with pytest.raises(KeyError) as info:
        dumps(Point(1), serializers={Point: serializer})
    assert info.value is error


@both
def test_a_tag_directly_around_a_tag_is_refused(encode):
    # YAML gives a node one tag: the outer one would be lost on reload.
    with raises(OstrelEncodeError, TAG_WRAPS_TAG):
        encode(OstrelTag("!a", OstrelTag("!b", 1)))
    with raises(OstrelEncodeError, TAG_WRAPS_TAG):
        encode([OstrelTag("!a", Point(1))], default=lambda obj: OstrelTag("!b", 1))
    # A tag inside a collection inside a tag is fine.
    encode(OstrelTag("!a", [OstrelTag("!b", 1)]))


def test_a_serializer_tag_around_a_tag_is_refused():
    with raises(OstrelEncodeError, TAG_WRAPS_TAG):
        dumps(Point(1), serializers={Point: lambda p: ("!a", OstrelTag("!b", 1))})


@both
@pytest.mark.parametrize(
    "value, name",
    [(object(), "object"), (bytearray(b"x"), "bytearray"), (memoryview(b"x"), "memoryview"), (Point(1), "Point"),
     (1j, "complex"), (Point, "type")],
)
def test_unserializable(encode, value, name):
    with raises(OstrelUnserializableError, f"type {name} is not YAML serializable"):
        encode({"k": [value]})


@both
def test_default_is_called_once_per_object(encode):
    calls = []

    def same(obj):
        calls.append(obj)
        return obj

    thing = Point(1)
    with raises(OstrelUnserializableError, "type Point is not YAML serializable"):
        encode(thing, default=same)
    assert calls == [thing]

    # The items of default's result go through the rules without default.
    calls.clear()

    def to_list(obj):
        calls.append(obj)
        return [Point(2), Point(3)]

    with raises(OstrelUnserializableError, "type Point is not YAML serializable"):
        encode(thing, default=to_list)
    assert calls == [thing]


@both
def test_default_results_are_encoded(encode):
    assert encode([Point(1), Point(2)], default=lambda p: {"x": p.x}) == encode([{"x": 1}, {"x": 2}])


@both
def test_exceptions_from_python_code_pass_unchanged(encode):
    error = RuntimeError("boom")

    def default(obj):
        raise error

    with pytest.raises(RuntimeError) as info:
        encode(Point(1), default=default)
    assert info.value is error

    class BadIter(tuple):
        def __iter__(self):
            raise error

    with pytest.raises(RuntimeError) as info:
        encode([BadIter()])
    assert info.value is error
