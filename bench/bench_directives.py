"""Configuration directives: includes, secrets and environment variables, and
writing included files back, against PyYAML and ruamel.yaml.

../shared/bench-data/k8s-examples.yaml is split into one file per document
(273 files) in a temporary tree. In the same process, best of interleaved
rounds (bench/interleave.py):
  - includes: a root of `docs: !include_dir_list manifests` and 20 `!include`
    lines, loaded with OPT_ROUND_TRIP | OPT_INCLUDES (the document, then also
    its to_dict()), against PyYAML's CSafeLoader with a short Python
    constructor for `!include` and `!include_dir_list`. Target: 5x.
  - secrets: 2,000 `!secret` / `!env_var` values over a secrets.yaml of 1,000
    entries, with OPT_SECRETS | OPT_ENV_VAR, against CSafeLoader with
    equivalent constructors (secrets.yaml loaded once per load, os.environ
    lookups). Target: 5x.
  - write-back: a root of 273 `!include` lines loaded, one value edited (the
    test-only hook _ostrel_testing.set_scalar), dump_includes_map, against
    ruamel.yaml's round-trip load and dump of the same 273 files. Target: 50x.
Where loads has the plain directive road (OPT_INCLUDES etc. without
OPT_ROUND_TRIP), it is timed too and is the one compared; otherwise the
round-trip road stands for it.

    python bench/bench_directives.py
"""

import io
import os
import re
import sys
import tempfile
from pathlib import Path

import ostrel
from interleave import best_times
from prologue import arguments, banner, corpus_path

INCLUDES = ostrel.OPT_ROUND_TRIP | ostrel.OPT_INCLUDES
DIRECTIVES = ostrel.OPT_ROUND_TRIP | ostrel.OPT_SECRETS | ostrel.OPT_ENV_VAR


def split_manifests(k8s, base):
    """One file per document of k8s-examples.yaml; their names in order."""
    text = k8s.read_text()
    parts = re.split(r"(?m)^---[ \t]*\n", text)[1:]
    manifests = base / "manifests"
    manifests.mkdir()
    names = []
    for n, part in enumerate(parts):
        name = f"m{n:03}.yaml"
        (manifests / name).write_text(part)
        names.append(name)
    return names


def pyyaml_include_loader(yaml, base):
    class Loader(yaml.CSafeLoader):
        pass

    def load_file(path):
        with open(path, "rb") as f:
            return yaml.load(f, Loader)

    def include(loader, node):
        return load_file(os.path.join(base, loader.construct_scalar(node)))

    def include_dir_list(loader, node):
        directory = os.path.join(base, loader.construct_scalar(node))
        names = sorted(n for n in os.listdir(directory) if n.endswith((".yaml", ".yml")) and not n.startswith("."))
        return [load_file(os.path.join(directory, n)) for n in names]

    Loader.add_constructor("!include", include)
    Loader.add_constructor("!include_dir_list", include_dir_list)
    return Loader


def pyyaml_directive_loader(yaml, secrets_path):
    class Loader(yaml.CSafeLoader):
        pass

    def secret(loader, node):
        return loader.secrets[loader.construct_scalar(node)]

    def env_var(loader, node):
        words = loader.construct_scalar(node).split()
        value = os.environ.get(words[0])
        return value if value is not None else " ".join(words[1:])

    Loader.add_constructor("!secret", secret)
    Loader.add_constructor("!env_var", env_var)

    def load(text):
        loader = Loader(text)
        try:
            with open(secrets_path, "rb") as f:
                loader.secrets = yaml.load(f, yaml.CSafeLoader)
            return loader.get_single_data()
        finally:
            loader.dispose()

    return load


def plain_road(option, text, include_dir, root_path):
    """The plain directive load of `text` as a call, or None where loads does
    not have that road."""

    def call():
        return ostrel.loads(text, option=option, include_dir=include_dir, root_path=root_path)

    try:
        call()
    except NotImplementedError:
        return None
    return call


def report(title, seconds, ours, peer, target):
    print(f"{title}")
    for name, value in seconds.items():
        print(f"  {name:<34} {value * 1e3:9.3f} ms" if value else f"  {name:<34} {'-':>9}")
    if seconds.get(peer) and seconds.get(ours):
        print(f"  {ours} vs {peer}: {seconds[peer] / seconds[ours]:.1f}x (target {target}x)", flush=True)


