#!/usr/bin/env bash
# Builds and tests every supported toolchain with every build type, warnings
# as errors: GCC, Clang on libstdc++ and Clang on libc++, each in Debug,
# Release, RelWithDebInfo and MinSizeRel. Long (twelve builds); CI runs a
# subset as its legs. Usage: tools/build_matrix.sh [FILTER]  (a regex on the
# build's name, e.g. 'clang-libcxx')
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-.}
jobs=${JOBS:-2}
failed=()
for toolchain in gcc clang clang-libcxx; do
  case $toolchain in
    gcc) flags=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
    clang) flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    clang-libcxx) flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++) ;;
  esac
  for type in Debug Release RelWithDebInfo MinSizeRel; do
    name=$toolchain-$type
    [[ $name =~ $filter ]] || continue
    dir=build-matrix/$name
    echo "== $name"
    if cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type -DKIV_WERROR=ON "${flags[@]}" >/dev/null &&
       cmake --build "$dir" -j "$jobs" >"$dir.log" 2>&1 &&
       ctest --test-dir "$dir" -j "$jobs" --output-on-failure >>"$dir.log" 2>&1; then
      echo "   ok"
    else
      echo "   FAILED (see $dir.log)"
      failed+=("$name")
    fi
  done
done
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
