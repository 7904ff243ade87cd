# Quick start: `make demo` (set up, build, load and dump a YAML file) and
# `make test` (set up, build, run the C++ and Python tests).

SHELL := /bin/bash
ROOT := $(abspath .)
SHARED := $(abspath ../shared)
VENV ?= $(ROOT)/.venv
SKBUILD_DIR ?= build/wheel
VPY := $(VENV)/bin/python
# CPython 3.12 from pyenv when present, else whatever python3.12 is on PATH.
PYTHON ?= $(firstword $(wildcard $(HOME)/.pyenv/versions/3.12*/bin/python3.12) $(shell command -v python3.12 2>/dev/null))
JOBS ?= $(shell nproc)
CPP_BUILD := $(ROOT)/build/cpp
APT_PACKAGES := build-essential cmake ninja-build pkg-config libre2-dev libboost-context-dev \
	libgtest-dev libgmock-dev libxxhash-dev libyaml-dev libbenchmark-dev

.PHONY: all deps venv install demo test test-cpp test-python bench clean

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
	$(VPY) -m pip install -q "scikit-build-core>=0.10" ninja cmake pytest hypothesis pyyaml ruamel.yaml
	$(VPY) -m pip install -q --no-build-isolation -Cbuild-dir=$(SKBUILD_DIR) ".[test]"

demo: install
	cd examples && $(VPY) demo.py

test-cpp: deps
	cmake -S . -B $(CPP_BUILD) -G Ninja -DOSTREL_BUILD_EXTENSION=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(CPP_BUILD) -j $(JOBS)
	cd $(CPP_BUILD) && ctest --output-on-failure -j $(JOBS)

test-python: install
	cd tests/python && $(VPY) -m pytest -q -p no:cacheprovider .

test: test-cpp test-python

clean:
	rm -rf build .venv
