#!/usr/bin/env bash
# kiv.exe in a Wine console (a pseudo-terminal, through script(1)): the
# console's output code page is the same after kiv runs as before, and
# non-ASCII text reaches the console as itself.
# Usage: tests/windows_console.sh KIV_EXE CODE_PAGE_PROBE_EXE   (WINEPREFIX as for the other tests)
set -euo pipefail
kiv=$(winepath -w "$1" 2>/dev/null)
probe=$(winepath -w "$2" 2>/dev/null)
shown=$(script -qc "wine cmd /c '$probe & $kiv setup tëst & $probe'" /dev/null </dev/null |
  tr -d '\r' | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g')
mapfile -t lines <<<"$shown"
expected='Setup { id: "tëst", mode: "listen" }'
if [ "${#lines[@]}" -lt 3 ] || [[ ${lines[0]} != "codepage="* ]]; then
  echo "windows_console: no console output to read:"$'\n'"$shown" >&2
  exit 1
fi
if [ "${lines[1]}" != "$expected" ]; then
  echo "windows_console: the console shows '${lines[1]}', expected '$expected'" >&2
  exit 1
fi
if [ "${lines[2]}" != "${lines[0]}" ]; then
  echo "windows_console: ${lines[0]} before kiv, ${lines[2]} after" >&2
  exit 1
fi
echo "windows_console: ${lines[0]} before and after; text shown as itself"
