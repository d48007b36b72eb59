# Quick start: `make run` sets up, builds and starts landscape; `make test` sets up, builds
# and runs every test, the sanitizer build included.
JOBS ?= $(shell nproc)
# CI builds with warnings as errors.
CMAKE_FLAGS := $(if $(CI),-DLANDSCAPE_WERROR=ON,)

.PHONY: run test setup setup-run build install uninstall bench fuzz fuzz-build soak format lint \
        clean web web-build serve setup-web
# Where `make install` puts the programs and their files; DESTDIR is prepended as usual.
PREFIX ?= /usr/local
# How long `make fuzz` runs each fuzzer; `make test` runs each for 30 seconds.
FUZZ_SECONDS ?= 600

run: build
	./build/landscape

test: setup
	$(MAKE) --no-print-directory web-build
	cmake --preset release $(CMAKE_FLAGS)
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)
	cmake --preset asan $(CMAKE_FLAGS)
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	cmake --preset debug $(CMAKE_FLAGS)
	cmake --build --preset debug -j $(JOBS) --target landscape-render
	./tests/env/same_pictures.sh build-debug build build-asan
	$(MAKE) --no-print-directory fuzz-build
	./tests/fuzz/run 30

# Everything the tests need; setup-run only what building and running need.
setup:
	./scripts/setup test

setup-run:
	./scripts/setup run

build: setup-run
	cmake --preset release $(CMAKE_FLAGS)
	cmake --build --preset release -j $(JOBS)

# Installs the release build as it is (`make build` first); builds nothing, so that
# `sudo make install` leaves no root-owned files in build/.
install:
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what the last `make install` wrote (build/install_manifest.txt), under DESTDIR.
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake

bench: setup
	cmake --preset release $(CMAKE_FLAGS)
	cmake --build --preset release -j $(JOBS)
	for program in build/bench/*_bench; do "$$program"; done

fuzz: setup fuzz-build
	./tests/fuzz/run $(FUZZ_SECONDS)

fuzz-build:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# 10,000 pictures under the sanitizers, peak memory compared after picture 100; then the
# terminal host killed at random moments in 50 runs.
soak: setup
	cmake --preset asan $(CMAKE_FLAGS)
	cmake --build --preset asan -j $(JOBS) --target landscape_soak landscape
	./build-asan/tests/soak/landscape_soak 10000 100
	./tests/platform/terminal_interrupt_test.sh build-asan/landscape 50

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

lint: build
	clang-tidy -p build --quiet $$(git ls-files '*.cpp')

# The browser page in build-web/ (emscripten); `make serve` serves it on 127.0.0.1.
# Debian's emscripten needs Debian's JavaScript modules (acorn) on a newer node's path.
WEB_ENV := NODE_PATH=/usr/share/nodejs
PORT ?= 8000

web: setup-web web-build

web-build:
	$(WEB_ENV) emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CROSSCOMPILING_EMULATOR=$$(command -v node);--no-experimental-fetch"
	$(WEB_ENV) cmake --build build-web -j $(JOBS)

serve: web
	node web/serve.mjs build-web $(PORT)

setup-web:
	./scripts/setup web

clean:
	rm -rf build build-debug build-asan build-fuzz build-web
