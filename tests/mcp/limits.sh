#!/usr/bin/env bash
# The MCP server at the edges of what the system gives it, through bk itself:
# no descriptor left to keep the protocol's streams apart (status 2, one line),
# and no thread for a call (a failure the client may call again, nothing done).
# Usage: limits.sh BK
set -uo pipefail
bk=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

# No descriptor beyond the three standard ones and one more.
# Descriptors the test's runner left open are closed first: the loader needs one.
(
  exec </dev/null >/dev/null 2>"$work/err"
  for fd in /proc/self/fd/*; do
    fd=${fd##*/}
    ((fd > 2)) && eval "exec $fd>&-" 2>/dev/null
  done
  ulimit -n 4 && BK_MCP=stdio exec "$bk"
)
status=$?
err=$(<"$work/err")
[[ $status == 2 ]] || fail "ulimit -n 4: status $status, not 2"
[[ $err == "bk: cannot keep the protocol's streams apart" ]] || fail "ulimit -n 4: said '$err'"

# A thread's stack larger than the address space left: no call's thread starts.
"$bk" --repo "$work/repo" init >/dev/null || fail "init"
mkdir -p "$work/data" && echo hi >"$work/data/a"
init='{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}}'
create='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"snapshot_create","arguments":{"repo":"'$work/repo'","paths":["'$work/data'"]}}}'
out=$( (ulimit -v 1000000 && ulimit -s 1048576 && BK_MCP=stdio exec "$bk") <<<"$init
$create")
status=$?
[[ $status == 0 ]] || fail "no thread: status $status, not 0"
answer=$(grep '"id":1' <<<"$out")
[[ $answer == *'"isError":true'* && $answer == *'could not start a thread for the call'* && $answer == *'call again'* ]] ||
  fail "no thread: answered '$answer'"
listed=$("$bk" --repo "$work/repo" snapshot list)
[[ -z $listed ]] || fail "no thread: a snapshot was stored: $listed"

# With room, the same call is served.
out=$(BK_MCP=stdio "$bk" <<<"$init
$create")
[[ $(grep '"id":1' <<<"$out") == *'"isError":false'* ]] || fail "with room: $out"

((failures == 0)) && echo "MCP limits: ok"
exit $((failures > 0))
