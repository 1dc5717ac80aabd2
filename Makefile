# Two entry points for a fresh machine:
#   make demo   system packages, .venv, pip install ., then the tour
#   make test   the same with the test extras, then every C++ and Python test
#   make ci     make test, the C++ tests under ASan and UBSan, a short run of each fuzz target
PYTHON ?= python3
VENV   := .venv
PY     := $(VENV)/bin/python
JOBS   ?= $(shell nproc)
# One CMake build serves the wheel and the C++ tests: pip builds the package
# in it with the tests switched on, and ctest runs what that build made.
TEST_BUILD := build/test
ASAN_BUILD := build/asan
FUZZ_SECONDS ?= 30
VENV_CMAKE = $(VENV)/bin/cmake -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja)

.PHONY: demo test ci deps venv install install-test cpp-test py-test bench sanitize cpp-sanitize fuzz-smoke clean

# Each stage says what it does: the quiet pip build runs for minutes.
deps:
	@echo "== installing system packages (scripts/install-deps.sh: only those missing)"
	@bash scripts/install-deps.sh

$(PY):
	@echo "== making the virtual environment $(VENV)"
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install --quiet --upgrade pip

venv: deps $(PY)

# pip's quiet mode reports a failed compile only as "failed-wheel-build-for-install":
# the build's whole output goes to a log, whose end is shown when pip fails.
define pip_build
	@mkdir -p build
	@echo "CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PY) -m pip install --verbose $(2) >$(1) 2>&1"
	@CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PY) -m pip install --verbose $(2) >$(1) 2>&1 || \
	  { status=$$?; echo "== pip failed ($$status); the end of $(1):"; tail -n 80 $(1); exit $$status; }
endef

install: venv
	@echo "== building and installing the module with pip (several minutes; log in build/pip-install.log)"
	$(call pip_build,build/pip-install.log,.)

install-test: venv
	@echo "== installing the build tools and test extras"
	$(PY) -m pip install --quiet cmake ninja
	@echo "== building the module and the C++ tests in $(TEST_BUILD) (several minutes; log in build/pip-test.log)"
	$(call pip_build,build/pip-test.log,-C build-dir=$(TEST_BUILD) -C cmake.define.QUORVANE_BUILD_TESTS=ON '.[test]')

demo: install
	@echo "== the tour (examples/tour.py)"
	$(PY) examples/tour.py

# In these runs a cross-check whose peer (Singular, PARI/GP) is missing fails instead
# of skipping: install-deps.sh installs it.
cpp-test: install-test
	@echo "== C++ tests (ctest)"
	QUORVANE_REQUIRE_PEERS=1 $(VENV)/bin/ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

py-test: install-test
	@echo "== Python tests (pytest)"
	QUORVANE_REQUIRE_PEERS=1 $(PY) -m pytest -q tests/python

test: cpp-test py-test

ci: test cpp-sanitize fuzz-smoke

# C++ and Python tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (the interpreter is not instrumented: the runtimes are preloaded into it, and
# PYTHONMALLOC=malloc lets ASan see every Python object, so a reference
# released once too often shows as a use after free).
# cpp-sanitize builds and runs only the C++ side (what CI checks).
SANITIZER_PRELOAD = $(shell gcc -print-file-name=libasan.so):$(shell gcc -print-file-name=libubsan.so)
sanitize: install-test
	$(VENV_CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_BUILD_PYTHON=ON
	$(VENV)/bin/cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(VENV)/bin/ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	LD_PRELOAD=$(SANITIZER_PRELOAD) ASAN_OPTIONS=detect_leaks=0 PYTHONMALLOC=malloc PYTHONPATH=$(ASAN_BUILD)/python \
	  $(PY) -m pytest -q tests/python

cpp-sanitize: install-test
	@echo "== C++ tests under ASan and UBSan in $(ASAN_BUILD) (a Debug build: several minutes)"
	$(VENV_CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_BUILD_PYTHON=OFF
	$(VENV)/bin/cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(VENV)/bin/ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS from its seeds (tests/fuzz/run.sh).
fuzz-smoke: install-test
	@echo "== fuzz targets, $(FUZZ_SECONDS) s each (the clang build takes several minutes)"
	@bash scripts/install-deps.sh fuzz
	PATH=$(abspath $(VENV)/bin):$$PATH JOBS=$(JOBS) bash tests/fuzz/run.sh $(FUZZ_SECONDS)

bench: install-test
	$(PY) -m pip install --quiet sympy symengine python-flint numpy
	$(VENV_CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_PYTHON=OFF -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=ON
	$(VENV)/bin/cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/cpp/bench_*; do $$b; done
	for s in bench/python/*.py; do $(PY) $$s; done

clean:
	rm -rf build $(VENV)
