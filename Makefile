# Thin wrapper over CMake presets (each has a configure, a build and a test
# preset of one name): `make run` builds and runs the parse checks, `make test`
# builds and runs every test. Warnings are errors in every preset.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
CTEST = ctest --output-on-failure -j $(JOBS) --test-dir
# Configures, builds and tests with the presets of one name.
PRESET = cmake --preset $(1) $(CMAKE_FLAGS) && cmake --build --preset $(1) -j $(JOBS) && ctest --preset $(1) -j $(JOBS)

.PHONY: all help build run test snapshots docs test-release test-libcxx test-consumer test-windows test-asan test-tsan \
        bench mutation lint clean abi abi-baseline compat compat-baseline

all: build  ## the same as build

# Each target with its line: the text after "##" on the target's own line.
help:  ## lists these targets
	@sed -n 's/^\([a-z-]*\):[^#]*## \(.*\)/\1\t\2/p' $(firstword $(MAKEFILE_LIST)) | \
	  awk -F '\t' '{ printf "  make %-14s %s\n", $$1, $$2 }'

$(BUILD)/build.ninja:
	cmake --preset dev -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja  ## configures (preset dev, in build/) and builds everything
	cmake --build $(BUILD) -j $(JOBS)

# Each first installs the Debian packages it needs and the machine lacks
# (tools/setup.sh; KIV_SETUP=0 skips that): only what cli_parse needs for run.
run:  ## sets the machine up, then builds and runs cli_parse, the parse checks
	tools/setup.sh run
	$(MAKE) --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target cli_parse
	$(BUILD)/checks/cli_parse/cli_parse

test:  ## sets the machine up, then builds everything and runs every test
	tools/setup.sh test
	$(MAKE) --no-print-directory build
	$(CTEST) $(BUILD)

# Rewrites the committed snapshots (tests/snapshots) from what the code shows now.
snapshots: build  ## rewrites tests/snapshots from what the code shows now
	KIV_UPDATE_SNAPSHOTS=1 $(BUILD)/tests/kiv_tests --gtest_filter='Snapshot.*' --gtest_brief=1
	KIV_UPDATE_SNAPSHOTS=1 tests/man/man_test.sh $(BUILD)/kiv-docs

# Regenerates the committed command reference, docs/commands.md, and the
# description for agents and scripts, docs/commands.json.
docs: $(BUILD)/build.ninja  ## regenerates docs/commands.md and docs/commands.json
	cmake --build $(BUILD) -j $(JOBS) --target kiv_docs kiv
	$(BUILD)/kiv-docs markdown docs/commands.md
	KIV_DESCRIBE=json $(BUILD)/kiv > docs/commands.json

# GCC at -O3 (Release), and Clang on libc++ (Release), every test.
test-release:  ## GCC, Release (-O3), every test (preset release)
	$(call PRESET,release)

test-libcxx:  ## Clang on libc++, Release, every test (preset clang-libcxx)
	$(call PRESET,clang-libcxx)

# The packages, static and shared (and the Windows DLLs), installed and used by
# outside projects, and a project taking in the source tree; the engine's
# package installed alone, with nothing of kiv, and used on its own.
test-consumer:  ## the packages installed and used by outside projects, the engine's alone too
	JOBS=$(JOBS) tests/consumer/run.sh

# The engine's ABI (libkiv_cmdline.so, libkiv_cmdline_json.so) against the committed baselines in abi/:
# a change that breaks it fails unless KIV_CMDLINE_ABI_VERSION was raised.
abi:  ## the engine's ABI against its baseline (abidiff; abi/)
	JOBS=$(JOBS) tools/abi.sh check

abi-baseline:  ## writes the engine's ABI baselines anew (abi/*.abi)
	JOBS=$(JOBS) tools/abi.sh baseline

