#!/usr/bin/env bash
# The engine's ABI, libkiv_cmdline.so, against the committed baseline
# (abi/libkiv_cmdline.abi, written by abidw of Debian's abigail-tools): built
# shared with debug information, only the engine, and compared with abidiff
# over the types of the public headers (include/kiv/cmdline).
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
baseline=abi/libkiv_cmdline.abi
case $mode in check | baseline) ;; *) echo "usage: tools/abi.sh check|baseline [BUILD_DIR]" >&2; exit 2 ;; esac
command -v abidw >/dev/null || { echo "abi: abidw is missing (Debian: abigail-tools)" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON \
  -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_PROGRAM=OFF -DKIV_JSON=OFF -DKIV_INSTALL=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target kiv_cmdline
library=$(find "$build" -maxdepth 1 -name 'libkiv_cmdline.so.*.*' | head -1)
current=$build/libkiv_cmdline.abi
abidw --no-corpus-path --drop-private-types --headers-dir include/kiv/cmdline --out-file "$current" "$library"

if [ "$mode" = baseline ]; then
  cp "$current" "$baseline"
  echo "abi: $baseline written from $(basename "$library")"
  exit 0
fi

soname() { sed -n "s/.*soname='\([^']*\)'.*/\1/p" "$1" | head -1; }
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
  exit 1
fi
if ((status & 12)); then
  echo "$report"
  if [ "$was" != "$now" ]; then
    echo "abi: the ABI changed, and its version was raised ($was -> $now): write the baseline anew (make abi-baseline)"
    exit 0
  fi
  echo "abi: the ABI changed incompatibly, and its version did not: raise KIV_CMDLINE_ABI_VERSION (now $now) or keep the ABI" >&2
  exit 1
fi
if ! report=$(abidiff "$baseline" "$current"); then
  echo "$report"
  echo "abi: compatible changes only, added functions or variables ($now)"
  exit 0
fi
echo "abi: $now as the baseline"
