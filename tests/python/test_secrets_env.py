"""!secret and !env_var through loads: the secrets.yaml search, the rules on a
secrets file, !env_var texts, strict errors and the lenient modes (callbacks
and warnings), and that no secret reaches a warning."""

import functools
import logging
import os

import pytest

import ostrel
from ostrel import exceptions as exc

RT = ostrel.OPT_ROUND_TRIP
SECRETS = RT | ostrel.OPT_SECRETS
ENV = RT | ostrel.OPT_ENV_VAR
SECRET_WARN = ostrel.OPT_SECRET_NOT_FOUND_WARN
ENV_WARN = ostrel.OPT_ENV_VAR_NOT_FOUND_WARN


@pytest.fixture
def conf(tmp_path):
    base = tmp_path.resolve()
    (base / "conf" / "sub").mkdir(parents=True)
    return base / "conf"


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    return path


def load(conf, text, option=SECRETS, **kwargs):
    kwargs.setdefault("include_dir", str(conf))
    kwargs.setdefault("root_path", str(conf / "main.yaml"))
    return ostrel.loads(text, option=option, **kwargs).to_dict()


@pytest.fixture
def log(caplog):
    caplog.set_level(logging.DEBUG, logger="ostrel")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "ostrel"]


# ---- Secrets. ----


def test_the_nearest_secrets_file_within_the_root_wins(conf):
    write(conf.parent / "secrets.yaml", "above: SECRET\n")  # above the root: never read
    write(conf / "secrets.yaml", "shared: root\nroot_only: r\n")
    write(conf / "sub" / "secrets.yaml", "shared: sub\n")
    write(conf / "sub" / "use.yaml", "[!secret shared, !secret root_only]\n")
    (conf / "other").mkdir()
    os.symlink(conf.parent / "secrets.yaml", conf / "other" / "secrets.yaml")  # linked to outside
    write(conf / "other" / "use.yaml", "!secret above\n")
    option = SECRETS | ostrel.OPT_INCLUDES
    assert load(conf, "top: !secret shared\nsub: !include sub/use.yaml\n", option) == {
        "top": "root",
        "sub": ["sub", "r"],
    }
    for text in ("!secret above", "!include other/use.yaml"):
        with pytest.raises(exc.OstrelSecretNotFoundError):
            load(conf, text, option)


def test_what_a_secret_keeps_and_what_it_is_looked_up_by(conf):
    write(conf / "secrets.yaml", "plain: 5\nquoted: '5'\ntagged: !!str 6\nflag: yes\n'trail ': blank\nlist: [1, {a: b}]\n")
    got = load(conf, "a: !secret plain\nb: !secret quoted\nc: !secret tagged\nl: !secret list\n")
    assert got == {"a": 5, "b": "5", "c": "6", "l": [1, {"a": "b"}]}
    # The name is the text as written: blanks are part of it.
    with pytest.raises(exc.OstrelSecretNotFoundError):
        load(conf, "x: !secret 'trail'\n")
    assert load(conf, "x: !secret 'trail '\n") == {"x": "blank"}


@pytest.mark.parametrize(
    "secrets, message",
    [
        ("a: [1,\n", "invalid secrets.yaml: "),
        ("- a\n- b\n", "secrets.yaml does not contain a dictionary"),
        ("plain\n", "secrets.yaml does not contain a dictionary"),
        ("a: {b: [!secret c]}\n", "secrets not supported in a secrets.yaml file"),
    ],
)
def test_a_bad_secrets_file_fails_when_a_search_reaches_it(conf, secrets, message):
    write(conf / "secrets.yaml", "x: defined above\n")
    path = write(conf / "sub" / "secrets.yaml", secrets)
    write(conf / "sub" / "use.yaml", "!secret x\n")
    with pytest.raises(exc.OstrelIncludeError) as info:
        load(conf, "!include sub/use.yaml", SECRETS | ostrel.OPT_INCLUDES)
    assert type(info.value) is exc.OstrelIncludeError
    assert str(info.value).startswith(message)
    assert str(info.value).endswith(f" in {path}")
    assert info.value.file == str(path) and info.value.line is None and info.value.include_stack == []
    # Not reached: no error.
    assert load(conf, "!secret x") == "defined above"


@pytest.mark.parametrize("secrets", ["", "~\n", "# only a comment\n"])
def test_an_empty_secrets_file_defines_nothing(conf, secrets):
    write(conf / "secrets.yaml", secrets)
    with pytest.raises(exc.OstrelSecretNotFoundError):
        load(conf, "!secret x")


