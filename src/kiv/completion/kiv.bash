# bash completion for kiv: kiv itself answers, from its own grammar.
_kiv() {
  local IFS=$'\n'
  local reply
  reply=($(KIV_COMPLETE=bash "${COMP_WORDS[0]}" "$COMP_CWORD" "${COMP_WORDS[@]}" 2>/dev/null))
  if [[ ${reply[0]} == :files ]]; then
    local cur=${COMP_WORDS[COMP_CWORD]}
    [[ $cur == = ]] && cur=
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
  else
    COMPREPLY=("${reply[@]}")
  fi
}
complete -F _kiv kiv
