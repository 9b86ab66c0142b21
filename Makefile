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
configure = cmake -S . -B $(1) $(call generator_flag,$(1)) $(werror_flag) $(CMAKE_ARGS)

.PHONY: all build demo cardlet test test-packages bench package package-windows install clean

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

# Speed goals, in an optimised build of their own.
bench:
	$(call configure,build-bench) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DBUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	build-bench/bench/numbers_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	bench/cardlet_bytes.sh build-bench/cardlet/cardlet
	bench/startup.sh build-bench
	bench/runs.sh build-bench

# The Debian package, from the Release build: build-release/*.deb
package:
	$(call configure,build-release) -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j $(JOBS) --target package

# The Windows zip, cross-built with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix): build-windows-release/*.zip
package-windows:
	cmake -S . -B build-windows-release $(call generator_flag,build-windows-release) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build build-windows-release -j $(JOBS) --target package-windows

install: build
	cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build build-release build-bench build-sanitize build-fuzz build-windows-release
