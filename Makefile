# Folioweave: `make run` and `make test` do all set-up on a fresh Debian machine.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
ASAN_CTEST_ARGS ?=
# FOLIOWEAVE_CORPUS_SAMPLE=N: the sanitized run takes every N-th corpus file (all when unset).
ASAN_CORPUS_SAMPLE ?= 1
CMAKE_FLAGS ?=
# Test folders that read untrusted bytes: the ones the sanitized build runs.
ASAN_TEST_FOLDERS ?= engines;jobs;robustness

.PHONY: all deps deps-test deps-fuzz configure build run test bench bench-rows package fuzz fuzz-smoke test-asan format format-check clean

all: build

# What building and running the program needs; the test, fuzzing and benchmark
# tools come with the targets that use them.
deps:
	@scripts/install-deps

deps-test:
	@scripts/install-deps --test

deps-fuzz:
	@scripts/install-deps --test --fuzz

# Configures the build folder once; asks for the tests where they are wanted
# (`make run` on a fresh machine configures without them, and needs no GoogleTest).
# A second argument sets FOLIOWEAVE_WARNINGS_AS_ERRORS: `make test` (and so CI) makes
# every warning of the project's own code an error; the other targets leave it as it is.
define configure_build
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DFOLIOWEAVE_BUILD_TESTS=$(1) \
	    $(if $(2),-DFOLIOWEAVE_WARNINGS_AS_ERRORS=$(2)) $(CMAKE_FLAGS); \
	elif { [ "$(1)" = ON ] && ! grep -q '^FOLIOWEAVE_BUILD_TESTS:BOOL=ON$$' $(BUILD_DIR)/CMakeCache.txt; } || \
	     { [ -n "$(2)" ] && ! grep -q '^FOLIOWEAVE_WARNINGS_AS_ERRORS:BOOL=$(2)$$' $(BUILD_DIR)/CMakeCache.txt; }; then \
	  cmake -S . -B $(BUILD_DIR) -DFOLIOWEAVE_BUILD_TESTS=$(1) \
	    $(if $(2),-DFOLIOWEAVE_WARNINGS_AS_ERRORS=$(2)) $(CMAKE_FLAGS); \
	fi
endef

configure: deps-test
	$(call configure_build,ON)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps
	$(call configure_build,OFF)
	cmake --build $(BUILD_DIR) --target folioweave -j $(JOBS)
	$(BUILD_DIR)/bin/folioweave

# The sanitized and fuzzing builds keep warnings as warnings: the sanitizers' code
# and clang (the fuzzer's compiler) warn where the normal build does not.
test: deps-test
	$(call configure_build,ON,ON)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600

bench: configure
	@FOLIOWEAVE_BENCH_DEPS=1 scripts/install-deps --test
	cmake -S . -B $(BUILD_DIR) -DFOLIOWEAVE_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	bench/run-all $(BUILD_DIR)

# The summary table of `make bench` alone (BENCH_QUICK=1: two rounds, a few minutes).
bench-rows: configure
	@FOLIOWEAVE_BENCH_DEPS=1 scripts/install-deps --test
	cmake -S . -B $(BUILD_DIR) -DFOLIOWEAVE_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	bench/bench-rows.sh $(BUILD_DIR)

package: build
	cd $(BUILD_DIR) && cpack -G DEB

test-asan: deps-test
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DFOLIOWEAVE_SANITIZE=ON -DFOLIOWEAVE_BUILD_BENCH=OFF -DFOLIOWEAVE_WARNINGS_AS_ERRORS=OFF \
	  "-DFOLIOWEAVE_TEST_FOLDERS=$(ASAN_TEST_FOLDERS)" $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target folioweave_tests
	FOLIOWEAVE_CORPUS_SAMPLE=$(ASAN_CORPUS_SAMPLE) \
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 900 $(ASAN_CTEST_ARGS)

fuzz: deps-fuzz
	scripts/run-fuzz $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

fuzz-smoke: deps-fuzz
	scripts/run-fuzz $(FUZZ_BUILD_DIR) 20

# The layout of the C++ files (.clang-format): `make format` applies it, CI checks it.
format: deps-test
	scripts/check-format --fix

format-check: deps-test
	scripts/check-format

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
