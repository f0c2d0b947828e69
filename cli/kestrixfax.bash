# bash completion for kestrixfax: commands, their options, option values
# and file names.

_kestrixfax()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()

    # The command: the first word that is not an option.
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "-h --help -V --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "info convert pack thumbnail" -- "$cur"))
        fi
        return
    fi

    case $command in
        convert)
            case $prev in
                -f|--format)
                    COMPREPLY=($(compgen -W "bmp tif pcx dcx pdf faxtiff" -- "$cur")); return ;;
                --autoscale)
                    COMPREPLY=($(compgen -W "none double-height half-width" -- "$cur")); return ;;
                -o|--output-dir)
                    COMPREPLY=($(compgen -d -- "$cur")); return ;;
                -p|--page|-j|--jobs|--whitespace|--scale)
                    return ;;
                --from-file|--report)
                    COMPREPLY=($(compgen -f -- "$cur")); return ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-f --format --multipage -p --page --autoscale --whitespace
                    --scale -q --quiet -n --no-clobber -o --output-dir --mirror --parents --from-file
                    -0 --null --skip-existing --report -j --jobs -h --help" -- "$cur"))
                return
            fi
            ;;
        info)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--json -h --help" -- "$cur")); return
            fi
            ;;
        pack)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--normal --wide -h --help" -- "$cur")); return
            fi
            ;;
        thumbnail)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-h --help" -- "$cur")); return
            fi
            ;;
    esac
    COMPREPLY=($(compgen -f -- "$cur"))
} &&
    complete -o filenames -F _kestrixfax kestrixfax
