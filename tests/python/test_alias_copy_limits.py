"""Aliased content, read and copied. Reads that give Python values share
what converting the whole document gives; what must be copied (detach, a
view's to_yaml, a secret's value, the validation copy) may copy the text's
own nodes and a fixed budget beyond them, at most a hundred aliases inside
one another, and fails past that without changing anything: never a copy
cut short with nulls."""

import os

import pytest

import ostrel
from ostrel import exceptions as exc

RT = ostrel.OPT_ROUND_TRIP
TOO_LARGE = "alias expansion too large"
# More nodes than the copy budget beyond the text (1,000,000).
PAST_BUDGET = 1_000_010


def big_list_text(items=PAST_BUDGET):
    """One anchored flow list of `items` numbers, the last 7, and an alias of it."""
    return "big: &big [" + ",".join(["1"] * (items - 1)) + ",7]\ncopy: *big\n"


def chain(links):
    """a0 a scalar, each a<i> a list holding *a<i-1>, then `r: *a<links>`."""
    return "a0: &a0 x\n" + "".join(f"a{i}: &a{i} [*a{i - 1}]\n" for i in range(1, links + 1)) + f"r: *a{links}\n"


def innermost(value, depth):
    for _ in range(depth):
        assert isinstance(value, list) and len(value) == 1
        value = value[0]
    return value


def laughs(levels=9):
    """About 10**(levels + 1) leaves through aliases, from a text of a few hundred bytes."""
    text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n"
    for i in range(1, levels + 1):
        text += f"a{i}: &a{i} [" + ", ".join([f"*a{i - 1}"] * 10) + "]\n"
    return text


def refused(call):
    with pytest.raises(ValueError) as info:
        call()
    assert info.type is ValueError and info.value.args == (TOO_LARGE,)


@pytest.mark.parametrize("schema", [True, {}])
@pytest.mark.parametrize("option", [0, RT])
def test_a_long_list_without_aliases_validates(schema, option):
    text = "[" + ",".join(["1"] * 1_000_001) + "]"
    loaded = ostrel.loads(text, schema=schema, option=option)
    assert len(loaded if option == 0 else loaded.to_dict()) == 1_000_001


def test_a_large_document_reads_copies_and_saves_whole(tmp_path):
    doc = ostrel.loads(big_list_text(), option=RT)
    whole = doc.to_dict()
    assert whole["copy"] is whole["big"] and whole["copy"][-1] == 7
    assert doc["copy"].unwrap() == whole["copy"]
    assert ostrel.loads(doc["copy"].to_yaml()) == whole["copy"]
    assert ostrel.loads(ostrel.to_json(doc)) == whole
    assert ostrel.loads(ostrel.dumps(doc["copy"])) == whole["copy"]
    doc.node["copy"].detach()
    assert not doc.node["copy"].is_alias
    target = tmp_path / "big.yaml"
    doc.save(str(target))
    saved = ostrel.loads(target.read_bytes())
    assert len(saved["copy"]) == PAST_BUDGET and saved["copy"][-1] == 7 and None not in saved["copy"]


def test_alias_chains_read_whole_and_copy_up_to_a_hundred_hops():
    doc = ostrel.loads(chain(120), option=RT)
    # Reads follow any chain: the text bounds what they make.
    assert innermost(doc["r"].unwrap(), 120) == "x"
    assert innermost(doc["r"].to_dict(), 120) == "x"
    assert innermost(doc.to_dict()["r"], 120) == "x"
    # Copies follow at most a hundred aliases inside one another (the
    # detached alias counts): past that they fail and change nothing.
    before = doc.to_yaml()
    refused(lambda: doc.node["r"].detach())
    refused(lambda: doc["r"].to_yaml())
    assert doc.to_yaml() == before and doc.node["r"].is_alias
    doc = ostrel.loads(chain(99), option=RT)
    assert innermost(ostrel.loads(doc["r"].to_yaml()), 99) == "x"
    assert innermost(doc.node["r"].detach().value, 99) == "x"


