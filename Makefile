# SPDX-License-Identifier: MIT
# Quick start:  make demo   (build the two programs, run Gridlet on the example)
#               make test   (install what the tests need, build, run every test)
BUILD     ?= build
# Jobs at once, as tools/jobs.sh counts them: a build's (one a CPU, at
# most 8), the tests' (one a CPU, at least 24: the end-to-end tests mostly
# wait out the programs' pauses, so the suite takes about one run's).
JOBS      ?= $(shell tools/jobs.sh)
TEST_JOBS ?= $(shell tools/jobs.sh tests)
# Empty: the build folder keeps the generator it was made with; a new one
# gets CMAKE_GENERATOR from the environment where it is set, else Ninja
# where it is installed, else CMake's own default. (CMake reads
# CMAKE_GENERATOR for a new folder alone.)
GENERATOR ?=
# ON or OFF; empty leaves the build folder's setting as it is.
WERROR    ?=
CMAKE_ARGS ?=

new_generator := $(or $(GENERATOR),$(CMAKE_GENERATOR),$(if $(shell command -v ninja),Ninja))
ifneq ($(new_generator),)
export CMAKE_GENERATOR := $(new_generator)
endif
werror_flag = $(if $(WERROR),-DWERROR=$(WERROR))
# Each configuration is a preset of CMakePresets.json: $(call preset,NAME)
# configures its folder, $(call preset,NAME,FOLDER) another one, with the
# flags given on the command line. The cross builds take WERROR alone: the
# compiler CMAKE_ARGS may name is not theirs.
preset = cmake --preset $(1) $(if $(2),-B $(2)) $(werror_flag)
host_preset = $(call preset,$(1),$(2)) $(CMAKE_ARGS)
build_preset = cmake --build --preset $(1) -j $(JOBS)
# The programs' folder: a new one from the default preset with the tests
# and benchmarks off, so that it needs nothing but a compiler, CMake and a
# build tool; one made already as it is (the tests, benchmarks and fuzzing
# as it has them).
configure_build = $(if $(wildcard $(BUILD)/CMakeCache.txt),cmake -S . -B $(BUILD) $(werror_flag) $(CMAKE_ARGS),$(call preset,default,$(BUILD)) -DBUILD_TESTING=OFF -DBUILD_BENCH=OFF $(CMAKE_ARGS))

.PHONY: all build demo cardlet test test-packages bench package package-windows package-linux-static dist dos test-dos package-dos web serve-web test-web install clean

all: build

# The two programs; the tests, benchmarks and fuzzing stay as the build
# folder has them (off in a new one).
build:
	$(configure_build)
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
	$(call host_preset,default,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)
	ctest --preset default --test-dir $(BUILD) -j $(TEST_JOBS)

# Speed goals, in an optimised build of their own, the runtime linked in
# as published; start-up also with the runtime shared, as distributions
# build.
bench:
	$(call host_preset,bench)
	$(call build_preset,bench)
	$(call host_preset,bench-shared)
	$(call build_preset,bench-shared)
	build-bench/bench/numbers_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	bench/cardlet_bytes.sh build-bench/cardlet/cardlet
	build-bench/bench/least_bytes
	bench/startup.sh build-bench build-bench-shared
	bench/runs.sh build-bench

# The Debian package, from the Release build, the C++ runtime linked in:
# build-release/*.deb
package:
	$(call host_preset,release)
	$(call build_preset,release) --target package

# The Windows zip, cross-built with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix, and zip): build-windows-release/*.zip
package-windows:
	$(call preset,windows-release)
	$(call build_preset,windows-release)

# The DOS programs (.COM), built with clang for 16-bit code and the
# project's own runtime: build-dos/cardlet/cardlet.com and the rest.
dos:
	tools/test_packages.sh clang g++-i686-linux-gnu
	$(call preset,dos)
	$(call build_preset,dos)

# The DOS zip: build-dos/*.zip
package-dos: dos
	$(call build_preset,dos) --target package-dos

# The DOS programs in DOSBox and in DOSBox-X (npm's emulators package, run
# by node) with no display, against the golden pictures and the Linux
# build.
test-dos: dos
	tools/test_packages.sh dosbox node:nodejs npm:npm
	modules=$$(tools/dosbox_x_install.sh) && \
	  $(call host_preset,default,$(BUILD)) -DDOS_BUILD_DIR="$(CURDIR)/build-dos" -DDOSBOX_X_MODULES="$$modules"
	cmake --build $(BUILD) -j $(JOBS) --target dos_screen gridlet cardlet
	ctest --preset default --test-dir $(BUILD) -L dos -j $(TEST_JOBS)

# Both programs in a web browser, as a static site in build-web/site/:
# index.html runs them compiled to WebAssembly (Debian's emscripten) in a
# terminal of the page, dos.html the DOS build in an emulated PC. What the
# pages take from npm is pinned in web/package-lock.json.
web: dos
	tools/test_packages.sh --no-install-recommends emscripten ncurses-base npm:npm
	$(call preset,web)
	$(call build_preset,web)

# The site at http://127.0.0.1:$(PORT)/ until Ctrl-C.
PORT ?= 8000
serve-web:
	@[ -f build-web/site/index.html ] || { echo "no site yet: make web" >&2; exit 1; }
	node web/serve.mjs build-web/site $(PORT)

# The site in Debian's Chromium, headless, against the golden pictures and
# the Linux build; the pages' screenshots are left in build-web/ (DejaVu
# draws their Cyrillic).
test-web: web build
	tools/test_packages.sh --no-install-recommends chromium fonts-dejavu-core
	tests/web/run.sh build-web/site $(BUILD) build-web

# The source release, from the commit checked out:
# $(BUILD)/gridlet-cardlet-VERSION.tar.gz and .sha256
dist:
	$(configure_build)
	cmake --build $(BUILD) --target dist

# The static Linux tarballs for x86_64 and aarch64, cross-built against
# musl with zig (installed on demand by tools/zig_install.sh):
# build-linux-<cpu>-static/*.tar.gz
static_linux = $(call preset,linux-$(1)-static) && $(call build_preset,linux-$(1)-static)
package-linux-static:
	GRIDLET_ZIG=$$(tools/zig_install.sh) && export GRIDLET_ZIG && \
	  $(call static_linux,x86_64) && $(call static_linux,aarch64)

install: build
	cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix $(PREFIX))

# Every folder the targets here and the CI scripts (.ci/) make.
clean:
	rm -rf build build-release build-bench build-bench-shared build-sanitize build-fuzz build-native
	rm -rf build-windows-release build-dos build-web build-linux-x86_64-static build-linux-aarch64-static
	rm -rf build-cross build-portable build-windows