@pytest.mark.parametrize(
    "logger, warned",
    [("DEBUG", False), ("debug", False), ("info", True), ("{level: debug}", True), ("!secret logger", None)],
)
def test_logger_is_never_a_secret(conf, log, logger, warned):
    write(conf / "secrets.yaml", f"logger: {logger}\nk: v\n")
    if warned is None:
        with pytest.raises(exc.OstrelIncludeError, match="secrets not supported in a secrets.yaml file"):
            load(conf, "a: !secret k\n")
        return
    assert load(conf, "a: !secret k\nb: !secret k\n") == {"a": "v", "b": "v"}
    expected = ["secrets.yaml: 'logger: debug' expected, but a different value was found"] if warned else []
    assert log() == expected  # once per file, however often it is searched
    with pytest.raises(exc.OstrelSecretNotFoundError):
        load(conf, "!secret logger")


def test_the_strict_error_names_the_directive(conf):
    write(conf / "secrets.yaml", "a: 1\n")
    write(conf / "inc.yaml", "x:\n  y: !secret missing\n")
    with pytest.raises(exc.OstrelSecretNotFoundError) as info:
        load(conf, "\nz: !include inc.yaml\n", SECRETS | ostrel.OPT_INCLUDES)
    error = info.value
    assert str(error) == (
        f"secret 'missing' is not defined in any secrets.yaml in {conf}/inc.yaml\n"
        f"  included from {conf}/inc.yaml, line 2"
    )
    assert (error.file, error.line, error.column) == (str(conf / "inc.yaml"), 2, 14)
    assert error.include_stack is None  # not assigned for secrets


def test_secrets_are_self_contained(conf):
    # The stored value carries no anchor, and its aliases are its own file's.
    write(conf / "secrets.yaml", "pw: &x hunter2\nredis: &pw {url: *x}\nalias: *pw\n")
    got = load(conf, "base: &x {public: 1}\npw: !secret pw\nshown: *x\nown: &pw mine\nr: !secret alias\n")
    assert got == {"base": {"public": 1}, "pw": "hunter2", "shown": {"public": 1}, "own": "mine", "r": {"url": "hunter2"}}


def test_no_warning_quotes_a_secret(conf, log):
    write(conf / "secrets.yaml", "pin: 0777\nflag: on\nmap: {k: yes}\n")
    write(conf / "inc.yaml", "!secret flag\n")
    option = SECRETS | ostrel.OPT_INCLUDES | ostrel.OPT_YAML_1_1 | ostrel.OPT_YAML_1_1_WARN
    option |= ostrel.OPT_ENV_VAR | ostrel.OPT_DUPLICATE_KEYS_WARN | SECRET_WARN | ENV_WARN
    got = load(conf, "a: !secret pin\nb: !include inc.yaml\nc: !secret map\nd: yes\ne: !secret nope\nf: !env_var NO_SUCH_VAR_X\n", option)
    assert got == {"a": 511, "b": True, "c": {"k": True}, "d": True, "e": None, "f": None}
    messages = log()
    # Only the text's own scalar is reported; the secrets would be quoted.
    assert [m for m in messages if m.startswith("YAML 1.1")] == [
        "YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line 4, column 4"
    ]
    assert not any("0777" in m or "'on'" in m for m in messages), messages


# Secrets files that fail to compose: the message names the kind of fault
# and where it is, never the text it stumbled on (every quoted piece here
# holds "Tr0ub4dor").
BROKEN_SECRETS = [
    ("db_password: *Tr0ub4dor\n", "unknown alias", 1, 14),
    ("pw: \"Tr0ub4dor\\q\"\n", "unknown escape character", 1, 16),
    ("pw: \"\\xTr\"\n", "invalid hex digit in unicode escape", 1, 8),
    ("pw: !Tr0ub4dor!x y\n", "undefined tag handle", 1, 5),
    ("%TAG !Tr0ub4dor! tag:a\n%TAG !Tr0ub4dor! tag:b\n---\npw: 1\n", "duplicate %TAG directive", 2, 1),
    ("pw: &Tr0ub4dor &b x\n", "a node cannot have two anchors", 1, 16),
    ("pw: @Tr0ub4dor\n", "a plain scalar cannot start with a reserved indicator", 1, 5),
    ("pw: ]Tr0ub4dor\n", "unexpected closing bracket with no open flow collection", 1, 5),
    ("pw: [Tr0ub4dor}\n", "mismatched flow collection brackets", 1, 15),
    ("pw: Tr0ub4dor\x01\n", "disallowed control character", 1, 14),
    ("pw: [Tr0ub4dor\n", "unclosed flow collection at end of input", 2, 1),
    ("pw: " + "[" * 1001 + "\n", "maximum nesting depth (1000) exceeded", 1, 1005),
]


