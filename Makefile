# Two entry points for a fresh machine:
#   make demo   system packages, .venv, pip install ., then the tour
#   make test   the same with the test extras, then every C++ and Python test
PYTHON ?= python3
VENV   := .venv
PY     := $(VENV)/bin/python
JOBS   ?= $(shell nproc)
CTEST_BUILD := build/ctest

.PHONY: demo test deps venv install install-test cpp-test py-test bench sanitize clean

deps:
	bash scripts/install-deps.sh

$(PY):
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install --quiet --upgrade pip

venv: deps $(PY)

install: venv
	$(PY) -m pip install --quiet .

install-test: venv
	$(PY) -m pip install --quiet cmake ninja
	$(PY) -m pip install --quiet '.[test]'

demo: install
	$(PY) examples/tour.py

cpp-test: install-test
	$(VENV)/bin/cmake -S . -B $(CTEST_BUILD) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_PYTHON=OFF -DQUORVANE_BUILD_TESTS=ON
	$(VENV)/bin/cmake --build $(CTEST_BUILD) -j $(JOBS)
	$(VENV)/bin/ctest --test-dir $(CTEST_BUILD) --output-on-failure -j $(JOBS)

py-test: install-test
	$(PY) -m pytest -q tests/python

test: cpp-test py-test

# C++ and Python tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (the interpreter is not instrumented: the runtimes are preloaded into it, and
# PYTHONMALLOC=malloc lets ASan see every Python object, so a reference
# released once too often shows as a use after free).
SANITIZER_PRELOAD = $(shell gcc -print-file-name=libasan.so):$(shell gcc -print-file-name=libubsan.so)
sanitize: install-test
	$(VENV)/bin/cmake -S . -B build/asan -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON
	$(VENV)/bin/cmake --build build/asan -j $(JOBS)
	$(VENV)/bin/ctest --test-dir build/asan --output-on-failure -j $(JOBS)
	LD_PRELOAD=$(SANITIZER_PRELOAD) ASAN_OPTIONS=detect_leaks=0 PYTHONMALLOC=malloc PYTHONPATH=build/asan/python \
	  $(PY) -m pytest -q tests/python

bench: install-test
	$(PY) -m pip install --quiet sympy symengine python-flint
	$(VENV)/bin/cmake -S . -B build/bench -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_PYTHON=OFF -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=ON
	$(VENV)/bin/cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/cpp/bench_*; do $$b; done
	for s in bench/python/*.py; do $(PY) $$s; done

clean:
	rm -rf build $(VENV)
