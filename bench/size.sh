#!/usr/bin/env bash
# The stripped size of each example program, of kiv, and of the smallest
# program on the engine with each set of doors (bench/size/minimal.cpp), in a
# Release build, against the figures committed in bench/sizes.txt:
#   bench/size.sh BUILD_DIR           the table (Markdown, as in the README);
#                                     status 1 where one grew by more than 10%
#   bench/size.sh BUILD_DIR --write   writes bench/sizes.txt anew
set -euo pipefail
build=${1:?usage: bench/size.sh BUILD_DIR [--write]}
figures=$(dirname "$0")/sizes.txt
strip=${STRIP:-strip}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
programs=(
  "minimal: parsing alone|bench/size_minimal_1"
  "minimal: and help, tips, completion|bench/size_minimal_2"
  "minimal: and documents|bench/size_minimal_3"
  "minimal: and JSON, MCP, the gate|bench/size_minimal_4"
  "notes (every door)|tests/notes/notes"
  "bk (every door, actions)|tests/bk/bk"
  "bk, parsing and printing (every door)|tests/bk-parse/bk"
  "tq (every door)|tests/tq/tq"
  "kiv|kiv"
)
kb() { awk -v b="$1" 'BEGIN { printf "%.0f KB", b / 1000 }'; }
[ "${2:-}" = --write ] && : >"$figures.new"
grew=0
echo "| program | stripped | committed | change |"
echo "|---|---:|---:|---:|"
before=0
for entry in "${programs[@]}"; do
  name=${entry%%|*}
  path=$build/${entry#*|}
  [ -f "$path" ] || { echo "size: $path is not built" >&2; exit 2; }
  "$strip" -o "$work/program" "$path"
  bytes=$(stat -c %s "$work/program")
  committed=$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' "$figures" 2>/dev/null || true)
  change=
  if [ -n "$committed" ]; then
    change=$(awk -v b="$bytes" -v c="$committed" 'BEGIN { printf "%+.1f%%", (b - c) * 100 / c }')
    if ((bytes * 10 > committed * 11)); then
      echo "size: $name is $bytes bytes, more than 10% over the committed $committed (bench/sizes.txt)" >&2
      grew=1
    fi
  fi
  # What the doors add, each over the build before it.
  added=
  case $name in minimal:*) ((before == 0)) || added=" (+$(kb $((bytes - before))))"; before=$bytes ;; esac
  echo "| $name | $(kb "$bytes")$added | ${committed:+$(kb "$committed")} | $change |"
  [ "${2:-}" = --write ] && printf '%s\t%s\n' "$name" "$bytes" >>"$figures.new"
done
[ "${2:-}" = --write ] && mv "$figures.new" "$figures"
exit $grew
