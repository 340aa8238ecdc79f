#!/usr/bin/env bash
# Fuzzes for SECONDS (default 60) with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, starting from the committed seed corpus: the
# parser (TARGET parse, the default), completion (complete), from_json
# (json) or the MCP server's message loop (mcp). New inputs go to build-fuzz/corpus-TARGET; a crashing input to
# build-fuzz/artifacts/. Needs clang and Debian's libclang-rt-14-dev.
# Usage: tools/fuzz.sh [SECONDS] [parse|complete|json|mcp]
set -euo pipefail
seconds=${1:-60}
target=${2:-parse}
cd "$(dirname "$0")/.."
case "$target" in
  parse | complete) seeds=tests/fuzz/corpus ;;
  json | mcp) seeds=tests/fuzz/${target}_corpus ;;
  *) echo "fuzz: no fuzz target '$target' (parse, complete, json or mcp)" >&2; exit 2 ;;
esac

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DKIV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags"
cmake --build build-fuzz -j 2 --target "${target}_fuzzer"

mkdir -p "build-fuzz/corpus-$target" build-fuzz/artifacts
build-fuzz/tests/fuzz/"${target}_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 \
  "build-fuzz/corpus-$target" "$seeds"
