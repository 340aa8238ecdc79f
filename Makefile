# Thin wrapper over CMake: `make run` builds and runs the parse checks,
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all build run test bench lint clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/checks/cli_parse/cli_parse

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Medians of repeated runs; run on a quiet machine.
bench: build
	$(BUILD)/bench/kiv_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
	  --benchmark_filter='$(or $(FILTER),.)'

# clang-format and clang-tidy over our sources (clang-tidy 16 understands
# std::source_location from GCC 12's library; 14 does not).
TIDY ?= $(shell command -v clang-tidy-16 || command -v clang-tidy)
SOURCES = $(shell git ls-files '*.cpp' '*.hpp' | grep -v unicode_tables.cpp)
lint: $(BUILD)/build.ninja
	clang-format --dry-run --Werror $(SOURCES)
	git ls-files '*.cpp' | grep -v unicode_tables.cpp | xargs -P $(JOBS) -n 4 $(TIDY) -p $(BUILD) --quiet

clean:
	rm -rf $(BUILD)
