#!/usr/bin/env bash
# Start-up time of the kiv program: `kiv hook-prompt` (a hidden hook command
# that agent sessions run once per prompt) against an empty statically linked
# C program, the floor for any process; and a completion request (what TAB
# costs) and the same command answered as JSON (KIV_OUTPUT=json) against that
# plain parse. Prints medians and their ratios.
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

median() {  # NAME COMMAND [ENV...]: the median in seconds
  env "${@:3}" hyperfine -N --warmup 50 --runs "$runs" --style none --export-csv "$work/t.csv" -n "$1" "$2" >/dev/null 2>&1
  awk -F, 'NR == 2 { print $4 }' "$work/t.csv"  # command,mean,stddev,median,...
}
empty=$(median empty-static-c "$work/empty")
parse=$(median 'kiv hook-prompt' "$kiv hook-prompt")
complete=$(median 'kiv completing' "$kiv 'kiv live st' st" KIV_COMPLETE=bash)
json=$(median 'kiv hook-prompt, JSON' "$kiv hook-prompt" KIV_OUTPUT=json)
awk -v e="$empty" -v p="$parse" -v c="$complete" -v j="$json" 'BEGIN {
  printf "empty static C program   median %7.1f us\n", e * 1e6
  printf "kiv hook-prompt          median %7.1f us   %.2fx the empty program\n", p * 1e6, p / e
  printf "kiv completing (bash)    median %7.1f us   %.2fx the plain parse\n", c * 1e6, c / p
  printf "kiv hook-prompt as JSON  median %7.1f us   %.2fx the plain parse\n", j * 1e6, j / p
}'
