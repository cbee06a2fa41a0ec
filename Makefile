# Folioweave: `make run` and `make test` do all set-up on a fresh Debian machine.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
ASAN_CTEST_ARGS ?=
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench package fuzz fuzz-smoke test-asan clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/folioweave

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@FOLIOWEAVE_BENCH_DEPS=1 scripts/install-deps
	bench/run-all $(BUILD_DIR)

package: build
	cd $(BUILD_DIR) && cpack -G DEB

test-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DFOLIOWEAVE_SANITIZE=ON -DFOLIOWEAVE_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 900 $(ASAN_CTEST_ARGS)

fuzz: deps
	scripts/run-fuzz $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

fuzz-smoke: deps
	scripts/run-fuzz $(FUZZ_BUILD_DIR) 20

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
