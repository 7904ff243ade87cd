# Quick start: `make demo` (set up, build, load and dump a YAML file) and
# `make test` (set up, build, run the C++ and Python tests).
#
# Hardening: `make asan` (C++ and Python tests under ASan + UBSan), `make test32`
# (the core and its C++ tests built for 32-bit x86; `make asan32` adds the
# sanitizers there), `make test-i386` (everything, the extension and the whole
# pytest suite included, on real 32-bit x86 CPython in a Debian i386 chroot),
# `make fuzz` (libFuzzer targets with clang, and loads/dumps under atheris:
# `make fuzz-python`), `make fuzz-corpus` (the C++ fuzz targets over their
# seed corpora, as plain tests), `make bench` (C++ and Python benchmarks).
# CI (.ci/run) runs test, asan, fuzz-corpus, asan32 and test-i386; the plain
# 32-bit C++ tests and fuzz replays run natively in the chroot.

SHELL := /bin/bash
ROOT := $(abspath .)
SHARED := $(abspath ../shared)
VENV ?= $(ROOT)/.venv
SKBUILD_DIR ?= build/wheel
VPY := $(VENV)/bin/python
# CPython 3.12 from pyenv when present, else whatever python3.12 is on PATH.
PYTHON ?= $(firstword $(wildcard $(HOME)/.pyenv/versions/3.12*/bin/python3.12) $(shell command -v python3.12 2>/dev/null))
JOBS ?= $(shell nproc)
# One tree for `make test`: the C++ tests, the extension and the test module.
TEST_BUILD := $(ROOT)/build/test
# ON makes a warning in the test code an error (CI sets it; another compiler
# may warn where this one does not).
TESTS_WERROR ?= OFF
# libgmp-dev is named with the host architecture: its i386 instance (for the
# 32-bit build) may be installed beside it, and dpkg refuses the bare name then.
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
APT_PACKAGES := build-essential cmake ninja-build pkg-config libre2-dev libboost-context-dev \
	libgtest-dev libxxhash-dev libgmp-dev:$(HOST_ARCH) libyaml-dev libbenchmark-dev

# Build directories of the hardening targets. One sanitizer tree holds the
# C++ tests, the fuzz replays and the extension, so the core builds once.
ASAN_BUILD := $(ROOT)/build/asan
T32_BUILD := $(ROOT)/build/test32
FUZZ_BUILD := $(ROOT)/build/fuzz
FUZZ_PY_BUILD := $(ROOT)/build/fuzz-py
FUZZ_VENV := $(ROOT)/build/fuzz-venv
BENCH_BUILD := $(ROOT)/build/bench
FUZZ_TARGETS := input_encoding scan_events decode_stream emit_roundtrip compose rewrite
FUZZ_SECONDS ?= 60
I386_PACKAGES := g++-multilib googletest libboost-context1.74.0:i386 libre2-9:i386 libgmp-dev:i386
FUZZ_PACKAGES := clang-19 libclang-rt-19-dev
# jsonschema: the differential test of `multipleOf` verdicts.
PY_TEST_PACKAGES := pytest hypothesis numpy pyyaml ruamel.yaml jsonschema
# The schema validators the validation benchmark compares against.
BENCH_PACKAGES := orjson jsonschema fastjsonschema jsonschema-rs
# The sanitizer runtime is preloaded into the (uninstrumented) interpreter,
# with libstdc++ so that ASan finds the C++ throw it intercepts; Python's own
# allocator is bypassed so ASan sees every object.
ASAN_PRELOAD = $(shell g++ -print-file-name=libasan.so) $(shell g++ -print-file-name=libstdc++.so)
SAN_ENV = ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 PYTHONMALLOC=malloc OSTREL_SANITIZED=1
SAN_CMAKE = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE=ON
# The sanitizer trees of the tests build with -O1 and line tables only: two to
# three times quicker to compile than -O2 -g with the instrumentation, and
# the reports still name file and line.
SAN_TEST_FLAGS = -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
ASAN_CMAKE = $(SAN_CMAKE) $(SAN_TEST_FLAGS) -DOSTREL_BUILD_FUZZ=ON -DOSTREL_BUILD_TESTING_MODULE=ON \
	-DOSTREL_TESTS_WERROR=$(TESTS_WERROR) -DPython_EXECUTABLE=$(VPY)
# Runs the replay builds of the fuzz targets in build dir $(1) over the seeds
# and the saved regressions.
define replay_fuzz_corpus
	@for t in $(FUZZ_TARGETS); do \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(1)/fuzz/fuzz_$$t \
	    $(wildcard $(SHARED)/testdata/yaml-test-suite $(SHARED)/bench-data) fuzz/seeds \
	    $$(test -d fuzz/regressions/$$t && echo fuzz/regressions/$$t) || exit 1; done
endef