@pytest.mark.parametrize("secrets, kind, line, column", BROKEN_SECRETS)
def test_a_broken_secrets_file_is_described_without_its_text(conf, secrets, kind, line, column):
    path = write(conf / "secrets.yaml", secrets)
    with pytest.raises(exc.OstrelIncludeError) as info:
        load(conf, "x: !secret pw\n")
    assert str(info.value) == f"invalid secrets.yaml: {kind} at line {line}, column {column} in {path}"
    assert "Tr0ub4dor" not in str(info.value)


# Keys read from a secret are content too: a duplicate among them is named
# "<secret>" (the position, in secrets.yaml, stays).
DUPLICATE_SECRET_KEYS = [
    ("a: !secret pw\n", "pw: {hunter2: 1, hunter2: 2}\n", 1, 18),
    ("a: [1, {b: !secret deep}]\n", "deep: {l: [{hunter2: 1, hunter2: 2}]}\npw: x\n", 1, 25),
    ("a: !include inc.yaml\n", "pw: {hunter2: 1, hunter2: 2}\n", 1, 18),  # inc.yaml holds !secret pw
]


@pytest.mark.parametrize("text, secrets, line, column", DUPLICATE_SECRET_KEYS)
@pytest.mark.parametrize("road", [RT, 0])
def test_duplicate_keys_of_a_secret_are_not_named(conf, log, text, secrets, line, column, road):
    write(conf / "secrets.yaml", secrets)
    write(conf / "inc.yaml", "!secret pw\n")
    option = road | ostrel.OPT_SECRETS | ostrel.OPT_INCLUDES
    load = functools.partial(ostrel.loads, include_dir=str(conf), root_path=str(conf / "main.yaml"))
    load(text, option=option | ostrel.OPT_DUPLICATE_KEYS_WARN)
    assert log() == [f"duplicate mapping key '<secret>' at line {line}, column {column}; keeping the last value"]
    with pytest.raises(exc.OstrelDuplicateKeyError) as info:
        load(text, option=option | ostrel.OPT_DUPLICATE_KEYS_ERROR)
    assert str(info.value) == f"duplicate mapping key: <secret> at line {line}, column {column}"
    # The document's own keys are still named.
    with pytest.raises(exc.OstrelDuplicateKeyError, match="duplicate mapping key: mine at line 2, column 1"):
        load("mine: 1\nmine: !secret pw\n", option=option | ostrel.OPT_DUPLICATE_KEYS_ERROR)


# ---- Environment variables. ----


@pytest.mark.parametrize(
    "value, text, expected",
    [
        ("set", "OSTREL_T_VAR", "set"),
        ("set", "OSTREL_T_VAR default words", "set"),
        (None, "OSTREL_T_VAR default", "default"),
        (None, "OSTREL_T_VAR   two \u00a0 words", "two words"),  # U+00A0 separates too
        (None, "OSTREL_T_VAR 42", "42"),  # always a str
        ("", "OSTREL_T_VAR default", ""),  # set but empty: not the default
        ("true", "OSTREL_T_VAR", "true"),
        (b"\xff\xfe", "OSTREL_T_VAR fallback", "fallback"),  # not UTF-8: unset
        ("x", "' '", ""),  # blank text: the empty string
        ("x", "''", ""),
    ],
)
def test_env_var_values(conf, monkeypatch, value, text, expected):
    monkeypatch.delenv("OSTREL_T_VAR", raising=False)
    if isinstance(value, bytes):
        monkeypatch.setitem(os.environb, b"OSTREL_T_VAR", value)
    elif value is not None:
        monkeypatch.setenv("OSTREL_T_VAR", value)
    assert load(conf, f"v: !env_var {text}\n", ENV) == {"v": expected}


def test_names_no_variable_can_have_are_unset(conf, monkeypatch):
    monkeypatch.setenv("OSTREL_T_A", "B=C")
    monkeypatch.setenv("HOME", "/home/x")
    assert load(conf, 'a: !env_var "OSTREL_T_A=B fallback"\nb: !env_var "HOME\\0x other"\n', ENV) == {
        "a": "fallback",
        "b": "other",
    }


def test_the_environment_is_read_when_loading(conf, monkeypatch):
    # os.environ writes reach the process environment the load reads.
    for value in ("one", "two"):
        monkeypatch.setenv("OSTREL_T_LIVE", value)
        assert load(conf, "!env_var OSTREL_T_LIVE", ENV) == value
    monkeypatch.delenv("OSTREL_T_LIVE")
    with pytest.raises(exc.OstrelEnvVarError):
        load(conf, "!env_var OSTREL_T_LIVE", ENV)


