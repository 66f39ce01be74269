# The two commands that do everything on a fresh machine:
#   make run    build and start the program
#   make test   install what the tests need, build with sanitizers, run every test
# (make test-release runs them on the optimised build)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run build test test-release deps bench bench-window clean

run: build
	./build/release/quilby

build:
	@./tools/ensure-packages $(BUILD_PACKAGES)
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# Debian packages the build, the tests and benchmarks use; installed when
# missing. quilby-window and its tests under a virtual display: SDL2, Xvfb,
# xdotool, ImageMagick for the screenshots, Unifont and Python for the glyph
# table, the desktop entry's checker.
BUILD_PACKAGES := cmake g++
TEST_PACKAGES := cmake g++ pkg-config libgtest-dev libvterm-dev groff-base \
  libsdl2-dev libx11-dev xvfb xdotool imagemagick unifont python3 desktop-file-utils
BENCH_PACKAGES := cmake g++
# The window benchmark: Google Benchmark, SDL2, the X test extension, Xvfb.
WINDOW_BENCH_PACKAGES := cmake g++ libbenchmark-dev libsdl2-dev libxtst-dev xvfb

deps:
	@./tools/ensure-packages $(TEST_PACKAGES)

test: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

# The same tests on the optimised build, as a package build runs them.
test-release: deps
	cmake --preset test-release >/dev/null
	cmake --build --preset test-release -j $(JOBS)
	ctest --preset test-release -j $(JOBS)

# make bench BENCH="3 keys": three rounds, the keystroke rows alone.
bench:
	@./tools/ensure-packages $(BENCH_PACKAGES)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bench/quilby_bench $(BENCH)

# quilby-window beside a minimal SDL program, under an Xvfb of its own.
bench-window:
	@./tools/ensure-packages $(WINDOW_BENCH_PACKAGES)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS) --target quilby_window_bench
	./build/bench/bench/quilby_window_bench

clean:
	rm -rf build

# Installation under PREFIX, staged under DESTDIR when it is set:
#   make install PREFIX=/usr DESTDIR=/tmp/stage
PREFIX ?= /usr/local
# The package's build dependencies (debian/control), its tools and lintian.
DEB_PACKAGES := debhelper dpkg-dev cmake g++ pkgconf libsdl2-dev libgtest-dev libvterm-dev groff-base \
  libx11-dev xvfb xdotool imagemagick unifont python3 desktop-file-utils lintian
DEB_VERSION := $(shell dpkg-parsechangelog -l debian/changelog -S Version 2>/dev/null)
DEB_TREE := build/deb/quilby-$(DEB_VERSION)

.PHONY: install deb lintian screenshot window-screenshot test-m32

install: build
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# The Debian package, in build/deb/: dpkg-buildpackage on a copy of the
# tree's files (those that git tracks or would track), as in a fresh clone.
deb:
	@./tools/ensure-packages $(DEB_PACKAGES)
	rm -rf build/deb && mkdir -p $(DEB_TREE)
	git ls-files -z --cached --others --exclude-standard | \
	  xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' sh | \
	  tar -c --null -T - -f - | tar -x -f - -C $(DEB_TREE)
	cd $(DEB_TREE) && dpkg-buildpackage -us -uc -b -j$(JOBS)
	@ls build/deb/*.deb

# lintian on the package that make deb built: no error and no warning.
lintian:
	lintian --fail-on error,warning build/deb/*.changes

# The program for a 32-bit x86 target, through the end-to-end tests of the
# debug build (make test builds those).
test-m32: deps
	@./tools/ensure-packages g++-multilib file
	cmake --preset m32 >/dev/null
	cmake --build --preset m32 -j $(JOBS)
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS) --target e2e_tests
	@file -L build/m32/quilby | grep -q 'ELF 32-bit' || { echo "build/m32/quilby is not 32-bit"; exit 1; }
	QUILBY_TEST_BINARY=$(CURDIR)/build/m32/quilby ./build/debug/tests/e2e_tests

# docs/screen.png, the picture in the README.
screenshot: build
	./tools/make-screenshot

# docs/window.png, the picture of quilby-window in the README.
window-screenshot: build
	./tools/make-window-screenshot

# Verification in depth:
#   make verify      all 2^32 Singles' texts and 100 million typed texts
#                    against independent references (VERIFY_ARGS for more)
#   make fuzz        each fuzz target for FUZZ_SECONDS, growing its corpus
#                    in build/fuzz/corpus/ from the seeds in fuzz/corpus/
#   make test-tsan   the tests under ThreadSanitizer
#   make soak        ten million entries through the release binary
VERIFY_ARGS ?=
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := parse_single format_parse line_editor program
# Debian's default clang, and the libFuzzer and sanitizer runtimes of its
# version.
FUZZ_PACKAGES := cmake clang
SOAK_ENTRIES ?= 10000000
TSAN_REPORTS := build/tsan/reports

.PHONY: verify fuzz test-tsan soak

verify:
	@./tools/ensure-packages cmake g++
	cmake --preset verify >/dev/null
	cmake --build --preset verify -j $(JOBS)
	./build/verify/verify/quilby_verify $(VERIFY_ARGS)

fuzz:
	@./tools/ensure-packages $(FUZZ_PACKAGES)
	@major=$$(clang -dumpversion | cut -d. -f1) && \
	  ./tools/ensure-packages libfuzzer-$$major-dev libclang-rt-$$major-dev
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@mkdir -p build/fuzz/artifacts
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$target; \
	  dict=; if [ -f fuzz/$$target.dict ]; then dict=-dict=fuzz/$$target.dict; fi; \
	  echo "fuzz $$target for $(FUZZ_SECONDS) s"; \
	  ./build/fuzz/fuzz/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/artifacts/$$target- $$dict \
	    build/fuzz/corpus/$$target fuzz/corpus/$$target >build/fuzz/$$target.log 2>&1 || \
	    { tail -n 60 build/fuzz/$$target.log; echo "fuzz $$target FAILED"; exit 1; }; \
	  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' build/fuzz/$$target.log; \
	done

# Reports go to files, so that those of the program run by the end-to-end
# and pseudo-terminal tests are seen too.
test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	@rm -rf $(TSAN_REPORTS) && mkdir -p $(TSAN_REPORTS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$(CURDIR)/$(TSAN_REPORTS)/race" \
	  ctest --preset tsan -j $(JOBS)
	@if ls $(TSAN_REPORTS)/race* >/dev/null 2>&1; then \
	  cat $(TSAN_REPORTS)/race*; echo "ThreadSanitizer reported a data race"; exit 1; fi
	@echo "ThreadSanitizer: no data race reported"

soak: build
	@./tools/ensure-packages $(BENCH_PACKAGES)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS) --target quilby_soak
	./build/bench/bench/quilby_soak ./build/release/quilby $(SOAK_ENTRIES)