.PHONY: all deps venv install demo test test-build test-cpp test-python bench clean \
	test-deps asan asan-build asan-cpp asan-python deps32 gtest32 test32 asan32 \
	fuzz-deps fuzz fuzz-build fuzz-python-build fuzz-python fuzz-corpus test-i386

all: install

# System packages: installed only when one is missing (needs root, as on CI).
deps:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && apt-get install -y -qq $$missing; \
	fi

$(VPY):
	@test -n "$(PYTHON)" || { echo "CPython 3.12 not found (pyenv or python3.12 on PATH)"; exit 1; }
	$(PYTHON) -m venv $(VENV)
	$(VPY) -m pip install -q --upgrade pip

venv: $(VPY)

install: deps venv
	$(VPY) -m pip install -q "scikit-build-core>=0.10" ninja cmake $(PY_TEST_PACKAGES)
	$(VPY) -m pip install -q --no-build-isolation -Cbuild-dir=$(SKBUILD_DIR) \
	  -Ccmake.define.OSTREL_BUILD_TESTING_MODULE=ON ".[test]"

demo: install
	cd examples && $(VPY) demo.py

# The tests run from one CMake tree (build/test) against the venv's
# interpreter: the package as pip installs it is what `make demo` and the
# i386 chroot build.
test-deps: deps venv
	$(VPY) -m pip install -q $(PY_TEST_PACKAGES)

test-build: test-deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_TESTING_MODULE=ON \
	  -DOSTREL_TESTS_WERROR=$(TESTS_WERROR) -DPython_EXECUTABLE=$(VPY)
	cmake --build $(TEST_BUILD) -j $(JOBS)

test-cpp: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

test-python: test-build
	cd tests/python && PYTHONPATH=$(ROOT)/python:$(TEST_BUILD) $(VPY) -m pytest -q -p no:cacheprovider .

test: test-cpp test-python

# ---- Sanitizers: the core, the C++ tests, the fuzz replays and the extension
# with ASan + UBSan, in one tree. Leaks are checked in the C++ tests only (the
# interpreter keeps its objects).
asan: asan-cpp asan-python

asan-build: test-deps
	cmake -S . -B $(ASAN_BUILD) $(ASAN_CMAKE)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

asan-cpp: asan-build
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

asan-python: asan-build
	cd tests/python && $(SAN_ENV) LD_PRELOAD="$(ASAN_PRELOAD)" PYTHONPATH=$(ROOT)/python:$(ASAN_BUILD) \
	  $(VPY) -m pytest -q -p no:cacheprovider .

# ---- 32-bit x86: the core library and its C++ tests built with -m32, and the
# fuzz targets replayed over their seed corpora in that build. Most :i386
# -dev packages cannot be installed beside the amd64 ones, so those runtime
# libraries are linked by full path (cmake/i386) and GoogleTest is built for
# 32 bits from the sources Debian ships; libgmp-dev can (its gmp.h differs
# per architecture, in /usr/include/i386-linux-gnu).
deps32: deps
	@if ! dpkg --print-foreign-architectures | grep -qx i386; then \
	  echo "adding the i386 architecture"; dpkg --add-architecture i386; fi; \
	missing=""; for p in $(I386_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && apt-get install -y -qq $$missing; \
	fi

gtest32: deps32
	@if [ ! -f $(T32_BUILD)/deps/lib/cmake/GTest/GTestConfig.cmake ]; then \
	  cmake -S /usr/src/googletest -B $(T32_BUILD)/googletest -G Ninja \
	    -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/i386-toolchain.cmake -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_INSTALL_PREFIX=$(T32_BUILD)/deps -DCMAKE_POSITION_INDEPENDENT_CODE=ON >/dev/null && \
	  cmake --build $(T32_BUILD)/googletest -j $(JOBS) >/dev/null && \
	  cmake --install $(T32_BUILD)/googletest >/dev/null; fi

test32: gtest32
	OSTREL_I386_PREFIX=$(T32_BUILD)/deps cmake -S . -B $(T32_BUILD)/core -G Ninja \
	  -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/i386-toolchain.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DOSTREL_BUILD_EXTENSION=OFF -DOSTREL_BUILD_FUZZ=ON -DOSTREL_TESTS_WERROR=$(TESTS_WERROR)
	cmake --build $(T32_BUILD)/core -j $(JOBS)
	cd $(T32_BUILD)/core && ctest --output-on-failure -j $(JOBS)
	$(call replay_fuzz_corpus,$(T32_BUILD)/core)

# The same 32-bit build with ASan and UBSan (GCC's multilib runtimes).
asan32: gtest32
	OSTREL_I386_PREFIX=$(T32_BUILD)/deps cmake -S . -B $(T32_BUILD)/asan -G Ninja \
	  -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/i386-toolchain.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE=ON \
	  $(SAN_TEST_FLAGS) -DOSTREL_BUILD_EXTENSION=OFF -DOSTREL_BUILD_FUZZ=ON -DOSTREL_TESTS_WERROR=$(TESTS_WERROR)
	cmake --build $(T32_BUILD)/asan -j $(JOBS)
	cd $(T32_BUILD)/asan && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)
	$(call replay_fuzz_corpus,$(T32_BUILD)/asan)

