#!/usr/bin/env bash
# Builds the outside project in tests/consumer against an install prefix
# (find_package) and against the source tree (add_subdirectory), runs each,
# and checks that the subproject build made none of our tests or checks.
# Usage: tests/consumer/run.sh [WORK_DIR]   (CMAKE_FLAGS: extra configure flags)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$source_dir/build-consumer}
rm -rf "$work"
mkdir -p "$work"
expected='Send { target: "t", from: None, reply_to: Some("me"), deferred: false }'

expected_json='{"command":["send"],"arguments":{"target":"t","from":null,"reply_to":"me","deferred":false}}'

check() {
  local got
  got=$("$1/consumer" send t --reply-to me)
  if [ "$got" != "$expected" ]; then
    echo "consumer: $2: printed '$got', expected '$expected'" >&2
    exit 1
  fi
  got=$("$1/consumer_json" send t --reply-to me)
  if [ "$got" != "$expected_json" ]; then
    echo "consumer: $2: kiv::cli_json printed '$got', expected '$expected_json'" >&2
    exit 1
  fi
  echo "consumer: $2: ok"
}

# 1. An install prefix, found with find_package.
cmake -S "$source_dir" -B "$work/kiv" -G Ninja -DCMAKE_BUILD_TYPE=Release ${CMAKE_FLAGS:-} \
  -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_PROGRAM=OFF >/dev/null
cmake --build "$work/kiv" -j "${JOBS:-2}"
cmake --install "$work/kiv" --prefix "$work/prefix" >/dev/null
if grep -rq nlohmann "$work/prefix/lib"*/cmake/kiv_cli; then
  echo "consumer: the installed package names nlohmann/json, which kiv::cli_json keeps inside" >&2
  exit 1
fi
cmake -S "$source_dir/tests/consumer" -B "$work/package" -G Ninja ${CMAKE_FLAGS:-} \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/package" -j "${JOBS:-2}"
check "$work/package" "find_package"

# 2. The source tree, taken in with add_subdirectory: only the library is built.
cmake -S "$source_dir/tests/consumer" -B "$work/source" -G Ninja ${CMAKE_FLAGS:-} \
  -DKIV_SOURCE_DIR="$source_dir" >/dev/null
cmake --build "$work/source" -j "${JOBS:-2}"
check "$work/source" "add_subdirectory"
for target in cli_parse kiv_tests kiv gtest; do
  if cmake --build "$work/source" --target help | grep -q "^$target:"; then
    echo "consumer: add_subdirectory defined our target '$target'" >&2
    exit 1
  fi
done
if grep -q '^CMAKE_BUILD_TYPE:.*=.\+' "$work/source/CMakeCache.txt"; then
  echo "consumer: add_subdirectory set CMAKE_BUILD_TYPE in the parent's cache" >&2
  exit 1
fi
echo "consumer: add_subdirectory built only the library"