def main():
    args = arguments(__doc__, min_time=0.2, per="call batch of a round").parse_args()
    k8s = corpus_path("k8s-examples.yaml")
    import yaml

    banner("best round per call")
    with tempfile.TemporaryDirectory() as tmp:
        base = Path(tmp).resolve()
        names = split_manifests(k8s, base)
        include_dir = str(base)
        # ---- Includes.
        root = "docs: !include_dir_list manifests\n" + "".join(
            f"inc{n}: !include manifests/{names[n * 13]}\n" for n in range(20)
        )
        loader = pyyaml_include_loader(yaml, include_dir)
        expected = yaml.load(root, loader)
        doc = ostrel.loads(root, option=INCLUDES, include_dir=include_dir, root_path=str(base / "root.yaml"))
        got = doc.to_dict()
        # A file without documents adds nothing to a listing.
        assert got["docs"] == [d for d in expected["docs"] if d is not None]
        assert {k: v for k, v in got.items() if k != "docs"} == {k: v for k, v in expected.items() if k != "docs"}
        plain = plain_road(ostrel.OPT_INCLUDES, root, include_dir, str(base / "root.yaml"))
        if plain:
            assert plain() == got
        seconds = best_times(
            {
                "ostrel OPT_ROUND_TRIP|OPT_INCLUDES": lambda: ostrel.loads(
                    root, option=INCLUDES, include_dir=include_dir, root_path=str(base / "root.yaml")
                ),
                "ostrel, then to_dict()": lambda: ostrel.loads(
                    root, option=INCLUDES, include_dir=include_dir, root_path=str(base / "root.yaml")
                ).to_dict(),
                **({"ostrel OPT_INCLUDES": plain} if plain else {}),
                "PyYAML CSafeLoader + constructors": lambda: yaml.load(root, loader),
            },
            min_time=args.min_time,
        )
        report(
            f"includes: 293 files (a listing of {len(names)} and 20 includes)",
            seconds,
            "ostrel OPT_INCLUDES" if plain else "ostrel OPT_ROUND_TRIP|OPT_INCLUDES",
            "PyYAML CSafeLoader + constructors",
            5,
        )

        # ---- Secrets and environment variables.
        (base / "secrets.yaml").write_text("".join(f"s{n:04}: value-{n}\n" for n in range(1000)))
        for n in range(0, 1000, 2):
            os.environ[f"OSTREL_BENCH_{n:04}"] = f"env-{n}"
        config = "".join(
            f"k{n:04}: !secret s{n % 1000:04}\n" if n % 2 == 0 else f"k{n:04}: !env_var OSTREL_BENCH_{n % 1000:04} dflt\n"
            for n in range(2000)
        )
        pyyaml_load = pyyaml_directive_loader(yaml, base / "secrets.yaml")
        root_path = str(base / "config.yaml")
        assert ostrel.loads(config, option=DIRECTIVES, include_dir=include_dir, root_path=root_path).to_dict() == (
            pyyaml_load(config)
        )
        plain = plain_road(ostrel.OPT_SECRETS | ostrel.OPT_ENV_VAR, config, include_dir, root_path)
        if plain:
            assert plain() == pyyaml_load(config)
        seconds = best_times(
            {
                "ostrel OPT_ROUND_TRIP|SECRETS|ENV_VAR": lambda: ostrel.loads(
                    config, option=DIRECTIVES, include_dir=include_dir, root_path=root_path
                ),
                "ostrel, then to_dict()": lambda: ostrel.loads(
                    config, option=DIRECTIVES, include_dir=include_dir, root_path=root_path
                ).to_dict(),
                **({"ostrel OPT_SECRETS|OPT_ENV_VAR": plain} if plain else {}),
                "PyYAML CSafeLoader + constructors": lambda: pyyaml_load(config),
            },
            min_time=args.min_time,
        )
        report(
            "secrets: 2,000 !secret / !env_var over 1,000 secrets",
            seconds,
            "ostrel OPT_SECRETS|OPT_ENV_VAR" if plain else "ostrel OPT_ROUND_TRIP|SECRETS|ENV_VAR",
            "PyYAML CSafeLoader + constructors",
            5,
        )

        # ---- Write-back.
        try:
            import _ostrel_testing
            from ruamel.yaml import YAML
        except ImportError:
            print("write-back: needs _ostrel_testing and ruamel.yaml; skipped")
            return 0
        many = "".join(f"d{n:03}: !include manifests/{name}\n" for n, name in enumerate(names))
        texts = [(base / "manifests" / name).read_text() for name in names]
        rt = YAML(typ="rt")
        rt.allow_duplicate_keys = True

        def ostrel_writeback():
            doc = ostrel.loads(many, option=INCLUDES, include_dir=include_dir, root_path=str(base / "many.yaml"))
            _ostrel_testing.set_scalar(doc, ("d000", "kind"), "Edited")
            return ostrel.dump_includes_map(doc)

        def ruamel_writeback():
            out = []
            for n, text in enumerate(texts):
                data = rt.load(text)
                if n == 0:
                    data["kind"] = "Edited"
                stream = io.BytesIO()
                rt.dump(data, stream)
                out.append(stream.getvalue())
            return out

        written = ostrel_writeback()
        assert len(written) == len(names) and b"kind: Edited" in written[str(base / "manifests" / names[0])]
        seconds = best_times(
            {"ostrel load, edit, dump_includes_map": ostrel_writeback, "ruamel rt load and dump": ruamel_writeback},
            min_time=args.min_time,
        )
        report(
            f"write-back: {len(names)} included files, one edit",
            seconds,
            "ostrel load, edit, dump_includes_map",
            "ruamel rt load and dump",
            50,
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
