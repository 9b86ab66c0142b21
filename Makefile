# SPDX-License-Identifier: MIT
# Quick start:  make demo   (build the two programs, run Gridlet on the example)
#               make test   (install what the tests need, build, run every test)
BUILD     ?= build
JOBS      ?= $(shell nproc)
# The end-to-end tests mostly wait out the programs' pauses: run many at once
# so the suite takes about one run's pauses.
TEST_JOBS ?= $(shell n=$$(nproc); [ $$n -lt 24 ] && n=24; echo $$n)
# Empty: the build folder keeps the generator it was made with; a new one
# gets Ninja where it is installed, else CMake's own default.
GENERATOR ?=
# ON or OFF; empty leaves the build folder's setting as it is.
WERROR    ?=
CMAKE_ARGS ?=

new_generator = $(or $(GENERATOR),$(if $(shell command -v ninja),Ninja))
# -G only for a folder not configured yet: CMake refuses another generator
# in a folder made with one.
generator_flag = $(if $(wildcard $(1)/CMakeCache.txt),,$(if $(new_generator),-G "$(new_generator)"))
werror_flag = $(if $(WERROR),-DWERROR=$(WERROR))
# A new folder gets the programs alone (BUILD_TESTING is on by default, as
# CTest has it); `make test` turns the tests on.
new_folder_flags = $(if $(wildcard $(1)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
configure = cmake -S . -B $(1) $(call generator_flag,$(1)) $(call new_folder_flags,$(1)) $(werror_flag) $(CMAKE_ARGS)

.PHONY: all build demo cardlet test test-packages bench package package-windows package-linux-static dist dos test-dos package-dos web serve-web test-web install clean

all: build

# The two programs; the tests, benchmarks and fuzzing stay as the build
# folder has them (off in a new one).
build:
	$(call configure,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target gridlet cardlet

# Gridlet on a copy of the example in a scratch folder, then its result
# table shown in UTF-8.
demo: build
	@scratch=$$(mktemp -d) && cp examples/function.dat "$$scratch"/ && \
	  (cd "$$scratch" && "$(CURDIR)/$(BUILD)/gridlet/gridlet"); status=$$?; \
	  echo; echo "function.txt:"; iconv -f CP866 -t UTF-8 "$$scratch/function.txt" | tr -d '\r'; \
	  rm -rf "$$scratch"; exit $$status

cardlet: build
	$(BUILD)/cardlet/cardlet

# The Debian packages the tests need (lintian for the package's own check):
# installed when run as root, else the one command to run is printed.
test-packages:
	tools/test_packages.sh lintian

test: test-packages
	$(call configure,$(BUILD)) -DBUILD_TESTING=ON -DBUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) -j $(TEST_JOBS) --output-on-failure

# Speed goals, in an optimised build of their own, the runtime linked in
# as published; start-up also with the runtime shared, as distributions
# build.
bench:
	$(call configure,build-bench) -DCMAKE_BUILD_TYPE=Release -DSTATIC_RUNTIME=ON \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DBUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	$(call configure,build-bench-shared) -DCMAKE_BUILD_TYPE=Release -DSTATIC_RUNTIME=OFF \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DBUILD_TESTING=OFF
	cmake --build build-bench-shared -j $(JOBS) --target gridlet cardlet
	build-bench/bench/numbers_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	bench/cardlet_bytes.sh build-bench/cardlet/cardlet
	bench/startup.sh build-bench build-bench-shared
	bench/runs.sh build-bench

# The Debian package, from the Release build, the C++ runtime linked in:
# build-release/*.deb
package:
	$(call configure,build-release) -DCMAKE_BUILD_TYPE=Release -DSTATIC_RUNTIME=ON
	cmake --build build-release -j $(JOBS) --target package

# The Windows zip, cross-built with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix, and zip): build-windows-release/*.zip
package-windows:
	cmake -S . -B build-windows-release $(call generator_flag,build-windows-release) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DSTATIC_RUNTIME=ON
	cmake --build build-windows-release -j $(JOBS) --target package-windows

# The DOS programs (.COM), built with clang for 16-bit code and the
# project's own runtime: build-dos/cardlet/cardlet.com and the rest.
dos:
	tools/test_packages.sh clang g++-i686-linux-gnu
	cmake -S . -B build-dos $(call generator_flag,build-dos) $(werror_flag) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/dos-i386.cmake -DCMAKE_BUILD_TYPE=MinSizeRel
	cmake --build build-dos -j $(JOBS)

# The DOS zip: build-dos/*.zip
package-dos: dos
	cmake --build build-dos --target package-dos

# The DOS programs in DOSBox and in DOSBox-X (npm's emulators package, run
# by node) with no display, against the golden pictures and the Linux
# build.
test-dos: dos
	tools/test_packages.sh dosbox nodejs
	modules=$$(tools/dosbox_x_install.sh) && \
	  $(call configure,$(BUILD)) -DBUILD_TESTING=ON -DDOS_BUILD_DIR=$(CURDIR)/build-dos \
	  -DDOSBOX_X_MODULES="$$modules"
	cmake --build $(BUILD) -j $(JOBS) --target dos_screen gridlet cardlet
	ctest --test-dir $(BUILD) -L dos -j $(TEST_JOBS) --output-on-failure

# Both programs in a web browser, as a static site in build-web/site/:
# index.html runs them compiled to WebAssembly (Debian's emscripten) in a
# terminal of the page, dos.html the DOS build in an emulated PC. What the
# pages take from npm is pinned in web/package-lock.json.
web: dos
	tools/test_packages.sh emscripten ncurses-base
	cmake -S . -B build-web $(call generator_flag,build-web) $(werror_flag) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/wasm32-emscripten.cmake -DCMAKE_BUILD_TYPE=MinSizeRel \
	  "-DDOS_BUILD_DIR=$(CURDIR)/build-dos"
	cmake --build build-web -j $(JOBS) --target site

# The site at http://127.0.0.1:$(PORT)/ until Ctrl-C.
PORT ?= 8000
serve-web:
	@[ -f build-web/site/index.html ] || { echo "no site yet: make web" >&2; exit 1; }
	node web/serve.mjs build-web/site $(PORT)

# The site in Debian's Chromium, headless, against the golden pictures and
# the Linux build; the pages' screenshots are left in build-web/.
test-web: web build
	tools/test_packages.sh chromium
	tests/web/run.sh build-web/site $(BUILD) build-web

# The source release, from the commit checked out:
# $(BUILD)/gridlet-cardlet-VERSION.tar.gz and .sha256
dist:
	$(call configure,$(BUILD))
	cmake --build $(BUILD) --target dist

# The static Linux tarballs for x86_64 and aarch64, cross-built against
# musl with zig (installed on demand by tools/zig_install.sh):
# build-linux-<cpu>-static/*.tar.gz
static_linux = cmake -S . -B build-linux-$(1)-static $(call generator_flag,build-linux-$(1)-static) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(1)-linux-musl.cmake -DCMAKE_BUILD_TYPE=Release -DSTATIC_RUNTIME=ON && \
	  cmake --build build-linux-$(1)-static -j $(JOBS) --target package-linux-static
package-linux-static:
	GRIDLET_ZIG=$$(tools/zig_install.sh) && export GRIDLET_ZIG && \
	  $(call static_linux,x86_64) && $(call static_linux,aarch64)

install: build
	cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build build-release build-bench build-bench-shared build-sanitize build-fuzz build-windows-release build-dos build-web
	rm -rf build-linux-x86_64-static build-linux-aarch64-static
