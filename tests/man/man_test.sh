#!/usr/bin/env bash
# The manual pages kiv-docs writes: mandoc -Tlint reports no warning for any
# of them, hidden commands get none, and kiv.1 and kiv-send.1 read as the
# committed renderings in tests/snapshots/man (KIV_UPDATE_SNAPSHOTS=1 rewrites
# them). Exit status 77 (skipped) without mandoc.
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

lint=$(mandoc -Tlint -W warning "$work"/*.1 2>&1 || true)
if [ -n "$lint" ]; then
  echo "man_test: mandoc -Tlint warns:"$'\n'"$lint" >&2
  failed=1
fi
for hidden in kiv-stash.1 kiv-reply.1 kiv-_psyche-wrapper.1 kiv-hook-prompt.1 kiv-version-remind.1; do
  if [ -e "$work/$hidden" ]; then
    echo "man_test: a hidden command has a page: $hidden" >&2
    failed=1
  fi
done
for page in kiv kiv-send; do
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
