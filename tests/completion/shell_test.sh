#!/usr/bin/env bash
# TAB in real shells: kiv's registration scripts for bash, zsh and fish, as
# kiv prints them, completing a table of partial command lines.
#   bash: the registered function called with COMP_WORDS and COMP_CWORD (split
#         at `=` as bash's COMP_WORDBREAKS does), reading COMPREPLY;
#   zsh:  an interactive `zsh -f` driven through zpty (zsh_complete.zsh);
#   fish: `complete -C`.
# Usage: tests/completion/shell_test.sh KIV [SHELL...]   (default: each of bash, zsh, fish present)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kiv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
shells=("$@")
if ((${#shells[@]} == 0)); then
  for shell in bash zsh fish; do command -v "$shell" >/dev/null && shells+=("$shell"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/fpath" "$work/cwd"
ln -s "$kiv" "$work/bin/kiv"
KIV_COMPLETE=bash "$kiv" >"$work/kiv.bash"
KIV_COMPLETE=zsh "$kiv" >"$work/fpath/_kiv"
KIV_COMPLETE=fish "$kiv" >"$work/kiv.fish"
touch "$work/cwd/alpha.txt" "$work/cwd/beta.md"
cd "$work/cwd" || exit 2
export PATH="$work/bin:$PATH"

complete_bash() {  # LINE [CWORD]: words split as bash splits them
  bash --norc --noprofile -c '
    source "$1"
    read -ra COMP_WORDS <<<"${2//=/ = }"
    [[ $2 == *" " || $2 == "" ]] && COMP_WORDS+=("")
    COMP_CWORD=${3:-$((${#COMP_WORDS[@]} - 1))}
    COMP_LINE=$2 COMP_POINT=${#2}
    _kiv
    ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}"' _ "$work/kiv.bash" "$1" "${2:-}"
}
complete_zsh() { "$here/zsh_complete.zsh" "$work/fpath" "$1"; }
complete_fish() { fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$work/kiv.fish" "$1" | cut -f1; }

# line | expected candidates | for fish, when it differs (whole words)
rows=(
  'kiv se|send session-resume setup'
  'kiv live st|start stop'
  'kiv help live st|start stop'
  'kiv poll x --ti|--timeout'
  'kiv poll x --timeout=|'
  'kiv list --all --|--help --here'
  'kiv live list --offline --a|'
  'kiv deli|'
  'kiv _psyche-wrapper me --|--help'
  'kiv deliver t --de|--deferred'
  'kiv send -- -|'
  'kiv new-alarm a b --message-file |alpha.txt beta.md'
  'kiv new-alarm a b --message-file=al|alpha.txt|--message-file=alpha.txt'
  'kiv send tëst 日本 --re|--reply-to'
  'kiv sned x |'
)

failures=0
check() {  # SHELL LINE EXPECTED GOT
  local expected got
  expected=$(tr ' ' '\n' <<<"$3" | sed '/^$/d' | sort -u | tr '\n' ' ')
  got=$(sed '/^$/d' <<<"$4" | sort -u | tr '\n' ' ')
  if [ "$got" != "$expected" ]; then
    echo "$1: '$2': got [$got], expected [$expected]" >&2
    failures=$((failures + 1))
  fi
}
for shell in "${shells[@]}"; do
  for row in "${rows[@]}"; do
    IFS='|' read -r line expected fish_expected <<<"$row"
    [ "$shell" = fish ] && [ -n "$fish_expected" ] && expected=$fish_expected
    check "$shell" "$line" "$expected" "$("complete_$shell" "$line" 2>&1)"
  done
done
# The cursor in the middle of a line (bash): `kiv live st| myid`.
if [[ " ${shells[*]} " == *" bash "* ]]; then
  check bash 'kiv live st| myid' 'start stop' "$(complete_bash 'kiv live st myid' 2)"
fi
# Completing never writes to standard error.
if [ -n "$(KIV_COMPLETE=bash "$kiv" 2 kiv sned x 2>&1 >/dev/null)" ]; then
  echo "kiv wrote to standard error while completing" >&2
  failures=$((failures + 1))
fi
echo "shell completion: ${shells[*]}: $failures failure(s)"
((failures == 0))