def test_the_strict_env_error(conf, monkeypatch):
    monkeypatch.delenv("OSTREL_T_NONE", raising=False)
    with pytest.raises(exc.OstrelEnvVarError) as info:
        load(conf, "a: 1\nb: [x, !env_var OSTREL_T_NONE]\n", ENV)
    error = info.value
    assert str(error) == f"environment variable OSTREL_T_NONE is not defined in {conf}/main.yaml"
    assert (error.file, error.line, error.column) == (str(conf / "main.yaml"), 2, 17)
    assert error.include_stack is None


# ---- Lenient modes. ----


def test_missing_names_are_reported_secrets_first(conf, log, monkeypatch):
    monkeypatch.delenv("OSTREL_T_E1", raising=False)
    monkeypatch.delenv("OSTREL_T_E2", raising=False)
    write(conf / "secrets.yaml", "have: 1\n")
    events = []
    handler = logging.Handler()
    handler.emit = lambda record: events.append(("warn", record.getMessage()))
    logging.getLogger("ostrel").addHandler(handler)
    try:
        text = "e1: !env_var OSTREL_T_E1\ns1: !secret one\nok: !secret have\ne2: !env_var OSTREL_T_E2\ns2: !secret two\n"
        got = load(
            conf,
            text,
            SECRETS | ostrel.OPT_ENV_VAR | SECRET_WARN | ENV_WARN,
            on_missing_secret=lambda *a: events.append(("secret", a)),
            on_missing_env_var=lambda *a: events.append(("env", a)),
        )
        main = str(conf / "main.yaml")
        assert got == {"e1": None, "s1": None, "ok": 1, "e2": None, "s2": None}
        assert events == [
            ("secret", ("one", main, 2)),
            ("warn", f"secret 'one' is not defined in any secrets.yaml at {main}:2"),
            ("secret", ("two", main, 5)),
            ("warn", f"secret 'two' is not defined in any secrets.yaml at {main}:5"),
            ("env", ("OSTREL_T_E1", main, 1)),
            ("warn", f"environment variable 'OSTREL_T_E1' is not defined at {main}:1"),
            ("env", ("OSTREL_T_E2", main, 4)),
            ("warn", f"environment variable 'OSTREL_T_E2' is not defined at {main}:4"),
        ]

        # A callback alone is lenient and warns nothing; the warn flag alone
        # warns.
        events.clear()
        load(conf, text, SECRETS | ostrel.OPT_ENV_VAR | ENV_WARN, on_missing_secret=lambda *a: events.append(a))
        assert [e[0] for e in events] == ["one", "two", "warn", "warn"]

        # A raising callback stops everything at once.
        events.clear()

        def refuse(name, file, line):
            events.append(("secret", name))
            raise KeyError(name)

        with pytest.raises(KeyError, match="one"):
            load(conf, text, SECRETS | ostrel.OPT_ENV_VAR | SECRET_WARN | ENV_WARN, on_missing_secret=refuse)
        assert events == [("secret", "one")]
    finally:
        logging.getLogger("ostrel").removeHandler(handler)


def test_strict_kinds_still_fail_beside_a_lenient_one(conf, monkeypatch):
    monkeypatch.delenv("OSTREL_T_E1", raising=False)
    with pytest.raises(exc.OstrelEnvVarError):
        load(conf, "a: !secret nope\nb: !env_var OSTREL_T_E1\n", SECRETS | ostrel.OPT_ENV_VAR | SECRET_WARN)


def test_a_missing_name_is_written_back_as_its_directive(conf, monkeypatch):
    # None in its place, and in the saved text the directive as it was
    # written, so that the next load looks the name up again.
    monkeypatch.delenv("OSTREL_T_E1", raising=False)
    text = "s: &s !secret nope  # rotate\nv: [!env_var OSTREL_T_E1]\nt: *s\nf: 1\n"
    doc = ostrel.loads(
        text,
        option=SECRETS | ostrel.OPT_ENV_VAR,
        include_dir=str(conf),
        root_path=str(conf / "main.yaml"),
        on_missing_secret=lambda *a: None,
        on_missing_env_var=lambda *a: None,
    )
    doc["f"] = 2
    assert doc.to_yaml() == text.replace("f: 1", "f: 2").encode()
    assert doc.to_dict() == {"s": None, "v": [None], "t": None, "f": 2}
