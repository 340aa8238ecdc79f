#!/usr/bin/env bash
# TAB in real shells. Each shell runs interactively in a tmux pane, set up
# with kiv's completion as README says; the test types a line, moves the
# cursor, presses TAB and reads back what is on the line then, left and
# right of the cursor, through a key bound to print it into a FIFO (each
# read waits for the shell's answer, never a fixed time). Where a row names
# the candidates offered, the screen must show each of them.
# Usage: tests/completion/shell_test.sh KIV [SHELL...]
#   SHELL: bash, bash-completion (bash with the bash-completion package loaded),
#   zsh, fish, nu, elvish; by default each that is installed. A shell named
#   that is not installed is left out; with none left the test is skipped (77).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kiv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
if ! command -v tmux >/dev/null; then
  echo "shell completion: tmux is not installed; skipped"
  exit 77
fi
installed() {
  if [ "$1" = bash-completion ]; then
    command -v bash >/dev/null && [ -r /usr/share/bash-completion/bash_completion ]
  else
    command -v "$1" >/dev/null
  fi
}
shells=()
for shell in "$@"; do
  if installed "$shell"; then shells+=("$shell"); else echo "shell completion: $shell is not installed; left out"; fi
done
if (($# > 0 && ${#shells[@]} == 0)); then
  echo "shell completion: none of $* is installed; skipped"
  exit 77
fi
if (($# == 0)); then
  for shell in bash zsh fish nu elvish; do
    if command -v "$shell" >/dev/null; then shells+=("$shell"); else echo "shell completion: $shell is not installed; left out"; fi
  done
  if [ -r /usr/share/bash-completion/bash_completion ]; then
    shells+=(bash-completion)
  else
    echo "shell completion: bash-completion is not installed; bash is tried without it only"
  fi
fi

work=$(mktemp -d)
cleanup() {
  for socket in "$work"/tmux.*; do [ -S "$socket" ] && tmux -S "$socket" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin" "$work/cwd" "$work/home"
ln -s "$kiv" "$work/bin/kiv"
cd "$work/cwd" || exit 2
touch alpha.txt beta.md 'q[1].txt' q1.txt 'a b.txt' 'x=1.txt' -- -dash.txt é.txt 'x:alpha.txt' "it's.txt" 'dollar$.txt'
mkdir sub
touch sub/inner.txt "$work/home/.profile"
export PATH="$work/bin:$PATH" HOME="$work/home" LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=screen
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

# What each shell is told. F12 prints the line as <left|right> into the FIFO
# named by $1, F11 empties the line.
setup_bash() {
  {
    echo "PS1='$ '"
    [ "$2" = bash-completion ] && echo 'source /usr/share/bash-completion/bash_completion'
    echo 'source <(KIV_COMPLETE=bash kiv)'
    echo "bind 'set show-all-if-ambiguous on'; bind 'set completion-query-items 0'; bind 'set bell-style none'"
    echo "bind -x '\"\\e[24~\": printf \"<%s|%s>\\n\" \"\${READLINE_LINE:0:READLINE_POINT}\" \"\${READLINE_LINE:READLINE_POINT}\" >$1'"
    echo "bind -x '\"\\e[23~\": READLINE_LINE= READLINE_POINT=0'"
  } >"$work/rc.$2"
  echo "bash --noprofile --rcfile $work/rc.$2 -i"
}
setup_zsh() {
  mkdir -p "$work/zsh"
  cat >"$work/zsh/.zshrc" <<ZSH
PS1='$ '
setopt complete_in_word
autoload -Uz compinit && compinit -u -D
source <(KIV_COMPLETE=zsh kiv)
zstyle ':completion:*' menu no
zstyle ':completion:*' list-prompt ''
unsetopt list_ambiguous  # list the candidates even where a common part is inserted
__dump() { print -r -- "<\$LBUFFER|\$RBUFFER>" >$1 }
__clear() { BUFFER= }
zle -N __dump; zle -N __clear
bindkey '^[[24~' __dump; bindkey '^[[23~' __clear
ZSH
  echo "env ZDOTDIR=$work/zsh zsh -i"
}
setup_fish() {
  cat >"$work/rc.fish" <<FISH
function fish_prompt; echo -n '\$ '; end
function fish_right_prompt; end
set -g fish_greeting
set -g fish_autosuggestion_enabled 0
KIV_COMPLETE=fish kiv | source
bind \e\[24~ 'printf "<%s|%s>\n" (commandline -c | string collect) (commandline | string collect | string sub -s (math (commandline -C) + 1)) >$1'
bind \e\[23~ 'commandline ""'
FISH
  echo "fish --no-config -C 'source $work/rc.fish'"
}
setup_nu() {
  mkdir -p "$work/nu"
  KIV_COMPLETE=nu kiv >"$work/nu/kiv.nu"
  cat >"$work/nu/config.nu" <<NU
\$env.config.show_banner = false
\$env.PROMPT_COMMAND = {|| '' }
\$env.PROMPT_COMMAND_RIGHT = {|| '' }
\$env.PROMPT_INDICATOR = '$ '
\$env.config.keybindings ++= [
  {name: kiv_dump, modifier: none, keycode: f12, mode: [emacs], event: {send: executehostcommand,
   cmd: '\$"<(commandline | str substring -g ..<(commandline get-cursor))|(commandline | str substring -g (commandline get-cursor)..)>\n" | save -a $1'}}
  {name: kiv_clear, modifier: none, keycode: f11, mode: [emacs], event: [{send: esc} {edit: clear}]}
]
source $work/nu/kiv.nu
NU
  echo "nu --config $work/nu/config.nu --env-config /dev/null"
}
setup_elvish() {
  mkdir -p "$XDG_DATA_HOME/elvish/lib"
  KIV_COMPLETE=elvish kiv >"$XDG_DATA_HOME/elvish/lib/kiv.elv"
  cat >"$work/rc.elv" <<ELV
set edit:prompt = { put '$ ' }
set edit:rprompt = { put '' }
use kiv
var dump = { echo '<'\$edit:current-command[..\$edit:-dot]'|'\$edit:current-command[\$edit:-dot..]'>' >$1 }
set edit:insert:binding[F12] = \$dump
# In completion mode the line shows the candidate picked (the first): F12 takes it.
set edit:completion:binding[F12] = { edit:completion:accept; \$dump }
set edit:insert:binding[F11] = { set edit:current-command = ''; set edit:-dot = 0 }
set edit:completion:binding[F11] = { edit:close-mode; set edit:current-command = ''; set edit:-dot = 0 }
ELV
  echo "elvish -rc $work/rc.elv"
}

# The table, one row a line:  typed | cursor moves left | line after TAB (^ the cursor) | candidates shown
# Below it, rows for one shell where its own design gives another line (its
# quoting, or completing the whole word under the cursor: fish, elvish); "-"
# leaves out a line that shell reads as something else (its syntax). A row
# for a few shells names them with commas ("bash,bash-completion:kiv ...").
rows=$(cat <<'ROWS'
kiv se|0|kiv se^|send session-resume setup
kiv live st|0|kiv live st^|start stop
kiv  live  sto|0|kiv  live  stop ^|
LANG=C kiv live sto|0|LANG=C kiv live stop ^|
kiv help live sto|0|kiv help live stop ^|
kiv poll x --ti|0|kiv poll x --timeout ^|
kiv list --all --h|0|kiv list --all --he^|--help --here
kiv live list --offline --a|0|kiv live list --offline --a^|
kiv deli|0|kiv deli^|
kiv sned x |0|kiv sned x ^|
kiv send host:port --|0|kiv send host:port --^|--deferred --help --reply-to
kiv send host:port --d|0|kiv send host:port --deferred ^|
kiv send a=b --r|0|kiv send a=b --reply-to ^|
kiv send t --reply-to=a=b --d|0|kiv send t --reply-to=a=b --deferred ^|
kiv send t --reply-to --deferred --|0|kiv send t --reply-to --deferred --^|
kiv "live" sto|0|kiv "live" stop ^|
kiv 'live' sto|0|kiv 'live' stop ^|
kiv live "sto|0|kiv live "stop" ^|
kiv live s"to|0|kiv live s"top" ^|
kiv send 'it'\''s' --d|0|kiv send 'it'\''s' --deferred ^|
kiv send "a b" $x\\y --d|0|kiv send "a b" $x\\y --deferred ^|
kiv send tëst 日本 --r|0|kiv send tëst 日本 --reply-to ^|
kiv live sta|1|kiv live st^a|start stop
kiv live stoxx|2|kiv live stop^xx|
kiv send -- --d|0|kiv send -- --d^|
kiv new-alarm a b --message-file al|0|kiv new-alarm a b --message-file alpha.txt ^|
kiv new-alarm a b --message-file=al|0|kiv new-alarm a b --message-file=alpha.txt ^|
kiv new-alarm a b --message-file=x:al|0|kiv new-alarm a b --message-file=x:alpha.txt ^|
kiv new-alarm a b --message-file q|0|kiv new-alarm a b --message-file q^|q[1].txt q1.txt
kiv new-alarm a b --message-file q[|0|kiv new-alarm a b --message-file q\[1\].txt ^|
kiv new-alarm a b --message-file a\ |0|kiv new-alarm a b --message-file a\ b.txt ^|
kiv new-alarm a b --message-file 'a |0|kiv new-alarm a b --message-file 'a b.txt' ^|
kiv new-alarm a b --message-file x=|0|kiv new-alarm a b --message-file x=1.txt ^|
kiv new-alarm a b --message-file=-d|0|kiv new-alarm a b --message-file=-dash.txt ^|
kiv new-alarm a b --message-file é|0|kiv new-alarm a b --message-file é.txt ^|
kiv new-alarm a b --message-file it|0|kiv new-alarm a b --message-file it\'s.txt ^|
kiv new-alarm a b --message-file dol|0|kiv new-alarm a b --message-file dollar\$.txt ^|
kiv new-alarm a b --message-file su|0|kiv new-alarm a b --message-file sub/^|
kiv new-alarm a b --message-file=$HOME/.pr|0|kiv new-alarm a b --message-file=$HOME/.profile ^|
zsh:kiv live stoxx|2|kiv live stopxx ^|
zsh:kiv live s"to|0|kiv live stop ^|
zsh:kiv new-alarm a b --message-file q[|0|-|
zsh:kiv new-alarm a b --message-file q\[|0|kiv new-alarm a b --message-file q\[1\].txt ^|
fish:kiv live sta|1|kiv live start ^|
fish:kiv live stoxx|2|kiv live sto^xx|
fish:kiv new-alarm a b --message-file x=|0|kiv new-alarm a b --message-file x=^|x=1.txt
nu:kiv live "sto|0|kiv live stop^|
nu:kiv live s"to|0|-|
nu:LANG=C kiv live sto|0|-|
nu:kiv send 'it'\''s' --d|0|-|
nu:kiv new-alarm a b --message-file a\ |0|-|
nu:kiv new-alarm a b --message-file 'a |0|kiv new-alarm a b --message-file `a b.txt`^|
nu:kiv new-alarm a b --message-file q[|0|kiv new-alarm a b --message-file 'q[1].txt'^|
nu:kiv new-alarm a b --message-file it|0|kiv new-alarm a b --message-file `it's.txt`^|
nu:kiv new-alarm a b --message-file dol|0|kiv new-alarm a b --message-file dollar$.txt^|
nu:kiv new-alarm a b --message-file=$HOME/.pr|0|-|
nu:kiv new-alarm a b --message-file=~/.pr|0|kiv new-alarm a b --message-file=~/.profile^|
elvish:kiv se|0|kiv send^|send session-resume setup
elvish:kiv live st|0|kiv live start^|start stop
elvish:kiv list --all --h|0|kiv list --all --he^|
elvish:kiv send host:port --|0|kiv send host:port --deferred^|--deferred --help --reply-to
elvish:kiv new-alarm a b --message-file q|0|kiv new-alarm a b --message-file q1.txt ^|q[1].txt q1.txt
elvish:kiv send 'it'\''s' --d|0|-|
elvish:LANG=C kiv live sto|0|-|
elvish:kiv live s"to|0|kiv live "stop"^|
elvish:kiv live sta|1|kiv live start^|
elvish:kiv live stoxx|2|kiv live sto^xx|
elvish:kiv new-alarm a b --message-file=al|0|kiv new-alarm a b '--message-file=alpha.txt' ^|
elvish:kiv new-alarm a b --message-file=x:al|0|kiv new-alarm a b '--message-file=x:alpha.txt' ^|
elvish:kiv new-alarm a b --message-file x=|0|kiv new-alarm a b --message-file 'x=1.txt' ^|
elvish:kiv new-alarm a b --message-file=-d|0|kiv new-alarm a b '--message-file=-dash.txt' ^|
elvish:kiv new-alarm a b --message-file it|0|kiv new-alarm a b --message-file 'it''s.txt' ^|
elvish:kiv new-alarm a b --message-file dol|0|kiv new-alarm a b --message-file 'dollar$.txt' ^|
elvish:kiv new-alarm a b --message-file q[|0|-|
elvish:kiv new-alarm a b --message-file a\ |0|-|
elvish:kiv new-alarm a b --message-file=$HOME/.pr|0|-|
bash,bash-completion:kiv 'liv|0|kiv 'live' ^|
bash,bash-completion:kiv $'liv|0|kiv $'live' ^|
bash,bash-completion:kiv $"liv|0|kiv $"live" ^|
bash,bash-completion:kiv live 'st|0|kiv live 'st^|start stop
bash,bash-completion:kiv live $'sto|0|kiv live $'stop' ^|
bash,bash-completion:kiv $'live' $'sto|0|kiv $'live' $'stop' ^|
bash,bash-completion:kiv $'l\x69ve' sto|0|kiv $'l\x69ve' stop ^|
bash,bash-completion:kiv $'l\151ve' 'sto|0|kiv $'l\151ve' 'stop' ^|
bash,bash-completion:kiv 'li've sto|0|kiv 'li've stop ^|
bash,bash-completion:ZONE=1 kiv li|0|ZONE=1 kiv li^|list live list-working
bash,bash-completion:ZONE=1 kiv live sto|0|ZONE=1 kiv live stop ^|
bash,bash-completion:Z=1 zone=2 _9=3 A_z=4 kiv live sto|0|Z=1 zone=2 _9=3 A_z=4 kiv live stop ^|
bash,bash-completion:ZONE=1 kiv $'live' 'sto|0|ZONE=1 kiv $'live' 'stop' ^|
bash,bash-completion:1A=1 kiv live sto|0|1A=1 kiv live sto^|
bash,bash-completion:=1 kiv live sto|0|=1 kiv live sto^|
ROWS
)

run_shell() {  # SHELL: every row; prints the failures, returns their count
  local shell=$1 socket="$work/tmux.$1" fifo="$work/fifo.$1" failures=0 command fd reply typed lefts expected shown
  mkfifo "$fifo"
  exec {fd}<>"$fifo"
  command=$("setup_${shell%%-*}" "$fifo" "$shell")
  tmux -S "$socket" -f /dev/null new-session -d -x 160 -y 50 "$command" || return 1
  # The shell is ready when its prompt shows (some drop the keys sent before)
  # and it answers.
  for ((i = 0; i < 300; i++)); do
    [[ $(tmux -S "$socket" capture-pane -p) == *'$ '* ]] && break
    sleep 0.1
  done
  tmux -S "$socket" send-keys F12
  IFS= read -r -t 30 -u "$fd" reply || { echo "$shell: did not start"; return 99; }
  while IFS='|' read -r typed lefts expected shown; do
    # A row for one shell ("fish:kiv ...") stands for the row of the same line.
    if [[ $typed =~ ^(((bash|zsh|fish|nu|elvish|bash-completion),)*(bash|zsh|fish|nu|elvish|bash-completion)): ]]; then
      [[ ,${BASH_REMATCH[1]}, == *",$shell,"* ]] || continue
      typed=${typed#"${BASH_REMATCH[1]}:"}
    elif grep -q -F -x -e "$shell:$typed|$lefts" <<<"$(cut -d'|' -f1,2 <<<"$rows")"; then
      continue
    fi
    [ "$expected" = - ] && continue  # a line that this shell reads otherwise
    # Keys in three goes, each ending with F12 and waiting for its answer
    # (nushell drops keys that come after a bound command in one read).
    left=()
    ((lefts > 0)) && left=(\; send-keys -N "$lefts" Left)
    tmux -S "$socket" send-keys F11 F12
    IFS= read -r -t 20 -u "$fd" reply || reply='(no answer)'
    [ "$reply" = '<|>' ] || { echo "$shell: the line could not be emptied before '$typed': $reply"; return 99; }
    tmux -S "$socket" send-keys -l "$typed" "${left[@]}" \; send-keys F12
    IFS= read -r -t 20 -u "$fd" reply || reply='(no answer)'
    # The candidates shown, once the screen shows them all (or after 5 s).
    tmux -S "$socket" send-keys Tab
    if [ -n "$shown" ]; then
      for ((i = 0; i < 50; i++)); do
        screen=$(tmux -S "$socket" capture-pane -p)
        missing=()
        for word in $shown; do grep -q -F -- "$word" <<<"$screen" || missing+=("$word"); done
        ((${#missing[@]} == 0)) && break
        sleep 0.1
      done
      for word in "${missing[@]}"; do
        echo "$shell: '$typed' + TAB: '$word' not shown"
        failures=$((failures + 1))
      done
    fi
    tmux -S "$socket" send-keys F12
    IFS= read -r -t 20 -u "$fd" got || got='(no answer)'
    want="<${expected/^/|}>"
    # nushell puts no space after a word it completes, elvish none after a name.
    if [[ $shell == nu || $shell == elvish ]]; then
      want=${want/% |>/|>}
      got=${got/% |>/|>}
    fi
    if [ "$got" != "$want" ]; then
      echo "$shell: '$typed' + TAB: got $got, expected $want"
      failures=$((failures + 1))
    fi
  done <<<"$rows"
  tmux -S "$socket" kill-server 2>/dev/null
  return "$failures"
}

# The shells side by side, each in its own pane.
pids=()
for shell in "${shells[@]}"; do
  run_shell "$shell" >"$work/result.$shell" 2>&1 &
  pids+=($!)
done
failures=0
for i in "${!shells[@]}"; do
  wait "${pids[$i]}"
  failures=$((failures + $?))
  cat "$work/result.${shells[$i]}"
done
# Completing never writes to standard error.
if [ -n "$(KIV_COMPLETE=bash "$kiv" 'kiv sned x ' '' 2>&1 >/dev/null)" ]; then
  echo "kiv wrote to standard error while completing"
  failures=$((failures + 1))
fi
echo "shell completion: ${shells[*]}: $failures failure(s)"
((failures == 0))
