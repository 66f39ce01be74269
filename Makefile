# The two commands that do everything on a fresh machine:
#   make run    build and start the program
#   make test   install what the tests need, build with sanitizers, run every test
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run build test deps bench clean

run: build
	./build/release/quilby

build:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# Debian packages the tests and benchmarks use; installed when missing.
TEST_PACKAGES := cmake g++ pkg-config libgtest-dev libvterm-dev
BENCH_PACKAGES := cmake g++ libbenchmark-dev

deps:
	@./tools/ensure-packages $(TEST_PACKAGES)

test: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

bench:
	@./tools/ensure-packages $(BENCH_PACKAGES)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bench/quilby_bench

clean:
	rm -rf build
