# fish completion for kiv: kiv itself answers, from its own grammar; where it
# wants a path, fish's own file completion applies.
function __kiv_answer --description 'What kiv answers for the line up to the cursor'
    set -l line (commandline -cp | string collect)
    if not set -q __kiv_line; or test "$__kiv_line" != "$line"
        set -l before (commandline -opc)
        set -l current (commandline -ct | string collect | string unescape | string collect)
        set -g __kiv_line $line
        set -g __kiv_reply (env KIV_COMPLETE=fish $before[1] $before "$current" 2>/dev/null)
    end
end
function __kiv_files
    __kiv_answer
    test "$__kiv_reply[1]" = :files
end
function __kiv_candidates
    __kiv_answer
    test "$__kiv_reply[1]" = :files; or printf '%s\n' $__kiv_reply
end
complete -c kiv -n 'not __kiv_files' -f -a '(__kiv_candidates)'
complete -c kiv -n __kiv_files -F
