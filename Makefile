# Thin wrapper over CMake: `make run` builds and runs the parse checks,
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all build run test bench clean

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

clean:
	rm -rf $(BUILD)