# The grammar against the latest release's baseline (compat/<version>/: its
# description and a corpus of command lines with what each parsed to):
# status 1 on a breaking change unless the major version was raised since.
COMPAT_BASELINE = $(shell ls -d compat/*/ | sort -V | tail -n 1)
compat: $(BUILD)/build.ninja  ## the grammar against the latest release's baseline (compat/)
	cmake --build $(BUILD) -j $(JOBS) --target kiv_compat
	$(BUILD)/kiv-compat check $(COMPAT_BASELINE)

compat-baseline: $(BUILD)/build.ninja  ## writes the baseline of this release (compat/<version>/), when one is cut
	cmake --build $(BUILD) -j $(JOBS) --target kiv_compat kiv
	mkdir -p compat/$$($(BUILD)/kiv --version | cut -d' ' -f2)
	$(BUILD)/kiv-compat baseline compat/$$($(BUILD)/kiv --version | cut -d' ' -f2)

# Every test under AddressSanitizer with UndefinedBehaviorSanitizer; the
# thread stress tests under ThreadSanitizer.
test-asan:  ## every test under AddressSanitizer and UndefinedBehaviorSanitizer
	$(call PRESET,asan)

test-tsan:  ## the thread stress tests under ThreadSanitizer
	$(call PRESET,tsan)

# Windows x86-64: cross-built with MinGW-w64, run under Wine in a prefix of
# its own (the preset's), kept by one wineserver for the whole run (a
# wineserver left over from an earlier run of that prefix is stopped first).
WIN_BUILD = build-windows
WINE_ENV = WINEPREFIX=$(abspath $(WIN_BUILD))/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
test-windows:  ## cross-builds for Windows x86-64 (MinGW-w64), tests under Wine
	cmake --preset windows $(CMAKE_FLAGS)
	cmake --build --preset windows -j $(JOBS)
	mkdir -p $(WIN_BUILD)/wine
	-$(WINE_ENV) wineserver --kill 2>/dev/null; $(WINE_ENV) wineserver --wait 2>/dev/null; true
	$(WINE_ENV) wineserver --persistent=60
	-$(WINE_ENV) wineboot --init
	ctest --preset windows -j $(JOBS); \
	  status=$$?; $(WINE_ENV) wineserver --kill; exit $$status

# Medians of repeated runs (run on a quiet machine) of what ships, the release
# build (preset release, in build-release/): the parse benchmark, then the
# start-up of the kiv program against an empty static C program and a minimal
# static C++ program (time, page faults, static initializers), then the
# stripped size of each program against bench/sizes.txt (bench/size.sh).
bench:  ## Google Benchmark medians, then kiv's start-up: time and page faults (Release build)
	cmake --preset release $(CMAKE_FLAGS) > /dev/null
	cmake --build --preset release -j $(JOBS) --target kiv_bench kiv \
	  size_minimal_1 size_minimal_2 size_minimal_3 size_minimal_4 notes_example bk_example bk_parse tq_example
	build-release/bench/kiv_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
	  --benchmark_filter='$(or $(FILTER),.)'
	bench/startup.sh build-release/kiv
	bench/size.sh build-release

# Mutation testing (slow, not part of CI): one-line mutants of src/ and include/,
# each built in a copy of the tree (build-mutation/) and run against the tests.
# SEED and COUNT choose the sample; it runs on idle CPU only (nice).
SEED ?= 1
COUNT ?= 100
SCOPE ?=
mutation:  ## seeded one-line mutants against the tests (SEED=1 COUNT=100 SCOPE=src/cmdline/json; slow)
	nice -n 19 python3 tools/mutation.py --seed $(SEED) --count $(COUNT) -j $(JOBS) $(foreach s,$(SCOPE),--scope $(s))

# clang-format and clang-tidy over our sources; clang-tidy 16 where the machine
# has it (.ci/run installs it). The compile database is GCC's, so clang is
# told to pass over GCC's own warning options. Windows-only files are left out.
# It is configured apart ($(BUILD)/lint, never built) with a command per test
# file, which the unity build of the tests does not have.
TIDY ?= $(shell command -v clang-tidy-16 || command -v clang-tidy)
SOURCES = $(shell git ls-files '*.cpp' '*.hpp' | grep -v unicode_tables.cpp)
LINT_DB = $(BUILD)/lint
lint:  ## clang-format and clang-tidy over our sources
	clang-format --dry-run --Werror $(SOURCES)
	cmake --preset dev -B $(LINT_DB) -DKIV_UNITY_TESTS=OFF $(CMAKE_FLAGS) > /dev/null
	git ls-files '*.cpp' | grep -v -e unicode_tables.cpp -e '^tests/consumer/' -e '^tests/console_code_page' -e '^tests/grammar_rules/' | \
	  xargs -P $(JOBS) -n 4 $(TIDY) -p $(LINT_DB) --quiet --extra-arg=-Wno-unknown-warning-option

clean:  ## removes build/ and every build-*/
	rm -rf build build-*
