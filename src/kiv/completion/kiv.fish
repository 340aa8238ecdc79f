# fish completion for kiv: kiv itself answers, from its own grammar.
function __kiv_complete
    set -l before (commandline -opc)
    set -l current (commandline -ct)
    set -l reply (env KIV_COMPLETE=fish $before[1] (count $before) $before $current 2>/dev/null)
    if test "$reply[1]" = :files
        set -l prefix "$reply[2]"
        for path in (__fish_complete_path (string sub -s (math (string length -- "$prefix") + 1) -- "$current"))
            printf '%s%s\n' "$prefix" "$path"
        end
    else
        printf '%s\n' $reply
    end
end
complete -c kiv -f -a '(__kiv_complete)'
