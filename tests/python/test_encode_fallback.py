"""Library types the encoder takes before `default`: dates and times, enums,
dataclasses, numpy, UUID, Decimal and path-like objects."""

import dataclasses
import datetime
import decimal
import enum
import json
import pathlib
import struct
import typing
import uuid

import pytest

from ostrel import (
    OPT_NAIVE_UTC,
    OPT_OMIT_MICROSECONDS,
    OPT_PASSTHROUGH_DATACLASS,
    OPT_PASSTHROUGH_DATETIME,
    OPT_SERIALIZE_NUMPY,
    OPT_UTC_Z,
    OstrelEncodeError,
    OstrelUnserializableError,
    dumps,
    to_json,
)

UTC = datetime.timezone.utc
NAIVE = datetime.datetime(2024, 1, 2, 3, 4, 5, 123456)
ALL_TIME_FLAGS = OPT_OMIT_MICROSECONDS | OPT_NAIVE_UTC | OPT_UTC_Z
# Historic zone data gives offsets with seconds (Paris before 1911: +00:09:21).
ODD_ZONE = datetime.timezone(datetime.timedelta(hours=5, minutes=30, seconds=15))


def json_text(value, option=0):
    return json.loads(to_json(value, option=option))


@pytest.mark.parametrize(
    "value, option, expected",
    [
        (NAIVE, 0, "2024-01-02T03:04:05.123456"),
        (NAIVE, ALL_TIME_FLAGS, "2024-01-02T03:04:05Z"),
        (NAIVE, OPT_NAIVE_UTC, "2024-01-02T03:04:05.123456+00:00"),
        (NAIVE, OPT_OMIT_MICROSECONDS, "2024-01-02T03:04:05"),
        (NAIVE, OPT_UTC_Z, "2024-01-02T03:04:05.123456"),
        (NAIVE.replace(tzinfo=UTC), 0, "2024-01-02T03:04:05.123456+00:00"),
        (NAIVE.replace(tzinfo=UTC), OPT_UTC_Z, "2024-01-02T03:04:05.123456Z"),
        (NAIVE.replace(tzinfo=datetime.timezone(datetime.timedelta(hours=5, minutes=30))), ALL_TIME_FLAGS,
         "2024-01-02T03:04:05+05:30"),
        # An offset with seconds stays the offset: not cut as a fraction,
        # and the text is not taken for a naive one.
        (NAIVE.replace(tzinfo=ODD_ZONE), ALL_TIME_FLAGS, "2024-01-02T03:04:05+05:30:15"),
        (NAIVE.replace(tzinfo=ODD_ZONE), OPT_NAIVE_UTC, "2024-01-02T03:04:05.123456+05:30:15"),
        (datetime.date(2024, 1, 2), ALL_TIME_FLAGS, "2024-01-02"),
        (datetime.time(3, 4, 5), ALL_TIME_FLAGS, "03:04:05"),
        (datetime.time(3, 4, 5, tzinfo=UTC), OPT_UTC_Z, "03:04:05Z"),
    ],
)
def test_dates_and_times(value, option, expected):
    assert json_text(value, option) == expected
    assert json_text({"k": [value]}, option) == {"k": [expected]}


def test_dates_are_written_as_strings_never_timestamps():
    assert dumps({"d": datetime.date(2024, 1, 2)}) == b"d: 2024-01-02\n"
    assert to_json({datetime.date(2024, 1, 2): 1}) == b'{"2024-01-02":1}'


def test_passthrough_datetime_reaches_default():
    with pytest.raises(OstrelUnserializableError, match="^type datetime is not YAML serializable$"):
        dumps(NAIVE, option=OPT_PASSTHROUGH_DATETIME)
    assert dumps(NAIVE, option=OPT_PASSTHROUGH_DATETIME, default=lambda d: d.year) == b"2024\n"


def test_isoformat_of_any_object():
    class Stamp:
        def isoformat(self):
            return "when"

    class NotText:
        def isoformat(self):
            return 5

    assert dumps(Stamp()) == b"when\n"
    with pytest.raises(OstrelUnserializableError, match="^type NotText is not YAML serializable$"):
        dumps(NotText())


