#!/usr/bin/env bash
# Start-up of the kiv program against the floor of any process: what a hook
# (`kiv hook-prompt`, run once per prompt of an agent session), a message
# (`kiv send a b`) and a completion request (what TAB costs) take, against an
# empty statically linked C program and a minimal static C++ program (a
# std::string and fputs, no streams); and the same hook answered as JSON.
# Every program runs once per round, in turn (bench/startup_runner.c), each
# read back from disk first as after a reboot; it prints the median time and
# minor page faults of each, their ratio and difference to the two floors,
# and the number of static initializers each binary runs before main().
# Usage: bench/startup.sh [KIV] [ROUNDS]   (needs a C and a C++ compiler)
set -euo pipefail
kiv=${1:-build/kiv}
rounds=${2:-2000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc=${CC:-cc}
cxx=${CXX:-c++}
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cat >"$work/minimal.cpp" <<'EOF'
#include <cstdio>
#include <string>
int main(int argc, char** argv) {
  std::string word(argv[0]);
  word += argc > 5 ? "x" : "y";
  return std::fputs(word.c_str() + word.size(), stdout) < 0;
}
EOF
if ! "$cc" -O2 -static "$work/empty.c" -o "$work/empty-c" 2>/dev/null ||
   ! "$cxx" -O2 -static "$work/minimal.cpp" -o "$work/minimal-c++" 2>/dev/null; then
  echo "startup: '$cc' and '$cxx' cannot link static programs; skipped" >&2
  exit 0
fi
"$cc" -O2 "$here/startup_runner.c" -o "$work/runner"
# What ships: the programs stripped, as installed.
cp "$kiv" "$work/kiv"
for program in empty-c minimal-c++ kiv; do strip "$work/$program" 2>/dev/null || true; done

# The functions a binary calls before main(): the entries of its .init_array
# (the C runtime's frame_dummy among them).
initializers() {
  local size
  size=$(readelf -SW "$1" 2>/dev/null | awk '$2 == ".init_array" { print $6 }')
  if [ -z "$size" ]; then echo 0; else echo $((16#$size / 8)); fi
}

"$work/runner" "$rounds" 50 \
  -- 'empty static C program' "$work/empty-c" \
  -- 'minimal static C++ program' "$work/minimal-c++" \
  -- 'kiv hook-prompt' "$work/kiv" hook-prompt \
  -- 'kiv send a b' "$work/kiv" send a b \
  -- 'kiv completing (bash)' KIV_COMPLETE=bash "$work/kiv" 'kiv live st' st \
  -- 'kiv hook-prompt as JSON' KIV_OUTPUT=json "$work/kiv" hook-prompt >"$work/medians"

echo "start-up, medians of $rounds interleaved rounds:"
awk -F '\t' -v c="$(initializers "$work/empty-c")" -v cxx="$(initializers "$work/minimal-c++")" \
    -v k="$(initializers "$work/kiv")" '
  { name[NR] = $1; us[NR] = $2; faults[NR] = $3 }
  END {
    printf "  %-28s %9s %7s %14s %14s %13s\n", "", "time", "faults", "vs empty C", "vs minimal C++", "initializers"
    for (i = 1; i <= NR; ++i) {
      inits = i == 1 ? c : (i == 2 ? cxx : k)
      printf "  %-28s %6.1f us %7d   %5.2fx %+4d   %5.2fx %+4d %13d\n", name[i], us[i], faults[i],
             us[i] / us[1], faults[i] - faults[1], us[i] / us[2], faults[i] - faults[2], inits
    }
  }' "$work/medians"
