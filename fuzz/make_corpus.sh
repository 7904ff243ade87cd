#!/usr/bin/env bash
# Builds a flat seed corpus for the fuzz targets in OUT_DIR from the shared
# conformance suite and benchmark files (read in place, never committed here)
# and the small seeds of fuzz/seeds. Inputs above MAX_BYTES are left out: the
# fuzzer mutates small inputs far faster.
#   usage: make_corpus.sh SHARED_DIR OUT_DIR [MAX_BYTES]
set -euo pipefail
shared=$1
out=$2
max=${3:-262144}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
copy() {  # source name
    local size
    size=$(stat -c %s "$1")
    if [ "$size" -le "$max" ]; then cp -f "$1" "$out/$2"; fi
}
suite="$shared/testdata/yaml-test-suite"
if [ -d "$suite" ]; then
    while IFS= read -r -d '' f; do
        rel=${f#"$suite/"}
        copy "$f" "suite-${rel//\//-}"
    done < <(find "$suite" -type f \( -name in.yaml -o -name in.json -o -name out.yaml -o -name emit.yaml \) -print0)
fi
if [ -d "$shared/bench-data" ]; then
    while IFS= read -r -d '' f; do
        copy "$f" "bench-$(basename "$f")"
    done < <(find "$shared/bench-data" -maxdepth 1 -type f \( -name '*.yaml' -o -name '*.yml' -o -name '*.json' \) -print0)
fi
for f in "$here"/seeds/*; do
    [ -f "$f" ] && copy "$f" "seed-$(basename "$f")"
done
echo "$(find "$out" -type f | wc -l) seeds in $out"
