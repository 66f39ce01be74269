# The two commands that do everything on a fresh machine:
#   make run    build and start the program
#   make test   install what the tests need, build with sanitizers, run every test
# (make test-release runs them on the optimised build)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run build test test-release deps bench bench-window clean

run: build
	./build/release/quilby

build:
	@./tools/ensure-packages "$(TARGET)" $(BUILD_NEEDS)
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# What the build, the tests and benchmarks need: commands, headers, files
# and pkg-config modules, each installed from its Debian package when it is
# missing (tools/ensure-packages has the table). make run needs cmake and a
# C++ compiler alone. The tests: GoogleTest, libvterm for the pseudo-terminal
# tests, groff for the manual pages; quilby-window and its tests under a
# virtual display: SDL2, Xlib, Xvfb, xdotool, ImageMagick's import, Unifont
# and Python for the glyph table, the desktop entry's checker; the terminfo
# entries of the terminals whose keys are checked, and st, rxvt-unicode and
# xterm for the tests that run them.
BUILD_NEEDS := cmake c++
TEST_NEEDS := cmake c++ pkg-config gtest vterm groff \
  sdl2 x11 xvfb xdotool import unifont python3 desktop-file-validate \
  terminfo terminfo-extra terminfo-kitty st urxvt xterm
BENCH_NEEDS := cmake c++ taskset valgrind
# The benchmarks run pinned (taskset) and count instructions under
# callgrind where the machine has no counters. The window benchmark: Google
# Benchmark, SDL2, the X test extension, Xvfb.
WINDOW_BENCH_NEEDS := cmake c++ taskset pkg-config benchmark sdl2 xtst xvfb
# The target that make was asked for, as the messages name it.
TARGET = make $(or $(MAKECMDGOALS),run)

deps:
	@./tools/ensure-packages "$(TARGET)" $(TEST_NEEDS)

test: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

# The same tests on the optimised build, as a package build runs them.
test-release: deps
	cmake --preset test-release >/dev/null
	cmake --build --preset test-release -j $(JOBS)
	ctest --preset test-release -j $(JOBS)

# make bench BENCH="3 keys": three rounds, the keystroke rows alone. The
# benchmark and every program it starts run pinned to BENCH_CPUS (two, for
# the programs' second threads), so that the scheduler moves neither a
# program nor its peer between processors.
BENCH_CPUS ?= 2,3
bench:
	@./tools/ensure-packages "$(TARGET)" $(BENCH_NEEDS)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	taskset -c $(BENCH_CPUS) ./build/bench/bench/quilby_bench $(BENCH)

# quilby-window beside a minimal SDL program, under an Xvfb of its own.
bench-window:
	@./tools/ensure-packages "$(TARGET)" $(WINDOW_BENCH_NEEDS)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS) --target quilby_window_bench
	taskset -c $(BENCH_CPUS) ./build/bench/bench/quilby_window_bench

clean:
	rm -rf build

# Installation under PREFIX, staged under DESTDIR when it is set:
#   make install PREFIX=/usr DESTDIR=/tmp/stage
PREFIX ?= /usr/local
INSTALL_MANIFESTS := build/release/install_manifest.txt build/release/install_manifest_window.txt
INSTALL_DESTDIR := build/release/install_destdir

.PHONY: install uninstall deb lintian screenshot window-screenshot test-m32

install: build
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"
	@printf '%s\n' "$(DESTDIR)" > $(INSTALL_DESTDIR)

# Removes what the last make install put in place, as CMake's install
# manifest lists it (the manifest names the files without the DESTDIR, which
# make install keeps beside it); folders stay.
uninstall:
	@found=; destdir="$(DESTDIR)"; \
	[ -f $(INSTALL_DESTDIR) ] && destdir=$$(cat $(INSTALL_DESTDIR)); \
	for manifest in $(INSTALL_MANIFESTS); do \
	  [ -f "$$manifest" ] || continue; found=1; \
	  while IFS= read -r file || [ -n "$$file" ]; do \
	    file=$$destdir$$file; \
	    if [ -e "$$file" ] || [ -L "$$file" ]; then rm -f -- "$$file" && echo "removed $$file" || exit 1; fi; \
	  done < "$$manifest"; \
	  rm -f -- "$$manifest"; \
	done; \
	rm -f $(INSTALL_DESTDIR); \
	[ -n "$$found" ] || { echo "make uninstall: nothing to remove: no make install from this build folder (build/release/install_manifest.txt)" >&2; exit 1; }