class Plain(enum.Enum):
    PAIR = (1, "a")
    NOTHING = None


class Flags(enum.Flag):
    A = 1
    B = 2


def test_enums():
    assert dumps([Plain.PAIR, Plain.NOTHING]) == b"-\n  - 1\n  - a\n-\n"
    assert dumps(Flags.A | Flags.B) == b"3\n"
    assert dumps({Plain.NOTHING: 1}) == b"null: 1\n"


@dataclasses.dataclass
class Inner:
    b: int
    a: str = "x"


@dataclasses.dataclass
class Outer:
    counter: typing.ClassVar[int] = 0
    inner: Inner
    seed: dataclasses.InitVar[int]
    items: list = dataclasses.field(default_factory=list)
    derived: int = dataclasses.field(init=False, default=7)

    def __post_init__(self, seed):
        self.items.append(seed)


def test_dataclasses_encode_their_fields_in_order():
    assert dumps(Inner(1)) == b"b: 1\na: x\n"
    # Neither the ClassVar nor the InitVar is written (the InitVar is not
    # even an attribute of the instance).
    assert dumps(Outer(Inner(2, "y"), seed=5)) == b"inner:\n  b: 2\n  a: y\nitems:\n  - 5\nderived: 7\n"


def test_dataclass_class_and_passthrough():
    with pytest.raises(OstrelUnserializableError, match="^type type is not YAML serializable$"):
        dumps(Inner)
    with pytest.raises(OstrelUnserializableError, match="^type Inner is not YAML serializable$"):
        dumps(Inner(1), option=OPT_PASSTHROUGH_DATACLASS)
    assert dumps(Inner(1), option=OPT_PASSTHROUGH_DATACLASS, default=lambda d: "dc") == b"dc\n"


def test_slotted_and_frozen_dataclasses():
    @dataclasses.dataclass(frozen=True, slots=True)
    class Frozen:
        x: int
        y: float

    assert to_json(Frozen(1, 2.5)) == b'{"x":1,"y":2.5}'


class SubUUID(uuid.UUID):
    pass


def test_uuid():
    value = uuid.UUID("12345678-1234-5678-1234-567812345678")
    assert dumps(value) == b"12345678-1234-5678-1234-567812345678\n"
    # Recognised by class and module name: a subclass with another name is not.
    with pytest.raises(OstrelUnserializableError, match="^type SubUUID is not YAML serializable$"):
        dumps(SubUUID(int=1))


def test_lookalike_names_from_other_modules_are_not_taken():
    UUID = type("UUID", (), {"__str__": lambda self: "nope"})
    Decimal = type("Decimal", (), {"__module__": "mine"})
    for cls in (UUID, Decimal):
        with pytest.raises(OstrelUnserializableError):
            dumps(cls())


D = decimal.Decimal


@pytest.mark.parametrize(
    "value, expected",
    [
        (D("1.5"), b"1.5\n"),
        (D("-0.25"), b"-0.25\n"),
        (D("0.1000000000000000000001"), b'"0.1000000000000000000001"\n'),
        (D("10"), b"10\n"),
        (D("1E+2"), b"100\n"),
        (D("1E+30"), b"1" + b"0" * 30 + b"\n"),
        (D("NaN"), b".nan\n"),
        (D("sNaN"), b".nan\n"),
        (D("-Infinity"), b"-.inf\n"),
    ],
)
def test_decimal(value, expected):
    assert dumps(value) == expected


DECIMAL_TOO_LARGE = "Decimal too large to write exactly"


@pytest.mark.parametrize("encode", [dumps, to_json], ids=["dumps", "to_json"])
@pytest.mark.parametrize(
    "value",
    # Each fixed-point text would hold 4,301 digits or more; the last one
    # 400 million, and must be refused without being built.
    [D("1e4300"), D("-9.9e4300"), D("1e-4300"), D("-1" + "0" * 4300), D("0." + "1" * 4301), D("1e400000000")],
    ids=["1e4300", "-9.9e4300", "1e-4300", "4301-digits", "4301-decimals", "1e400000000"],
)
def test_decimal_too_large_to_write(encode, value):
    with pytest.raises(OstrelEncodeError, match=f"^{DECIMAL_TOO_LARGE}$"):
        encode(value)


