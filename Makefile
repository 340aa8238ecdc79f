# Thin wrapper over CMake: `make run` builds and runs the parse checks,
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all build run test test-windows test-asan test-tsan bench lint clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/checks/cli_parse/cli_parse

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Every test under AddressSanitizer with UndefinedBehaviorSanitizer; the
# thread stress tests under ThreadSanitizer.
test-asan:
	cmake --preset asan
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test-tsan:
	cmake --preset tsan
	cmake --build build-tsan -j $(JOBS) --target thread_tests
	ctest --test-dir build-tsan --output-on-failure -R '^threads$$'

# Windows x86-64: cross-built with MinGW-w64, run under Wine in one prefix
# that is made once and kept by a single wineserver for the whole run.
WIN_BUILD ?= build-windows
WINE_ENV = WINEPREFIX=$(abspath $(WIN_BUILD))/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
test-windows:
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(CMAKE_FLAGS)
	cmake --build $(WIN_BUILD) -j $(JOBS)
	mkdir -p $(WIN_BUILD)/wine
	$(WINE_ENV) wineserver --persistent=60
	-$(WINE_ENV) wineboot --init
	$(WINE_ENV) ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS); \
	  status=$$?; $(WINE_ENV) wineserver --kill; exit $$status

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
