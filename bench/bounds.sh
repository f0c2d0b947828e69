#!/usr/bin/env bash
# What hostile and very long faxes cost: time and peak memory per input
# megabyte of every command on the large forms of the bombs in
# tests/fixtures/bad/ (decodes that run on through later pages, a page of
# the densest lines, tens of thousands of empty pages), and how the page
# count scales info, printing and single-page conversion, and what a fax
# written a file a page costs a page.
#   bench/bounds.sh [KIB]          (bombs of KIB KiB, default 1024)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
kib="${1:-1024}"
k="$build/cli/kestrixfax"
viewer="$build/app/kestrixfax-viewer"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/fixtures/kfx-make-bad-corpus" "$work" --bombs "$kib"

# Seconds and peak kilobytes of one command.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2>&1 || true
    tail -n 1 "$work/time" # after a line saying how a failed command exited
}

printf '%-24s %-9s %8s %10s %10s %12s\n' bomb command MB seconds "s/MB" "peak MB/MB"
for bomb in "$work"/bomb-*.apf; do
    mb=$(awk -v b="$(stat -c %s "$bomb")" 'BEGIN { printf "%.3f", b / 1048576 }')
    for cmd in info json thumbnail bmp tif pcx dcx pdf faxtiff print; do
        case $cmd in
        info) set -- "$k" info "$bomb" ;;
        json) set -- "$k" info --json "$bomb" ;;
        thumbnail) set -- "$k" thumbnail "$bomb" "$work/t.png" 256 ;;
        print) set -- env QT_QPA_PLATFORM=offscreen "$viewer" --print-to "$work/p.pdf" "$bomb" ;;
        *) set -- "$k" convert --quiet --format "$cmd" "$bomb" "$work/out" ;;
        esac
        read -r secs peak < <(measure "$@")
        rm -f "$work"/out* "$work/t.png" "$work/p.pdf"
        awk -v n="$(basename "$bomb")" -v c="$cmd" -v mb="$mb" -v s="$secs" -v p="$peak" \
            'BEGIN { printf "%-24s %-9s %8.3f %10.2f %10.2f %12.1f\n", n, c, mb, s, s / mb, p / 1024 / mb }'
    done
done

# The page count: 100 and 10,000 short pages (1,000 for printing).
echo
for n in 100 1000 10000; do
    "$build/tests/fixtures/kfx-make-bad-corpus" "$work" --pages "$n"
done
printf '%-28s %10s %10s %8s\n' "command" "small" "large" "ratio"
ratio() {
    awk -v a="$2" -v b="$3" -v n="$1" 'BEGIN { printf "%-28s %10.3f %10.3f %8.1f\n", n, a, b, b / a }'
}
best() { # the fastest of five runs
    local t best=999
    for _ in 1 2 3 4 5; do
        read -r t _ < <(measure "$@")
        best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
    done
    echo "$best"
}
ratio "info --json 100 / 10000" "$(best "$k" info --json "$work/pages-100.apf")" \
    "$(best "$k" info --json "$work/pages-10000.apf")"
ratio "--print-to 100 / 1000" "$(best env QT_QPA_PLATFORM=offscreen "$viewer" --print-to "$work/p.pdf" "$work/pages-100.apf")" \
    "$(best env QT_QPA_PLATFORM=offscreen "$viewer" --print-to "$work/p.pdf" "$work/pages-1000.apf")"
# Single pages of one fax: the medians of 21 runs taking turns (the
# timer prints nanoseconds).
read -r first last < <("$build/bench/kfx_time_commands" --remove "$work/out.bmp" 21 \
    "$k" convert --quiet --page 1 "$work/pages-10000.apf" "$work/out.bmp" --- \
    "$k" convert --quiet --page 10000 "$work/pages-10000.apf" "$work/out.bmp" | awk '{ printf "%s ", $1 / 1e9 } END { print "" }')
ratio "BMP of page 1 / 10000" "$first" "$last"

# A file a page: processor seconds (user + system) of the whole set, into a
# fresh folder, for the 5,000 empty pages of the fixture and the bomb of
# empty pages (65,530 pages at 1024 KiB).
echo
printf '%-28s %-6s %8s %10s %12s\n' "fax" format pages "cpu s" "us/page"
for fax in tests/fixtures/bad/5000-empty-pages.apf "$work/bomb-empty-pages.apf"; do
    pages=$("$k" info --json "$fax" | awk -F'"pages": ' '{ split($2, a, ","); print a[1] }')
    for format in bmp pcx png; do
        rm -rf "$work/set" && mkdir "$work/set"
        /usr/bin/time -f "%U %S" -o "$work/time" "$k" convert --quiet --format "$format" "$fax" "$work/set/p" \
            > /dev/null 2>&1 || true
        read -r user sys < <(tail -n 1 "$work/time")
        awk -v n="$(basename "$fax")" -v f="$format" -v p="$pages" -v u="$user" -v s="$sys" \
            'BEGIN { printf "%-28s %-6s %8d %10.2f %12.1f\n", n, f, p, u + s, (u + s) * 1e6 / p }'
    done
done
rm -rf "$work/set"
