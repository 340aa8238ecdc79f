#!/usr/bin/env zsh
# Prints, one per line, what TAB offers for a line in an interactive `zsh -f`
# with kiv's completion autoloaded from FPATH_DIR: the matches that the
# completion adds, captured by wrapping compadd.
# Usage: zsh_complete.zsh FPATH_DIR 'kiv se'
emulate -L zsh
zmodload zsh/zpty || exit 2
local dir=$1 line=$2 out=${TMPDIR:-/tmp}/kiv-zsh-complete.$$
rm -f $out $out.done
zpty z zsh -f -i
zpty -w z "fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "compadd() {
  if (( \${@[(I)-[ODA]]} )); then builtin compadd \"\$@\"; return; fi
  local -a hits; builtin compadd -A hits \"\$@\"
  (( \${#hits} )) && print -rl -- \$hits >> ${(q)out}
  builtin compadd \"\$@\"
}"
zpty -w z "__kiv_done() { : >> ${(q)out}.done }; comppostfuncs=(__kiv_done)"
zpty -w z "zstyle ':completion:*' list-prompt ''; zstyle ':completion:*' menu no"
zpty -w -n z "$line"$'\t'
for i in {1..100}; do
  [[ -e $out.done ]] && break
  sleep 0.05
done
zpty -d z
[[ -e $out.done ]] || { print -u2 "zsh_complete: no completion ran for '$line'"; exit 1 }
[[ -e $out ]] && sort -u $out
rm -f $out $out.done
