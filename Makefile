# Quick start: `make run` sets up, builds and starts landscape; `make test` sets up, builds
# and runs every test, the sanitizer build included.
JOBS ?= $(shell nproc)
# CI builds with warnings as errors.
CMAKE_FLAGS := $(if $(CI),-DLANDSCAPE_WERROR=ON,)

.PHONY: run test setup setup-run build install uninstall bench fuzz fuzz-long fuzz-build soak format \
        format-check lint golden clean web web-build serve setup-web
# Where `make install` puts the programs and their files; DESTDIR is prepended as usual.
PREFIX ?= /usr/local

# Configures and builds a preset: $(call configure-and-build,PRESET[,TARGETS]).
define configure-and-build
cmake --preset $(1) $(CMAKE_FLAGS)
cmake --build --preset $(1) -j $(JOBS) $(if $(2),--target $(2))
endef

# How long `make fuzz` runs each fuzzer; `make test` runs each for 30 seconds.
FUZZ_SECONDS ?= 600

run: build
	./build/landscape

test: setup format-check
	$(MAKE) --no-print-directory web-build
	$(call configure-and-build,release)
	ctest --preset release -j $(JOBS)
	$(MAKE) --no-print-directory lint
	$(call configure-and-build,asan)
	ctest --preset asan -j $(JOBS)
	$(call configure-and-build,debug,landscape-render)
	./tests/env/same_pictures.sh build-debug build build-asan
	$(MAKE) --no-print-directory fuzz-build
	./tests/fuzz/run 30

# Everything the tests need; setup-run only what building and running need.
setup:
	./scripts/setup test

setup-run:
	./scripts/setup run

build: setup-run
	$(call configure-and-build,release)

# Installs the release build as it is (`make build` first); builds nothing, so that
# `sudo make install` leaves no root-owned files in build/.
install:
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what the last `make install` wrote (build/install_manifest.txt), only under
# $(DESTDIR)$(PREFIX): give the PREFIX of the install.
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=build/install_manifest.txt -DPREFIX="$(PREFIX)" \
	  -P cmake/uninstall.cmake

bench: setup
	$(call configure-and-build,release)
	for program in build/bench/*_bench; do "$$program"; done

fuzz: setup fuzz-build
	./tests/fuzz/run $(FUZZ_SECONDS)

# Grows the committed corpora (tests/fuzz/corpus): 10 minutes each fuzzer, six at a time,
# then commits the inputs that reached new coverage. The 30 s runs of `make test` start there.
fuzz-long: setup fuzz-build
	./tests/fuzz/grow 600

# Rewrites the golden traces (tests/golden/, one file per case) from what the tests see
# now; review the change with git diff before committing it.
golden: setup-run
	$(call configure-and-build,release,landscape_tests)
	LANDSCAPE_UPDATE_GOLDEN=1 ./build/tests/landscape_tests --gtest_brief=1
	git status --short tests/golden
	git diff --stat tests/golden

fuzz-build:
	$(call configure-and-build,fuzz)

# 10,000 pictures under the sanitizers, peak memory compared after picture 100; then the
# terminal host killed at random moments in 50 runs.
soak: setup
	$(call configure-and-build,asan,landscape_soak landscape)
	./build-asan/tests/soak/landscape_soak 10000 100
	./tests/hosts/terminal_interrupt_test.sh build-asan/landscape 50

SOURCES = $$(git ls-files '*.cpp' '*.h')

format:
	clang-format -i $(SOURCES)

# Fails, listing the files and lines, when a tracked source is not formatted as
# .clang-format says; `make format` fixes them.
format-check:
	@clang-format --dry-run -Werror $(SOURCES) || \
	  { echo "format-check: the files above are not clang-formatted; run make format"; exit 1; }

# clang-tidy over every source of the release build's compile database (generated files
# in build folders left out), in parallel; fails on any finding and lists them. Compiler
# warnings count as findings too, as they do in CI, whether or not the build has -Werror.
# The fuzz harnesses and the browser's sources (those that include emscripten.h) are in no
# release build: they are linted with the project's warnings, the browser's for emscripten's
# target with its headers and googletest's (when emscripten is installed: ./scripts/setup
# web). For that target clang-tidy 14 takes constexpr and constinit variables in headers for
# dynamically initialised ones, so that one check is left to the native run.
LINT_WARNINGS := -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Werror
LINT_FUZZ_FLAGS := -std=c++20 $(LINT_WARNINGS) -I$(CURDIR) -I$(CURDIR)/build/generated \
  -DLANDSCAPE_SOURCE_DIR=\"$(CURDIR)\"
LINT_WEB_SOURCES = $(shell grep -rl --include='*.cpp' --exclude-dir='build*' '\#include <emscripten.h>' .)
lint-web-flags = $$($(WEB_ENV) em++ --cflags | sed -E 's/-mllvm [^ ]+//g') -fexceptions \
  -std=c++20 $(LINT_WARNINGS) -I$(CURDIR) -isystem /usr/src/googletest/googletest/include
lint: build
	@{ run-clang-tidy -p build -quiet -j $(JOBS) -extra-arg=-Werror '^$(CURDIR)/(?!build)' && \
	   clang-tidy -quiet $(wildcard tests/fuzz/*_fuzz.cpp) -- $(LINT_FUZZ_FLAGS) && \
	   if command -v em++ >/dev/null; then \
	     clang-tidy -quiet -checks=-bugprone-dynamic-static-initializers $(LINT_WEB_SOURCES) -- \
	       $(lint-web-flags); \
	   else echo "lint: $(LINT_WEB_SOURCES) left out: emscripten is not installed" >&2; fi; \
	 } >build/lint.log 2>&1 || \
	  { grep -E -A3 '(warning|error):' build/lint.log; \
	    echo "lint: clang-tidy found the problems above (full log: build/lint.log)"; exit 1; }
	@grep -h '^lint: ' build/lint.log || true
	@echo "lint: clean"

# The browser page in build-web/ (emscripten); `make serve` serves it on 127.0.0.1.
# Debian's emscripten needs Debian's JavaScript modules (acorn) on a newer node's path.
WEB_ENV := NODE_PATH=/usr/share/nodejs
PORT ?= 8000

web: setup-web web-build

web-build:
	$(WEB_ENV) emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CROSSCOMPILING_EMULATOR=$$(command -v node);--no-experimental-fetch" $(CMAKE_FLAGS)
	$(WEB_ENV) cmake --build build-web -j $(JOBS)

serve: web
	node web/serve.mjs build-web $(PORT)

setup-web:
	./scripts/setup web

clean:
	rm -rf build build-debug build-asan build-fuzz build-web
