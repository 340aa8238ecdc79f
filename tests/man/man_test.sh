#!/usr/bin/env bash
# The manual pages kiv-docs writes: mandoc -Tlint reports nothing for any of
# them (every level, style included), hidden commands get none, groff breaks
# no command name, option or path across lines at any width (where groff is
# installed), and kiv.1, kiv-send.1, kiv-list.1 and kiv-poll.1 (options
# without help text, a default that the help states) read as the committed
# renderings in tests/snapshots/man (KIV_UPDATE_SNAPSHOTS=1 rewrites them). Exit status 77
# (skipped) without mandoc.
# Usage: tests/man/man_test.sh KIV_DOCS
set -euo pipefail
docs=$1
snapshots=$(cd "$(dirname "$0")/../snapshots/man" && pwd)
if ! command -v mandoc >/dev/null; then
  echo "man_test: mandoc is not installed (Debian package mandoc); skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$docs" man "$work" 2026-12-15
failed=0

lint=$(mandoc -Tlint -W all "$work"/*.1 2>&1 || true)
if [ -n "$lint" ]; then
  echo "man_test: mandoc -Tlint reports:"$'\n'"$lint" >&2
  failed=1
fi

# The words typed as they read (options, command pages, paths, placeholders
# and identifiers), as groff sets every page at a width of $1 columns.
typed_words() {
  groff -man -Tutf8 -P-cbou -rLL="$1"n "$work"/*.1 2>/dev/null | tr -s ' \n' '  ' | tr ' ' '\n' |
    grep -a -E '^[([<]*(-|kiv-)|[/_<]' | sort
}
if command -v groff >/dev/null; then
  typed_words 1000 >"$work/wide.txt"
  for width in 30 35 40 45 50 55 60 65 70 75 80; do
    if ! diff "$work/wide.txt" <(typed_words $width) >"$work/broken.txt"; then
      echo "man_test: at $width columns groff breaks words typed as they read:" >&2
      cat "$work/broken.txt" >&2
      failed=1
    fi
  done
else
  echo "man_test: groff is not installed (Debian package groff-base); hyphenation not checked"
fi
for hidden in kiv-stash.1 kiv-reply.1 kiv-_psyche-wrapper.1 kiv-hook-prompt.1 kiv-version-remind.1; do
  if [ -e "$work/$hidden" ]; then
    echo "man_test: a hidden command has a page: $hidden" >&2
    failed=1
  fi
done
for page in kiv kiv-send kiv-list kiv-poll; do
  mandoc -Tutf8 -Owidth=80 "$work/$page.1" | sed 's/.\x08//g' >"$work/$page.txt"
  if [ -n "${KIV_UPDATE_SNAPSHOTS:-}" ]; then
    cp "$work/$page.txt" "$snapshots/$page.txt"
  elif ! diff -u "$snapshots/$page.txt" "$work/$page.txt" >&2; then
    echo "man_test: $page.1 reads differently from tests/snapshots/man/$page.txt (make snapshots rewrites it)" >&2
    failed=1
  fi
done
echo "man_test: $(ls "$work"/*.1 | wc -l) pages"
exit $failed
