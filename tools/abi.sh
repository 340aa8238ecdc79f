#!/usr/bin/env bash
# The engine's ABI, libkiv_cmdline.so and libkiv_cmdline_json.so, against the
# committed baselines (abi/<library>.abi, written by abidw of Debian's
# abigail-tools): built shared with debug information, only the engine, and
# compared with abidiff over the types of the public headers (include/kiv/cmdline).
#   check:    fails (status 1) on a change that breaks the ABI unless the ABI
#             version (KIV_CMDLINE_ABI_VERSION, the soname) was raised since
#             the baseline; lists a compatible change (a new function) and passes
#   baseline: writes the baseline anew (when the ABI version is raised, or a
#             compatible change is to be taken in)
# Usage: tools/abi.sh check|baseline [BUILD_DIR]   (default build-abi)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
build=${2:-build-abi}
case $mode in check | baseline) ;; *) echo "usage: tools/abi.sh check|baseline [BUILD_DIR]" >&2; exit 2 ;; esac
command -v abidw >/dev/null || { echo "abi: abidw is missing (Debian: abigail-tools)" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON \
  -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_PROGRAM=OFF -DKIV_JSON=ON -DKIV_INSTALL=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target kiv_cmdline kiv_cmdline_json

soname() { sed -n "s/.*soname='\([^']*\)'.*/\1/p" "$1" | head -1; }

# check_library NAME: 0 when NAME's ABI is compatible with its baseline.
check_library() {
  local name=$1 baseline=abi/$1.abi library current was now status report
  # The one just built, where the development link points: a build folder
  # kept over a raise of the version also holds the library of the one before.
  library=$(readlink -f "$build/$name.so")
  current=$build/$name.abi
  abidw --no-corpus-path --drop-private-types --headers-dir include/kiv/cmdline --out-file "$current" "$library"
  if [ "$mode" = baseline ]; then
    cp "$current" "$baseline"
    echo "abi: $baseline written from $(basename "$library")"
    return 0
  fi
  [ -f "$baseline" ] || { echo "abi: no baseline $baseline (make abi-baseline)" >&2; return 1; }
  was=$(soname "$baseline")
  now=$(soname "$current")
  # abidiff's status is a set of bits: 1 and 2 an error, 4 a change, 8 a change
  # it knows to be incompatible (a removed symbol). Any change but an added
  # function or variable breaks users built against the baseline (a member, a
  # size, a parameter), so it is compared without the added ones first.
  status=0
  report=$(abidiff --no-added-syms "$baseline" "$current") || status=$?
  if ((status & 3)); then
    echo "$report" >&2
    echo "abi: abidiff could not compare $baseline with $library (status $status)" >&2
    return 1
  fi
  if ((status & 12)); then
    echo "$report"
    if [ "$was" != "$now" ]; then
      echo "abi: $name changed, and its version was raised ($was -> $now): write the baseline anew (make abi-baseline)"
      return 0
    fi
    echo "abi: $name changed incompatibly, and its version did not: raise KIV_CMDLINE_ABI_VERSION (now $now) or keep the ABI" >&2
    return 1
  fi
  if ! report=$(abidiff "$baseline" "$current"); then
    echo "$report"
    echo "abi: $name: compatible changes only, added functions or variables ($now)"
    return 0
  fi
  echo "abi: $name: $now as the baseline"
}

failed=0
for name in libkiv_cmdline libkiv_cmdline_json; do
  check_library "$name" || failed=1
done
exit $failed
