#!/usr/bin/env bash
# The C++ tests and the whole Python suite on real 32-bit x86 CPython: a
# Debian 13 (trixie) i386 chroot with python3.13 and its debug build.
#
#   tools/i386-chroot.sh run       build or reuse the chroot, then build and
#                                  test inside it (under linux32)
#   tools/i386-chroot.sh unmount   take down mounts a killed run left behind
#
# The chroot lives in $I386_DIR (default build/i386/root) and is reused when
# its stamp file, written last, names the same suite and packages. Its apt
# mirror is the Debian archive the host's own sources list names. Pure-Python
# wheels are fetched on the host (the chroot has no certificate set-up for the
# package index) and installed inside without an index. The sources and
# ../shared are copied in, never bind-mounted: removing the build folder must
# never reach the work tree through a mount. /proc and /dev are bind-mounted
# for the run only and unmounted on every way out.
#
# Needs root (debootstrap, chroot, mount). Environment: JOBS, HOST_PYTHON (a
# python with pip, for the downloads), SHARED (default ../shared), MIRROR
# (overrides the host's mirror).
set -euo pipefail

SRC=$(cd "$(dirname "$0")/.." && pwd)
DIR=${I386_DIR:-$SRC/build/i386}
ROOTFS=$DIR/root
WHEELS=$DIR/wheels
SHARED=${SHARED:-$SRC/../shared}
JOBS=${JOBS:-$(nproc)}
HOST_PYTHON=${HOST_PYTHON:-python3}
SUITE=trixie
PACKAGES=python3.13,python3.13-dev,python3.13-venv,python3.13-dbg,g++,cmake,ninja-build,pkgconf,libre2-dev,libboost-context-dev,libxxhash-dev,libgtest-dev,libgmp-dev
PY_PACKAGES=(scikit-build-core packaging pathspec pytest iniconfig pluggy pygments hypothesis sortedcontainers
    attrs ruamel.yaml setuptools wheel)
STAMP=$ROOTFS/.ostrel-chroot-complete
STAMP_TEXT="$SUITE $PACKAGES"
MOUNTS=(proc dev)

say() { echo "== i386: $*"; }
die() {
    echo "i386: $*" >&2
    exit 1
}

unmount_all() {
    local m
    for m in "${MOUNTS[@]}"; do
        # A loop: stacked mounts from an older run come off one by one.
        while mountpoint -q "$ROOTFS/$m" 2>/dev/null; do
            umount "$ROOTFS/$m" 2>/dev/null || umount -l "$ROOTFS/$m" || die "cannot unmount $ROOTFS/$m"
        done
    done
}

mount_all() {
    unmount_all
    local m
    for m in "${MOUNTS[@]}"; do
        mkdir -p "$ROOTFS/$m"
        mount --bind "/$m" "$ROOTFS/$m"
    done
}

