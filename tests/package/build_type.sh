#!/usr/bin/env bash
# The build type of a top-level build that names none is Release, with its
# optimisation in the compile commands; one named in the environment stands;
# a multi-configuration generator is given none. Configures the project in
# scratch folders (the library alone) and reads what CMake wrote.
# Usage: tests/package/build_type.sh CXX_COMPILER
set -euo pipefail
compiler=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# case NAME GENERATOR ENVIRONMENT EXPECTED_BUILD_TYPE WANTED_FLAGS UNWANTED_FLAG
case_() {
  local name=$1 generator=$2 environment=$3 expected=$4 wanted=$5 unwanted=$6 dir=$work/$1 got command flag
  if ! env -u CMAKE_BUILD_TYPE $environment cmake -S "$source_dir" -B "$dir" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_PROGRAM=OFF -DKIV_INSTALL=OFF >"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    echo "build_type: $name: the configure failed" >&2
    failed=1
    return
  fi
  got=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt")
  if [ "$got" != "$expected" ]; then
    echo "build_type: $name: CMAKE_BUILD_TYPE is '$got', expected '$expected'" >&2
    failed=1
  fi
  [ -n "$wanted$unwanted" ] || return 0
  command=$(grep -m1 '"command": .*src/cli/parse\.cpp' "$dir/compile_commands.json")
  for flag in $wanted; do
    if [[ " $command " != *" $flag "* ]]; then
      echo "build_type: $name: no $flag in $command" >&2
      failed=1
    fi
  done
  if [ -n "$unwanted" ] && [[ " $command " == *" $unwanted "* ]]; then
    echo "build_type: $name: $unwanted in $command" >&2
    failed=1
  fi
}

case_ none Ninja "" Release "-O3 -DNDEBUG" ""
case_ environment Ninja "CMAKE_BUILD_TYPE=Debug" Debug "-g" "-O3"
case_ multi-config "Ninja Multi-Config" "" "" "" ""
exit $failed