# The Debian package, in build/deb/: dpkg-buildpackage on a copy of the
# tree's files (those that git tracks or would track), as in a fresh clone.
# The version is the changelog's, read once dpkg-dev is there.
deb:
	@./tools/ensure-packages "$(TARGET)" dpkg-buildpackage build-dependencies
	@version=$$(dpkg-parsechangelog -l debian/changelog -S Version) && [ -n "$$version" ] && \
	  tree=build/deb/quilby-$$version && echo "the tree's files to $$tree" && \
	  rm -rf build/deb && mkdir -p $$tree && \
	  git ls-files -z --cached --others --exclude-standard | \
	  xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' sh | \
	  tar -c --null -T - -f - | tar -x -f - -C $$tree && \
	  cd $$tree && dpkg-buildpackage -us -uc -b -j$(JOBS)
	@ls build/deb/*.deb

# lintian on the package that make deb built: no error and no warning.
lintian:
	@./tools/ensure-packages "$(TARGET)" lintian
	lintian --fail-on error,warning build/deb/*.changes

# One Debian release in clean chroots, as continuous integration runs it
# (as root): the release build, the tests and the packages there, and the
# distribution's checks on them (.ci/distro). REPROTEST=1 adds reprotest.
# ci-tools installs what it needs on this machine: mmdebstrap, piuparts,
# autopkgtest, apt-ftparchive; the chroots bring the rest.
SUITE ?= trixie
.PHONY: ci-distro ci-tools
ci-distro: ci-tools
	.ci/distro $(SUITE)

ci-tools:
	@./tools/ensure-packages "$(TARGET)" mmdebstrap piuparts autopkgtest apt-ftparchive

# The program for a 32-bit x86 target, through the end-to-end tests of the
# debug build (make test builds those).
test-m32: deps
	@./tools/ensure-packages "$(TARGET)" m32 file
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
FUZZ_NEEDS := cmake clang
SOAK_ENTRIES ?= 10000000
TSAN_REPORTS := build/tsan/reports

.PHONY: verify fuzz test-tsan soak

verify:
	@./tools/ensure-packages "$(TARGET)" cmake c++
	cmake --preset verify >/dev/null
	cmake --build --preset verify -j $(JOBS)
	./build/verify/verify/quilby_verify $(VERIFY_ARGS)

fuzz:
	@./tools/ensure-packages "$(TARGET)" $(FUZZ_NEEDS)
	@./tools/ensure-packages "$(TARGET)" fuzzer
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
# and pseudo-terminal tests are seen too. An allocation too large for any
# machine (SDL's, for a window made 32767 pixels a side) fails as the C
# library's malloc fails it, by returning null, rather than ending the
# process.
test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	@rm -rf $(TSAN_REPORTS) && mkdir -p $(TSAN_REPORTS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 allocator_may_return_null=1 log_path=$(CURDIR)/$(TSAN_REPORTS)/race" \
	  ctest --preset tsan -j $(JOBS)
	@if ls $(TSAN_REPORTS)/race* >/dev/null 2>&1; then \
	  cat $(TSAN_REPORTS)/race*; echo "ThreadSanitizer reported a data race"; exit 1; fi
	@echo "ThreadSanitizer: no data race reported"

soak: build
	@./tools/ensure-packages "$(TARGET)" $(BENCH_NEEDS)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS) --target quilby_soak
	./build/bench/bench/quilby_soak ./build/release/quilby $(SOAK_ENTRIES)

# quilby-web, the program in a web page (see README, "The web page"):
#   make web         the page in build/web/site/ (Debian's emscripten)
#   make serve-web   serves it on 127.0.0.1:$(WEB_PORT), isolated as it needs
#   make test-web    the page's tests in Chromium and Firefox ESR
#   make bench-web   key to frame, first frame and download beside a minimal page
# Emscripten's compiler runs on Node.js and finds its modules in Debian's
# folder also under a Node.js that is not Debian's own.
WEB_NEEDS := cmake emcc python3
WEB_TEST_NEEDS := $(WEB_NEEDS) chromium firefox npm
WEB_PORT ?= 8000
WEB_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: web serve-web web-node-packages test-web bench-web web-screenshot

web:
	@./tools/ensure-packages "$(TARGET)" $(WEB_NEEDS)
	$(WEB_ENV) cmake --preset web >/dev/null
	$(WEB_ENV) cmake --build --preset web -j $(JOBS)

serve-web: web
	./tools/serve-web build/web/site $(WEB_PORT)

# The node packages of the tests (tests/web/package-lock.json); npm comes
# with Node.js.
web-node-packages:
	@./tools/ensure-packages "$(TARGET)" $(WEB_TEST_NEEDS)
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error

test-web: web web-node-packages
	cd tests/web && node --test --test-concurrency=1 *.test.mjs

bench-web: web web-node-packages
	node bench/web/web_bench.mjs

# docs/web.png, the picture of the page in the README.
web-screenshot: web web-node-packages
	node tools/make-web-screenshot