# The Debian archive of the host's apt sources: the entry for the host's own
# release (not its -security or -updates suites).
host_mirror() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    {
        shopt -s nullglob
        local f
        for f in /etc/apt/sources.list.d/*.sources; do
            awk -v want="$codename" '
                function flush() {
                    if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " want " ") && uris != "")
                        { split(uris, u, " "); print u[1] }
                    types = ""; suites = ""; uris = ""
                }
                /^[ \t]*$/ { flush(); next }
                /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
                /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
                /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
                END { flush() }' "$f"
        done
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            sed -E 's/\[[^]]*\]//' "$f" | awk -v want="$codename" '$1 == "deb" && $3 == want { print $2 }'
        done
    } | head -n 1
}

build_chroot() {
    if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ]; then
        say "reusing the chroot in $ROOTFS"
        return
    fi
    local mirror=${MIRROR:-$(host_mirror)}
    [ -n "$mirror" ] || die "no Debian mirror found in the host's apt sources (set MIRROR)"
    if ! command -v debootstrap >/dev/null; then
        say "installing debootstrap"
        apt-get update -qq && apt-get install -y -qq debootstrap >/dev/null
    fi
    if [ -e "$ROOTFS" ]; then
        say "removing the incomplete or outdated chroot"
        unmount_all
        rm -rf --one-file-system "$ROOTFS"
    fi
    say "debootstrap $SUITE i386 from $mirror"
    mkdir -p "$DIR"
    debootstrap --arch=i386 --variant=minbase --include="$PACKAGES" "$SUITE" "$ROOTFS" "$mirror" \
        >"$DIR/debootstrap.log" 2>&1 || {
        tail -n 20 "$DIR/debootstrap.log" >&2
        die "debootstrap failed (log: $DIR/debootstrap.log); a machine that cannot reach $mirror cannot run these tests"
    }
    echo "$STAMP_TEXT" >"$STAMP"
}

fetch_wheels() {
    local want="${PY_PACKAGES[*]} PyYAML"
    if [ -f "$WHEELS/.complete" ] && [ "$(cat "$WHEELS/.complete")" = "$want" ]; then return; fi
    say "fetching pure-Python wheels and the PyYAML sources"
    rm -rf "$WHEELS"
    mkdir -p "$WHEELS"
    "$HOST_PYTHON" -m pip download -q --only-binary :all: --platform any --python-version 3.13 --no-deps \
        -d "$WHEELS" "${PY_PACKAGES[@]}"
    # PyYAML without libyaml builds as pure Python.
    "$HOST_PYTHON" -m pip download -q --no-binary :all: --no-deps -d "$WHEELS" PyYAML
    echo "$want" >"$WHEELS/.complete"
}

# Fresh copies of the sources (without build output and git data) and of the
# shared test data; tar keeps the modification times, so the builds inside
# stay incremental.
copy_sources() {
    rm -rf "$ROOTFS/work/ostrel" "$ROOTFS/work/shared" "$ROOTFS/opt/wheels"
    mkdir -p "$ROOTFS/work/ostrel" "$ROOTFS/work/shared" "$ROOTFS/opt/wheels"
    tar -C "$SRC" --exclude=./build --exclude=./.venv --exclude=./.git --exclude=__pycache__ -cf - . |
        tar -C "$ROOTFS/work/ostrel" -xf -
    if [ -d "$SHARED" ]; then cp -a "$(readlink -f "$SHARED")/." "$ROOTFS/work/shared/"; fi
    cp -a "$WHEELS/." "$ROOTFS/opt/wheels/"
}

# What runs inside the chroot. The package as a user installs it (pip, the
# release build) under the release interpreter; one build of the C++ tests
# and of the extension against the debug interpreter (its own assertions on
# reference counts and API use), which shares the core libraries between
# them, for ctest and the suite under python3.13d -X dev. Every step runs;
# the status is that of the first one that failed.
INNER='
set -uo pipefail
mkdir -p /work/build
status=0
step() {
    local start=$SECONDS
    echo "== i386: $*"
    "$@" || { echo "== i386: FAILED: $*"; [ $status -ne 0 ] || status=1; }
    echo "== i386: $((SECONDS - start)) s"
}
echo "== i386: $(uname -m), Python $(python3.13 -c "import platform, struct; print(platform.python_version(), 8 * struct.calcsize(\"P\"), \"bit\")")"
# Output goes to a log, shown whole on failure and by its last lines otherwise.
quiet() {
    local log=/work/build/last.log
    "$@" >"$log" 2>&1 && { tail -n 3 "$log"; return 0; }
    cat "$log"
    return 1
}
venv() {
    local interp=$1 venv=/work/venv-$1
    [ -x "$venv/bin/python" ] || "$interp" -m venv "$venv" || return 1
    "$venv/bin/python" -m pip install -q --no-index --find-links /opt/wheels --no-deps $PY_PACKAGES &&
        "$venv/bin/python" -m pip install -q --no-index --find-links /opt/wheels --no-deps --no-build-isolation PyYAML
}
install_package() {
    quiet /work/venv-python3.13/bin/python -m pip install --no-index --no-deps --no-build-isolation \
        -Cbuild-dir=/work/build/wheel -Ccmake.define.OSTREL_BUILD_TESTING_MODULE=ON /work/ostrel
}
build_debug() {
    quiet cmake -S /work/ostrel -B /work/build/debug-python -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DOSTREL_BUILD_TESTING_MODULE=ON -DPython_EXECUTABLE=/work/venv-python3.13d/bin/python &&
        quiet cmake --build /work/build/debug-python -j "$JOBS"
}
ctests() {
    (cd /work/build/debug-python && quiet ctest --output-on-failure -j "$JOBS")
}
pytest_release() {
    (cd /work/ostrel/tests/python && /work/venv-python3.13/bin/python -m pytest -q -p no:cacheprovider .)
}
pytest_debug() {
    (cd /work/ostrel/tests/python && PYTHONPATH=/work/ostrel/python:/work/build/debug-python \
        /work/venv-python3.13d/bin/python -X dev -m pytest -q -p no:cacheprovider .)
}
step venv python3.13
step venv python3.13d
step install_package
step pytest_release
step build_debug
step ctests
step pytest_debug
exit $status
'

INNER_PID=

# A signal ends the run inside the chroot too (its own process group), then
# the EXIT trap takes the mounts down.
on_signal() {
    if [ -n "$INNER_PID" ]; then
        kill -TERM -- "-$INNER_PID" 2>/dev/null || true
        wait "$INNER_PID" 2>/dev/null || true
    fi
    exit "$1"
}

run() {
    [ "$(id -u)" = 0 ] || die "needs root (debootstrap, chroot and mounts)"
    mkdir -p "$DIR"
    # One run at a time per chroot: a second one waits rather than stacking
    # mounts or copying over the first one's sources.
    exec 9>"$DIR/lock"
    flock 9
    trap unmount_all EXIT
    trap 'on_signal 130' INT
    trap 'on_signal 143' TERM
    trap 'on_signal 129' HUP
    build_chroot
    fetch_wheels
    copy_sources
    mount_all
    setsid linux32 chroot "$ROOTFS" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        JOBS="$JOBS" PY_PACKAGES="${PY_PACKAGES[*]}" /bin/bash -c "$INNER" &
    INNER_PID=$!
    wait "$INNER_PID"
}

case "${1:-run}" in
    run) run ;;
    unmount) unmount_all ;;
    *) die "usage: $0 [run|unmount]" ;;
esac
