"""What `data` may be, how bytes are told apart and decoded, and yaml_version."""

import array

import pytest

import ostrel
from ostrel.exceptions import OstrelDecodeError

UNSUPPORTED = "loads() requires str, bytes, bytearray, or a buffer (e.g. memoryview)"

# (bytes, what loads returns) for input that decodes.
DECODES = [
    (b"", None),
    (b"a", "a"),  # one byte never triggers the zero-byte rules
    (b"\x00a", "a"),  # UTF-16 big-endian by the zero byte
    (b"a\x00", "a"),  # UTF-16 little-endian
    (b"\xfe\xff\x00a", "a"),
    (b"\xff\xfea\x00", "a"),  # the mark decodes to U+FEFF, which the scanner skips
    (b"\xff\xfe\x00\x00", None),  # UTF-32 little-endian mark only, not UTF-16 "\x00"
    (b"\x00\x00\xfe\xff\x00\x00\x00a", "a"),
    (b"\x00\x00\x00a", "a"),  # UTF-32 big-endian by zero bytes
    (b"a\x00\x00\x00", "a"),
    (b"\xef\xbb\xbfa", "a"),
    ("k: \u00e9\U0001f600".encode("utf-16-le"), {"k": "\u00e9\U0001f600"}),
    ("k: \u00e9\U0001f600".encode("utf-16"), {"k": "\u00e9\U0001f600"}),
    ("k: \u00e9\U0001f600".encode("utf-32-be"), {"k": "\u00e9\U0001f600"}),
    ("k: \u00e9\U0001f600".encode("utf-32"), {"k": "\u00e9\U0001f600"}),
]

