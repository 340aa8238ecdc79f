#!/usr/bin/env bash
# bk in a real terminal (tmux): a long `bk snapshot create` shows its
# progress, "DONE/TOTAL", on stderr while it runs (stdout sent to a file),
# and shows none when stderr is a file; Ctrl-C during a long create stops it
# with a non-zero status and leaves no snapshot.
# Usage: tests/bk_terminal.sh BK   (exit 77 without tmux)
set -uo pipefail
bk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v tmux >/dev/null || {
  echo "skipped: no tmux" >&2
  exit 77
}
# Each create is held to a bandwidth (--bandwidth, MiB a second), so that it
# lasts long enough to be watched and interrupted however fast the disk is:
# 8000 files of some 7 bytes take about 1.7 s at 0.03 and 5 s at 0.01.
work=$(mktemp -d "${TMPDIR:-/tmp}/bk-terminal.XXXXXX")
socket=$work/tmux.socket
tmux_() { tmux -S "$socket" "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

files=8000
for d in $(seq 1 40); do
  mkdir -p "src/d$d"
  for f in $(seq 1 $((files / 40))); do printf '%d %d\n' "$d" "$f" >"src/d$d/f$f"; done
done
tmux_ -f /dev/null new-session -d -x 120 -y 30 -s bk "env -u BK_OUTPUT -u BK_INPUT -u BK_MCP -u BK_REPO bash --norc --noprofile"
tmux_ set-option -t bk status off >/dev/null

# Runs COMMAND in a cleared terminal; its status goes to the file $work/status.N.
runs=0
start() {
  runs=$((runs + 1))
  rm -f "$work/status.$runs"
  tmux_ send-keys -t bk "clear" Enter
  for _ in $(seq 1 100); do
    [ "$(tmux_ capture-pane -p -t bk | grep -c .)" -le 1 ] && break
    sleep 0.02
  done
  tmux_ clear-history -t bk
  tmux_ send-keys -t bk "$1; echo \$? >'$work/status.$runs'" Enter
}
finished() { [ -s "$work/status.$runs" ]; }
status() { cat "$work/status.$runs"; }
# Waits up to 60 s for the command to end.
wait_end() {
  for _ in $(seq 1 1200); do
    finished && return 0
    sleep 0.05
  done
  fail "$1: did not end within 60 s"
  return 1
}
screen() { tmux_ capture-pane -p -t bk; }
PROGRESS='[0-9]+/[0-9]+( |$)'
# Polls the screen while the command runs; sets `seen` to the first progress
# shown (DONE/TOTAL and what follows), and fails when the progress is not one
# line redrawn in place (then the screen holds more than one DONE/TOTAL).
watch_progress() {
  seen=
  while ! finished; do
    seen=$(screen | grep -oE "$PROGRESS.{0,60}" | head -n 1)
    if [ -n "$seen" ]; then
      sleep 0.3
      local counts
      counts=$(screen | grep -oE "$PROGRESS" | wc -l)
      [ "$counts" -le 1 ] || fail "$1: the progress is shown $counts times on the screen, not redrawn in one line: $(screen | grep -m 1 -E "$PROGRESS" | cut -c1-160)"
      return 0
    fi
    sleep 0.02
  done
  return 1
}
snapshots() { "$bk" -r "$1" snapshot list | wc -l; }
# Cases: [name, what stderr is, whether a progress line is to be seen]
for case in "terminal:tty:yes" "redirected:file:no"; do
  IFS=: read -r name stderr_to wanted <<<"$case"
  repo=repo-$name
  "$bk" -r "$repo" init >/dev/null || fail "$name: bk init"
  redirect=">'$work/out-$name'"
  [ "$stderr_to" = file ] && redirect="$redirect 2>'$work/err-$name'"
  start "'$bk' -r '$repo' snapshot create --bandwidth 0.03 src $redirect"
  watch_progress "$name"
  wait_end "$name"
  [ "$(status)" = 0 ] || fail "$name: bk exited $(status)"
  [ "$(snapshots "$repo")" = 1 ] || fail "$name: not one snapshot after the create"
  grep -q "Created snapshot .* ($files files)" "out-$name" || fail "$name: stdout is $(head -c 200 "out-$name")"
  grep -q '/' "out-$name" && fail "$name: progress on stdout: $(head -c 200 "out-$name" | od -c | head -3)"
  if [ "$wanted" = yes ]; then
    if [ -z "$seen" ]; then
      fail "$name: no progress line seen during a create of $files files"
    elif total=${seen%% *} && [ "${total#*/}" -lt "$files" ]; then
      fail "$name: progress $seen counts fewer than the $files files"
    fi
    # Cleared once done: the screen holds no progress line.
    screen | grep -qE "$PROGRESS" && fail "$name: the progress line stays after the create"
  else
    [ -z "$seen" ] || fail "$name: a progress line with stderr in a file: $seen"
    [ -s "err-$name" ] && fail "$name: stderr holds $(head -c 200 "err-$name" | od -c | head -3)"
  fi
  echo "$name: progress seen: ${seen:-none}"
done

# Ctrl-C during a long create: a non-zero status, no snapshot, nothing left half made.
repo=repo-interrupted
"$bk" -r "$repo" init >/dev/null || fail "interrupted: bk init"
start "'$bk' -r '$repo' snapshot create --bandwidth 0.01 src >/dev/null"
watch_progress interrupted
[ -n "$seen" ] || fail "interrupted: the create ended before it could be interrupted"
tmux_ send-keys -t bk C-c
wait_end interrupted
[ "$(status)" != 0 ] || fail "interrupted: bk exited 0 after Ctrl-C"
[ "$(snapshots "$repo")" = 0 ] || fail "interrupted: a snapshot was left: $("$bk" -r "$repo" snapshot list)"
[ -z "$(ls -A "$repo/tmp")" ] || fail "interrupted: $repo/tmp holds $(ls -A "$repo/tmp" | head -3)"
echo "interrupted at $seen: status $(status), $(snapshots "$repo") snapshots"
echo "the screen after Ctrl-C:"
screen | grep -v '^$' | tail -2 | cut -c1-120

if [ $failures -eq 0 ]; then
  echo "bk terminal: all passed"
  exit 0
fi
echo "bk terminal: $failures failures" >&2
exit 1
