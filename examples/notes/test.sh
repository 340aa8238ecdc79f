#!/usr/bin/env bash
# The notes example as its users meet it: what it prints for a command line,
# a failure with its tip, its version, and TAB in a real bash (in tmux) with
# the script it prints for NOTES_COMPLETE=bash.
# Usage: examples/notes/test.sh NOTES   (status 77 where tmux or bash is missing)
set -uo pipefail
notes=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
failures=0
fail() {
  echo "notes: $*" >&2
  failures=$((failures + 1))
}
expect() {  # WHAT WANT GOT
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

expect "a command" 'Add { tag: Some("work"), pin: false, text: ["buy", "milk"] }' "$("$notes" add -t work buy milk)"
expect "an alias and a default" 'List { limit: 20, all: false }' "$("$notes" ls)"
expect "the version" 'notes 0.1.0' "$("$notes" --version)"
err=$("$notes" lst 2>&1 >/dev/null)
status=$?
expect "a failure's status" 2 "$status"
[[ $err == *"tip: a similar subcommand exists: 'list'"* ]] || fail "no tip for 'lst': $err"
err=$("$notes" list --all -n 3 2>&1 >/dev/null)
[[ $err == *"cannot be used with"* ]] || fail "no conflict for --all with -n: $err"
expect "fish's answer" $'store\tLook after the note store' "$(NOTES_COMPLETE=fish "$notes" notes st)"
[[ $(NOTES_COMPLETE=bash "$notes") == *"complete -F _notes notes"* ]] || fail "no bash script for notes"

# Its JSON modes: a command as a call, a call read back (its canonical words
# first), a refused call with its pointer and corrected call, the description.
expect "a call" '{"command":["list"],"arguments":{"limit":20,"all":false}}' "$(NOTES_OUTPUT=json "$notes" ls)"
expect "a call read" $'["notes","export","--format=json","--","-out.md"]\nExport { file: Some("-out.md"), format: "json" }' \
  "$(NOTES_INPUT=json "$notes" <<<'{"command":["export"],"arguments":{"file":"-out.md","format":"json"}}')"
err=$(NOTES_INPUT=json NOTES_OUTPUT=json "$notes" <<<'{"command":["list"],"arguments":{"limt":3}}' 2>&1 >/dev/null)
want=$(cat <<'JSON'
{"kind":"UnexpectedArgument","message":"unexpected member '/arguments/limt'","command":["list"],"word":null,"pointer":"/arguments/limt","suggestion":"limit","corrected":{"command":["list"],"arguments":{"limit":3}},"usage":"Usage: notes list [OPTIONS]"}
JSON
)
expect "a refused call" "$want" "$err"
[[ $(NOTES_DESCRIBE=json "$notes") == *'"program": "notes"'* ]] || fail "no description naming notes"

# Its commands as tools (NOTES_MCP=stdio): a call answered with its command line.
answers=$(printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}}' \
  '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"store_check","arguments":{"repair":true}}}' |
  NOTES_MCP=stdio "$notes" | tail -1)
[[ $answers == *'"structuredContent":{"command_line":["notes","store","check","--repair"]'* ]] ||
  fail "no tool call answered: $answers"

# Its documents, from its grammar.
[[ $(NOTES_DOCS=markdown "$notes") == "# The notes command line"* ]] || fail "no Markdown reference"
expect "a manual page's title" '.TH NOTES\-STORE\-CHECK 1 2023-11-14 "notes 0.1.0" "User Commands"' \
  "$(NOTES_DOCS=man SOURCE_DATE_EPOCH=1700000000 "$notes" store check | sed -n 2p)"
if command -v mandoc >/dev/null; then
  for page in "" add list export store "store init" "store check"; do
    # shellcheck disable=SC2086 # the command's words
    lint=$(NOTES_DOCS=man "$notes" $page | mandoc -T lint 2>&1) || fail "mandoc on the page of 'notes $page': $lint"
  done
fi

# TAB in a real bash.
if ! command -v tmux >/dev/null || ! command -v bash >/dev/null; then
  echo "notes: tmux or bash is missing; TAB in bash left out"
  ((failures == 0)) || exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$notes" "$work/bin/notes"
cat >"$work/rc" <<RC
PS1='$ '
PATH="$work/bin:\$PATH"
source <(NOTES_COMPLETE=bash notes)
RC
tmux -S "$work/tmux" new-session -d -x 120 -y 20 "env -i HOME=$work TERM=screen PATH=$PATH bash --noprofile --rcfile $work/rc -i"
# LINE typed, TAB pressed: the line as the shell shows it then.
typed() {
  local line=$1 shown i cursor
  tmux -S "$work/tmux" send-keys C-u
  tmux -S "$work/tmux" send-keys -l "$line"
  tmux -S "$work/tmux" send-keys Tab
  for i in $(seq 50); do
    sleep 0.1
    shown=$(tmux -S "$work/tmux" capture-pane -p | grep '^\$ ' | tail -1)
    [ "$shown" != "\$ $line" ] && break
  done
  # The pane keeps no trailing blank: the cursor says how many stand there.
  cursor=$(tmux -S "$work/tmux" display -p '#{cursor_x}')
  while ((${#shown} < cursor)); do shown+=' '; done
  printf '%s' "${shown#\$ }"
}
sleep 0.5
expect "TAB after 'notes st'" 'notes store ' "$(typed 'notes st')"
expect "TAB after 'notes store ch'" 'notes store check ' "$(typed 'notes store ch')"
expect "TAB after 'notes list --a'" 'notes list --all ' "$(typed 'notes list --a')"
((failures == 0)) || exit 1
echo "notes: ok"
