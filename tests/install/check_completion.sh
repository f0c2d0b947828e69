#!/usr/bin/env bash
# The bash completion of kestrixfax against the command itself: it offers
# every command and option that `kestrixfax --help` lists, where the help
# lists it, and nothing the help does not know; and it offers the right
# names for what each argument takes.
#   check_completion.sh KESTRIXFAX COMPLETION-FILE
set -uo pipefail
kfx=$1
# shellcheck source=/dev/null
source "$2"
help=$("$kfx" --help) || { echo "kestrixfax --help failed"; exit 1; }
fail=0

# offered LINE: what the completion offers for the last word of LINE, one a
# line, sorted. Words are split as bash splits them: at blanks, with '='
# a word of its own.
offered() {
    local line=$1
    local -a COMP_WORDS COMPREPLY
    read -ra COMP_WORDS <<< "${line//=/ = }"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    local COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
    _kestrixfax 2> /dev/null
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

# expect LINE WANT: the completion of LINE is exactly the words WANT.
expect() {
    local have want
    have=$(offered "$1" | tr '\n' ' ')
    want=$(tr ' ' '\n' <<< "$2" | sed '/^$/d' | sort -u | tr '\n' ' ')
    [ "$have" = "$want" ] || { echo "'$1': offered [${have% }], want [${want% }]"; fail=1; }
}

commands=$(sed -n '/^Commands:/,/^$/p' <<< "$help" | sed -nE 's/^  ([a-z]+)( .*)?$/\1/p' | sort -u)
[ -n "$commands" ] || { echo "no commands found in kestrixfax --help"; exit 1; }
expect "kestrixfax " "$commands"

# Where the help lists an option, the completion offers it: a command's
# synopsis ("pack [--normal] ...") and the "Options of CMD" sections; the
# plain "Options:" section before any command.
required=$(
    sed -n '/^Commands:/,/^$/p' <<< "$help" |
        sed -nE 's/^  ([a-z]+) (.*)$/\1 \2/p' |
        while read -r command synopsis; do
            grep -oE -- '(^|[ [])--?[a-zA-Z0-9][a-z0-9-]*' <<< "$synopsis" | tr -d ' [' | sed "s/^/$command /"
        done
    awk -v commands="$(tr '\n' ' ' <<< "$commands")" '
        /^[A-Z].*:$/ {
            section = ""
            if ($0 ~ /^Options/) {
                section = "-"
                n = split(commands, c, " ")
                for (i = 1; i <= n; i++) if (index($0, c[i])) { section = c[i]; break }
            }
            next
        }
        section != "" && match($0, /^ +(-[a-zA-Z0-9], )?--[a-z][a-z0-9-]*( [A-Z][^ ]*)?(  |$)/) {
            entry = substr($0, 1, RLENGTH)
            gsub(/,/, " ", entry)
            n = split(entry, w, " ")
            for (i = 1; i <= n; i++) if (w[i] ~ /^-/) print section, w[i]
        }' <<< "$help"
)
declare -A options
options[-]=$(offered "kestrixfax -")
for command in $commands; do options[$command]=$(offered "kestrixfax $command -"); done
context() { if [ "$1" = - ]; then echo "kestrixfax -"; else echo "kestrixfax $1 -"; fi; }
while read -r command option; do
    [[ $'\n'${options[$command]}$'\n' == *$'\n'"$option"$'\n'* ]] ||
        { echo "'$(context "$command")': $option is missing (kestrixfax --help lists it)"; fail=1; }
done <<< "$required"
[ "$(wc -l <<< "$required")" -ge 10 ] || { echo "too few options found in kestrixfax --help:"; echo "$required"; fail=1; }

# Nothing offered that the help does not name.
for command in "${!options[@]}"; do
    for option in ${options[$command]}; do
        [[ $help =~ (^|[^a-zA-Z0-9-])$option([^a-zA-Z0-9-]|$) ]] ||
            { echo "'$(context "$command")': offers $option, which kestrixfax --help does not name"; fail=1; }
    done
done

# The formats the help gives for --format, and only those.
formats=$(awk '/^ +-f, --format FORMAT/ { on = 1; sub(/.*--format FORMAT/, "") }
               on && /^ +-/ && !/--format FORMAT/ { exit }
               on { line = line " " $0 }
               END { sub(/[(.].*/, "", line); gsub(/,| or /, " ", line); print line }' <<< "$help")
expect "kestrixfax convert --format " "$formats"
expect "kestrixfax convert -f p" "$(tr ' ' '\n' <<< "$formats" | grep '^p')"
expect "kestrixfax convert --format=" "$formats"
expect "kestrixfax convert --autoscale=h" "half-width"
expect "kestrixfax convert --compression " "g3 g4 packbits"
expect "kestrixfax info --" "--json --orientation --help"
expect "kestrixfax convert --page " ""

# File names: faxes where a fax is read, folders for --output-dir, any file
# for an output, PBM images for pack.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub
touch a.apf B.APF c.txt d.pbm e.png
expect "kestrixfax info " "a.apf B.APF sub"
expect "kestrixfax text " "a.apf B.APF sub"
expect "kestrixfax convert " "a.apf B.APF sub"
expect "kestrixfax convert -p 2 --scale 1/2 a.apf " "a.apf B.APF c.txt d.pbm e.png sub"
expect "kestrixfax convert --format=pdf -o sub a.apf " "a.apf B.APF sub"
expect "kestrixfax convert --output-dir " "sub"
expect "kestrixfax convert -- " "a.apf B.APF sub"
expect "kestrixfax pack " "a.apf B.APF d.pbm sub"
expect "kestrixfax thumbnail a.apf " "e.png sub"
expect "kestrixfax thumbnail a.apf e.png " ""

[ $fail -eq 0 ] && echo "the completion offers what kestrixfax --help lists"
exit $fail
