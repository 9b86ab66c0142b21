# Quick start:  make demo   (build, then run Gridlet on the bundled example)
#               make test   (build, then run every test)
BUILD     ?= build
GENERATOR ?= Ninja
JOBS      ?= $(shell nproc)
# The end-to-end tests mostly wait out the programs' pauses: run many at once
# so the suite takes about one run's pauses.
TEST_JOBS ?= $(shell n=$$(nproc); [ $$n -lt 24 ] && n=24; echo $$n)
WERROR    ?= OFF
CMAKE_ARGS ?=

.PHONY: all build demo cardlet test bench sanitize fuzz install clean

all: build

$(BUILD)/build.ninja $(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DWERROR=$(WERROR) $(CMAKE_ARGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Gridlet on a copy of the example in a scratch folder, then its result
# table shown in UTF-8.
demo: build
	@scratch=$$(mktemp -d) && cp examples/function.dat "$$scratch"/ && \
	  (cd "$$scratch" && "$(CURDIR)/$(BUILD)/gridlet/gridlet"); status=$$?; \
	  echo; echo "function.txt:"; iconv -f CP866 -t UTF-8 "$$scratch/function.txt" | tr -d '\r'; \
	  rm -rf "$$scratch"; exit $$status

cardlet: build
	$(BUILD)/#4/cardlet

test: build
	ctest --test-dir $(BUILD) -j $(TEST_JOBS) --output-on-failure

# Speed goals, in an optimised build of their own.
bench:
	cmake -S . -B build-release -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DBUILD_TESTS=OFF
	cmake --build build-release -j $(JOBS)
	build-release/bench/numbers_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	bench/cardlet_bytes.sh build-release/#4/cardlet

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build build-release build-sanitize build-fuzz