# ---- Real 32-bit x86 CPython: a Debian 13 i386 chroot in build/i386 (made
# once with debootstrap from the host's own Debian mirror, reused while its
# stamp matches), where the C++ tests, the fuzz replays, the whole pytest
# suite, and the suite again under the debug interpreter with -X dev run
# natively (linux32).
# Needs root and the mirror; see tools/i386-chroot.sh.
test-i386:
	JOBS=$(JOBS) HOST_PYTHON=$(PYTHON) SHARED=$(SHARED) FUZZ_TARGETS="$(FUZZ_TARGETS)" tools/i386-chroot.sh run

# ---- Fuzzing. `make fuzz` builds the libFuzzer targets (clang, ASan + UBSan)
# and runs each for FUZZ_SECONDS over its corpus in build/fuzz/corpus (seeded
# from ../shared and fuzz/seeds); crashes land in build/fuzz/artifacts.
fuzz-deps:
	@missing=""; for p in $(FUZZ_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && apt-get install -y -qq $$missing; \
	fi

fuzz-build: deps fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) $(SAN_CMAKE) -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
	  -DOSTREL_BUILD_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_EXTENSION=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz: fuzz-build fuzz-python-build
	@status=0; for t in $(FUZZ_TARGETS); do \
	  OSTREL_SHARED=$(SHARED) fuzz/run.sh $(FUZZ_BUILD) $$t $(FUZZ_SECONDS) || status=1; done; \
	OSTREL_SHARED=$(SHARED) FUZZ_VENV=$(FUZZ_VENV) fuzz/run.sh $(FUZZ_PY_BUILD) loads_dumps $(FUZZ_SECONDS) \
	  || status=1; exit $$status

# loads/dumps through the module under atheris: the extension built with
# clang and sanitizer coverage, atheris (and its ASan runtime) in a venv of
# its own.
fuzz-python-build: deps fuzz-deps
	@test -x $(FUZZ_VENV)/bin/python || $(PYTHON) -m venv $(FUZZ_VENV)
	$(FUZZ_VENV)/bin/python -m pip install -q atheris
	cmake -S . -B $(FUZZ_PY_BUILD) $(SAN_CMAKE) -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
	  -DOSTREL_BUILD_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DPython_EXECUTABLE=$(FUZZ_VENV)/bin/python
	cmake --build $(FUZZ_PY_BUILD) -j $(JOBS) --target _ostrel _annotated_scalars

fuzz-python: fuzz-python-build
	OSTREL_SHARED=$(SHARED) FUZZ_VENV=$(FUZZ_VENV) fuzz/run.sh $(FUZZ_PY_BUILD) loads_dumps $(FUZZ_SECONDS)

# The same targets, built with g++ and a replay driver in the sanitizer tree
# of `make asan`, run once over the conformance suite, the benchmark files,
# the committed seeds and every saved regression input.
fuzz-corpus: deps venv
	cmake -S . -B $(ASAN_BUILD) $(ASAN_CMAKE)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	$(call replay_fuzz_corpus,$(ASAN_BUILD))

# ---- Benchmarks: the C++ benchmark binaries (Release, build/bench), then the
# Python benchmarks with the venv's interpreter (orjson is their JSON peer).
# BENCH_CPUS pins every run to those cores (`make bench BENCH_CPUS=2,3`): on a
# shared machine that keeps the side-by-side figures steadier.
BENCH_CPUS ?=
BENCH_PIN = $(if $(BENCH_CPUS),taskset -c $(BENCH_CPUS))
bench: install
	$(VPY) -m pip install -q $(BENCH_PACKAGES)
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_BENCH=ON \
	  -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_EXTENSION=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $$(find $(BENCH_BUILD)/bench -maxdepth 2 -type f -perm -u+x -name '*bench*' | sort); do \
	  echo "== $$b"; $(BENCH_PIN) $$b || exit 1; done
	@for py in bench/bench_loads.py bench/bench_scaling.py bench/bench_dumps.py bench/bench_annotated_scalars.py \
	  bench/bench_annotated.py bench/bench_hostile.py bench/bench_compose.py bench/bench_roundtrip.py bench/bench_handles.py \
	  bench/bench_editing.py bench/bench_key_access.py bench/bench_schema.py bench/bench_schema_costs.py bench/bench_directives.py; do \
	  if [ -f $$py ]; then echo "== $$py"; $(BENCH_PIN) $(VPY) $$py || exit 1; fi; done

# The chroot's mounts come off first; --one-file-system keeps rm out of any
# mount that could not be taken down.
clean:
	tools/i386-chroot.sh unmount
	rm -rf --one-file-system build .venv
