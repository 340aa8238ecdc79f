#!/usr/bin/env bash
# bk snapshot create of 10,000 small files against cp -r of the same files,
# with hyperfine: the medians and their ratio.
# Usage: bench/bk_create.sh BK
set -euo pipefail
bk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v hyperfine >/dev/null || { echo "hyperfine is missing" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
for d in $(seq 0 99); do
  mkdir "$work/src/d$d"
  for f in $(seq 0 99); do printf 'file %d of folder %d\n' "$f" "$d" >"$work/src/d$d/f$f"; done
done
"$bk" -r "$work/repo" init >/dev/null
hyperfine --warmup 1 --runs 9 --export-json "$work/times.json" \
  --prepare "rm -rf '$work/copy'; '$bk' -r '$work/repo' snapshot list | cut -d' ' -f1 | xargs -r '$bk' -r '$work/repo' snapshot rm >/dev/null" \
  -n 'bk snapshot create' "'$bk' -r '$work/repo' snapshot create '$work/src' >/dev/null" \
  -n 'cp -r' "cp -r '$work/src' '$work/copy'"
python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
medians = {r["command"]: r["median"] for r in results}
bk, cp = medians["bk snapshot create"], medians["cp -r"]
print(f"bk snapshot create: {bk * 1000:.0f} ms, cp -r: {cp * 1000:.0f} ms (medians), ratio {bk / cp:.2f}")
PY