@pytest.mark.parametrize(
    "value, expected",
    [
        (D("1e4299"), "1" + "0" * 4299),
        (D("-" + "9" * 4300), "-" + "9" * 4300),
        (D("1e-4299"), '"0.' + "0" * 4298 + '1"'),
        (D("1." + "5" * 4299), '"1.' + "5" * 4299 + '"'),
        (D("0e400000000"), "0"),
    ],
    ids=["1e4299", "4300-nines", "1e-4299", "4300-digits-with-a-point", "zero-with-a-large-exponent"],
)
def test_decimal_at_the_bound_keeps_its_text(value, expected):
    assert dumps(value) == expected.encode() + b"\n"


def test_path_like():
    assert dumps(pathlib.PurePosixPath("/etc/x.yaml")) == b"/etc/x.yaml\n"

    class BytesPath:
        def __fspath__(self):
            return b"/x"

    with pytest.raises(OstrelUnserializableError, match="^type BytesPath is not YAML serializable$"):
        dumps(BytesPath())


@pytest.mark.skipif(
    struct.calcsize("P") == 4, reason="numpy has no wheel for 32-bit x86 (i386); this test runs on 64-bit only"
)
def test_numpy():
    import numpy as np  # installed by the 64-bit set-up (make install)
    array = np.array([[1, 2], [3, 4]])
    assert dumps(array, option=OPT_SERIALIZE_NUMPY) == b"-\n  - 1\n  - 2\n-\n  - 3\n  - 4\n"
    assert to_json(
        {"a": np.array(5), "b": np.int32(7), "c": np.bool_(True), "d": np.float32(0.5)}, option=OPT_SERIALIZE_NUMPY
    ) == b'{"a":5,"b":7,"c":true,"d":0.5}'
    # float64 is a float: no flag needed.
    assert dumps(np.float64(1.5)) == b"1.5\n"
    with pytest.raises(OstrelUnserializableError, match="^type ndarray is not YAML serializable$"):
        dumps(array)
    assert dumps(array, default=lambda a: a.shape) == b"- 2\n- 2\n"


@pytest.mark.skipif(
    struct.calcsize("P") == 4, reason="numpy has no wheel for 32-bit x86 (i386); this test runs on 64-bit only"
)
def test_an_interrupted_numpy_encoding_passes_unchanged(run_python):
    out = run_python(
        """
        import builtins
        import numpy as np
        import ostrel
        # An import interrupted on the first numpy encoding does not count
        # as "no numpy" for the rest of the process.
        real_import = builtins.__import__
        def interrupted(name, *args, **kwargs):
            if name == "numpy":
                raise KeyboardInterrupt
            return real_import(name, *args, **kwargs)
        builtins.__import__ = interrupted
        try:
            ostrel.dumps(np.array([1]), option=ostrel.OPT_SERIALIZE_NUMPY)
        except KeyboardInterrupt:
            print("interrupted")
        builtins.__import__ = real_import
        print(ostrel.dumps(np.array([1]), option=ostrel.OPT_SERIALIZE_NUMPY))
        class Stopping(np.ndarray):
            def tolist(self):
                raise KeyboardInterrupt
        try:
            ostrel.dumps(np.zeros(2).view(Stopping), option=ostrel.OPT_SERIALIZE_NUMPY)
        except KeyboardInterrupt:
            print("interrupted")
        """
    )
    assert out.splitlines() == ["interrupted", "b'- 1\\n'", "interrupted"]


def test_numpy_is_imported_only_for_a_numpy_encoding(run_python):
    out = run_python(
        """
        import sys
        import ostrel
        class Thing: pass
        try:
            ostrel.dumps(Thing())
        except ostrel.OstrelUnserializableError:
            pass
        print("numpy" in sys.modules)
        sys.modules["numpy"] = None  # numpy cannot be imported from here on
        for _ in range(2):
            try:
                ostrel.dumps(Thing(), option=ostrel.OPT_SERIALIZE_NUMPY)
            except ostrel.OstrelUnserializableError as error:
                print(error)
        """
    )
    assert out.splitlines() == ["False"] + ["type Thing is not YAML serializable"] * 2