# (bytes, exact OstrelDecodeError message).
FAILS = [
    (b"a\x00\x00", "invalid UTF-16: byte count is not a multiple of 2"),
    (b"\xff\xfe\x00\xdc", "invalid UTF-16: unpaired surrogate"),  # lone low surrogate
    (b"\x00a\xd8\x00", "invalid UTF-16: unpaired surrogate"),  # high surrogate at the end
    (b"\xfe\xff\xd8\x00\x00a", "invalid UTF-16: unpaired surrogate"),  # high, then no low one
    (b"\xff\xfe\x00\x00a", "invalid UTF-32: byte count is not a multiple of 4"),
    (b"\xff\xfe\x00\x00\x00\x00\x11\x00", "invalid UTF-32: not a Unicode scalar value"),
    (b"\xff\xfe\x00\x00\x00\xd8\x00\x00", "invalid UTF-32: not a Unicode scalar value"),
    (b"\xc3", "invalid UTF-8: incomplete utf-8 byte sequence from index 0"),
    (b"a\xffb", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 1"),
    (b"ab\xf0\x9f\x98", "invalid UTF-8: incomplete utf-8 byte sequence from index 2"),
    # Maximal subparts: the well-formed prefix of the broken sequence.
    (b"\xe1\x80a", "invalid UTF-8: invalid utf-8 sequence of 2 bytes from index 0"),
    (b"x\xf1\x80\x80a", "invalid UTF-8: invalid utf-8 sequence of 3 bytes from index 1"),
    (b"\xe0\x80\x80", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"),  # overlong
    (b"\xed\xa0\x80", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"),  # surrogate
    (b"\xf4\x90\x80\x80", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"),  # > U+10FFFF
    (b"\xc0\xaf", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"),
    # Offsets count from byte 0, the byte-order mark included, and past
    # a long ASCII run (scanned eight bytes at a time).
    (b"\xef\xbb\xbfa\xff", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 4"),
    (b"x" * 21 + b"\x80", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 21"),
]


@pytest.mark.parametrize("data, expected", DECODES)
def test_bytes_decode(data, expected):
    assert ostrel.loads(data) == expected
    assert ostrel.loads(bytearray(data)) == expected


@pytest.mark.parametrize("data, message", FAILS)
def test_undecodable_bytes(data, message):
    for fn in (ostrel.loads, ostrel.loads_all, ostrel.yaml_version):
        with pytest.raises(OstrelDecodeError) as info:
            fn(data)
        assert str(info.value) == message
        assert getattr(info.value, "line", None) is None


def test_utf8_faults_agree_with_python_codec_positions():
    # The start index of the first fault matches CPython's own decoder.
    samples = [b"ab\xe2\x82", b"\xe2\x28\xa1", b"ok\xf8\x88\x80\x80\x80", b"\xf0\x28\x8c\xbc", b"a\xc3\x28"]
    for data in samples:
        with pytest.raises(UnicodeDecodeError) as expected:
            data.decode("utf-8")
        with pytest.raises(OstrelDecodeError) as info:
            ostrel.loads(data)
        assert f"from index {expected.value.start}" in str(info.value)


# One character of each UTF-8 length and of each string width: ASCII, up to
# U+00FF, up to U+07FF, three bytes, four bytes.
WIDTHS = ["a", "\u00e9", "\u0101", "\u0436", "\u65e5", "\U0001f600"]


@pytest.mark.parametrize("first", WIDTHS)
@pytest.mark.parametrize("second", WIDTHS)
@pytest.mark.parametrize("length", [1, 7, 31, 33, 100])
def test_strings_of_every_width_match_the_codec(first, second, length):
    # str equality compares the storage width first, so a string built one
    # width too wide or too narrow for its widest character is unequal.
    text = (first * length + " " + second * 3)[: length + 4]
    loaded = ostrel.loads(f'"{text}": {text}\n'.encode())
    assert loaded == {text: text}
    assert [len(k) for k in loaded] == [len(text)]


BUFFERS = [
    memoryview(b"a: 1"),
    memoryview(b"xxa: 1")[2:],
    memoryview(b"a?:? ?1")[::2],  # non-contiguous
    memoryview(bytearray(b"a: 1")),
    array.array("B", b"a: 1"),
    memoryview(b"a: 1").cast("c"),
    memoryview(b"a: 1").cast("B", shape=[2, 2]),
]


@pytest.mark.parametrize("data", BUFFERS, ids=range(len(BUFFERS)))
def test_byte_buffers(data):
    assert ostrel.loads(data) == {"a": 1}


@pytest.mark.parametrize("data", [array.array("i", [1]), memoryview(b"abcd").cast("I"), 5, None, object()])
def test_unsupported_data(data):
    for fn in (ostrel.loads, ostrel.loads_all, ostrel.yaml_version):
        with pytest.raises(TypeError) as info:
            fn(data)
        assert str(info.value) == UNSUPPORTED


@pytest.mark.parametrize("error", [KeyboardInterrupt, MemoryError, ValueError], ids=lambda e: e.__name__)
def test_a_failing_buffer(error):
    class Buffer:
        def __buffer__(self, flags):
            raise error

    # Only an ordinary failure means "no buffer".
    expected = TypeError if error is ValueError else error
    with pytest.raises(expected):
        ostrel.loads(Buffer())


def test_str_input():
    class Text(str):
        pass

    assert ostrel.loads(Text("k: \u00e9")) == {"k": "\u00e9"}
    assert ostrel.loads("\ufeffa") == "a"
    with pytest.raises(UnicodeEncodeError):
        ostrel.loads("a: \ud800")


def test_bytearray_is_copied():
    # The decode runs without the interpreter lock: the text must not share
    # memory with an object another thread could change.
    data = bytearray(b"a: [1, 2]")
    result = ostrel.loads(data)
    data[:] = b"zzzzzzzzz"
    assert result == {"a": [1, 2]}


@pytest.mark.parametrize(
    "data, expected",
    [
        ("%YAML 1.1\n---\na: yes", "1.1"),
        ("# c\n\n%TAG ! p:\n  %YAML 1.2 # note\n---\n", "1.2"),
        (b"\xef\xbb\xbf%YAML 1.1\r\n---\r\n", "1.1"),
        ("%YAML 1.1\n--- [unclosed", "1.1"),  # never parsed
        ("%YAML 1.\n", "1.0"),
        ("%YAML 4294967295.0\n", "4294967295.0"),
        ("%YAML 4294967296.0\n", None),
        ("%YAML 1\n", None),
        ("a: 1\n%YAML 1.1", None),
        ("", None),
        ("%YAML 1.1\n".encode("utf-16"), "1.1"),
    ],
)
def test_yaml_version(data, expected):
    assert ostrel.yaml_version(data) == expected
