#!/usr/bin/env bash
# Start-up time of the kiv program: `kiv hook-prompt` (a hidden hook command
# that agent sessions run once per prompt) against an empty statically linked
# C program, the floor for any process. Prints medians and their ratio.
# Usage: bench/startup.sh [KIV] [RUNS]   (needs hyperfine and a C compiler)
set -euo pipefail
kiv=${1:-build/kiv}
runs=${2:-1000}
if ! command -v hyperfine >/dev/null; then
  echo "startup: hyperfine is not installed (Debian package hyperfine); skipped" >&2
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cc=${CC:-cc}
if ! "$cc" -O2 -static "$work/empty.c" -o "$work/empty" 2>/dev/null; then
  echo "startup: '$cc' cannot link a static C program; skipped" >&2
  exit 0
fi

hyperfine -N --warmup 50 --runs "$runs" --style none --export-csv "$work/times.csv" \
  -n empty-static-c "$work/empty" \
  -n 'kiv hook-prompt' "$kiv hook-prompt" >/dev/null
# CSV: command,mean,stddev,median,user,system,min,max (seconds)
awk -F, 'NR > 1 { median[NR - 1] = $4; name[NR - 1] = $1 }
  END {
    for (i = 1; i <= 2; ++i) printf "%-18s median %7.1f us\n", name[i], median[i] * 1e6
    printf "ratio kiv / empty static C: %.2f\n", median[2] / median[1]
  }' "$work/times.csv"
