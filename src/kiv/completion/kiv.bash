# bash completion for kiv: kiv itself answers, from its own grammar, for the
# line up to the cursor and the part of the word that readline replaces.
_kiv() {
  local -a reply
  mapfile -t reply < <(KIV_COMPLETE=bash "$1" "${COMP_LINE:0:COMP_POINT}" "$2" 2>/dev/null)
  COMPREPLY=()
  if [[ ${reply[0]-} == :files ]]; then
    # reply: :files, the part of the word before the path, the path, the part that stays on the line.
    local -a paths
    local path
    mapfile -t paths < <(compgen -f -- "${reply[2]}")
    for path in "${paths[@]}"; do
      path=${reply[1]}$path
      COMPREPLY+=("${path#"${reply[3]}"}")
    done
    compopt -o filenames
  else
    COMPREPLY=("${reply[@]}")
  fi
}
complete -F _kiv kiv
