#!/usr/bin/env bash
# Runs one libFuzzer target for a while over its corpus directory.
#   usage: run.sh BUILD_DIR TARGET SECONDS [more libFuzzer flags]
# TARGET loads_dumps is the atheris target of fuzz/python: BUILD_DIR then
# holds the instrumented extension, and FUZZ_VENV the venv with atheris.
# The corpus lives in BUILD_DIR/corpus/TARGET (seeded by make_corpus.sh on
# first use and grown by the fuzzer), crashes go to BUILD_DIR/artifacts/TARGET,
# the output to BUILD_DIR/logs/TARGET-<start time>.log. Exits non-zero when
# the fuzzer found something.
set -euo pipefail
build=$(cd "$1" && pwd)
target=$2
seconds=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
shared=${OSTREL_SHARED:-$(cd "$here/../.." && pwd)/shared}
corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts" "$build/logs"
if [ -z "$(ls -A "$corpus")" ]; then "$here/make_corpus.sh" "$shared" "$corpus"; fi
dirs=("$corpus")
if [ -d "$here/regressions/$target" ]; then dirs+=("$here/regressions/$target"); fi
log="$build/logs/$target-$(date +%Y%m%d-%H%M%S).log"
echo "fuzzing $target for ${seconds}s; log: $log"
status=0
if [ "$target" = loads_dumps ]; then
    venv=${FUZZ_VENV:-$build/../fuzz-venv}
    runtime=$("$venv/bin/python" -c 'import atheris, os; print(os.path.dirname(os.path.dirname(atheris.__file__)))')
    command=(env ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$runtime/asan_with_fuzzer.so"
             PYTHONPATH="$here/../python:$build" "$venv/bin/python" "$here/python/loads_dumps_fuzzer.py")
else
    command=("$build/fuzz/fuzz_$target")
fi
"${command[@]}" -dict="$here/yaml.dict" -max_len=65536 -timeout=25 -rss_limit_mb=4096 \
    -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" \
    "${dirs[@]}" >"$log" 2>&1 || status=$?
tail -n 3 "$log"
if [ "$status" -ne 0 ]; then
    echo "FINDING in $target: see $log and $artifacts"
fi
exit "$status"