def test_views_write_what_their_aliases_stand_for():
    doc = ostrel.loads("base: &b {port: 1}\nlist: &l [a, *b]\nsvc: {uses: *b, all: *l, again: *l}\n", option=RT)
    assert ostrel.loads(doc["svc"].to_yaml()) == {
        "uses": {"port": 1},
        "all": ["a", {"port": 1}],
        "again": ["a", {"port": 1}],
    }


def test_alias_bombs_fail_every_copy_and_read_as_shared_values(run_python):
    out = run_python(
        f"""
        import resource
        import ostrel
        text = {laughs()!r} + "r: *a9\\n"
        doc = ostrel.loads(text, option=ostrel.OPT_ROUND_TRIP)
        whole = doc.to_dict()
        assert whole["r"] is whole["a9"] and whole["a9"][0] is whole["a9"][1]
        value = doc["r"].unwrap()
        assert value[0] is value[9] and len(value[3][0][0]) == 10
        assert len(doc["a9"][3][0][0]) == 10
        before = doc.to_yaml()
        # A key's form holds all its content: read through aliases, it is
        # built out in full, so it is bounded like a copy.
        keyed = ostrel.loads(text + "k:\\n  ? *a9\\n  : v\\n", option=ostrel.OPT_ROUND_TRIP)
        # Writers of plain values repeat what an alias stands for: they
        # refuse what the plain decoder would.
        copies = (lambda: doc.node["r"].detach(), lambda: doc["r"].to_yaml(), lambda: keyed["k"].keys(),
                  lambda: keyed.to_dict(), lambda: ostrel.to_json(doc), lambda: ostrel.to_json(doc["r"]),
                  lambda: ostrel.dumps(doc["r"]))
        for copy in copies:
            try:
                copy()
            except ValueError as error:
                assert error.args == ("alias expansion too large",), error.args
            else:
                raise AssertionError("no error")
        assert doc.to_yaml() == before and doc.node["r"].is_alias
        try:
            ostrel.loads(text, schema={{}}, option=ostrel.OPT_ROUND_TRIP)
        except ostrel.exceptions.OstrelSchemaError as error:
            assert "alias expansion too large to validate" in str(error)
        else:
            raise AssertionError("validated")
        print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
        """
    )
    # The child's timeout bounds the time; the peak shows no copy was built
    # out in full. ASan's shadow memory and quarantine inflate the peak
    # several times over.
    limit_kib = 8_000_000 if os.environ.get("OSTREL_SANITIZED") else 2_000_000
    assert int(out) < limit_kib


# ---- Secrets. ----


@pytest.fixture
def conf(tmp_path):
    base = tmp_path.resolve() / "conf"
    base.mkdir()
    return base


def load_secret(conf, name):
    return ostrel.loads(
        f"v: !secret {name}\n",
        option=RT | ostrel.OPT_SECRETS,
        include_dir=str(conf),
        root_path=str(conf / "main.yaml"),
    ).to_dict()["v"]


@pytest.mark.parametrize("levels", [5, 6])
def test_a_secret_past_the_copy_limits_names_itself(conf, levels):
    # a5 holds 10**6 leaves through aliases, a6 10**7: the file is refused at
    # a5, never cut short (the budget is one for the whole file).
    (conf / "secrets.yaml").write_text("pw: hunter2\n" + laughs(levels) + f"big: *a{levels}\n")
    with pytest.raises(exc.OstrelIncludeError) as info:
        load_secret(conf, "pw")
    assert type(info.value) is exc.OstrelIncludeError
    assert str(info.value).startswith(f"secret 'a5' in secrets.yaml: {TOO_LARGE}")


def test_a_large_secret_within_its_files_size_loads_whole(conf):
    (conf / "secrets.yaml").write_text("big: [" + ",".join(["1"] * (PAST_BUDGET - 1)) + ",7]\n")
    value = load_secret(conf, "big")
    assert len(value) == PAST_BUDGET and value[-1] == 7
    (conf / "secrets.yaml").write_text(chain(99))
    assert innermost(load_secret(conf, "r"), 99) == "x"
