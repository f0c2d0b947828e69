#!/usr/bin/env bash
# What showing progress costs: `kestrixfax convert` with its progress on a
# terminal against `convert --quiet`, on the same 45 fine text pages (12 for
# TIFF), the commands taking turns run by run. Standard error is a
# pseudo-terminal for all (kfx_time_commands --tty), so the display is drawn
# as a person at a terminal sees it. A second --quiet run in each round
# shows how far two identical commands differ on this machine: a ratio
# within that is no cost. Prints the medians and the ratios per format; the
# target is at most 1.10.
#   bench/progress.sh [RUNS] [BUILD]      (default 21 runs, build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-21}"
build="${2:-build}"
k="$build/cli/kestrixfax"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/samples/kestrixfax-make-sample" "$work/text45.apf" 45
"$build/samples/kestrixfax-make-sample" "$work/text12.apf" 12

echo "convert with progress on a terminal / convert --quiet, median of $runs runs:"
worst=0
for case in dcx:text45 pdf:text45 faxtiff:text45 tif:text12; do
    format=${case%%:*}
    fax="$work/${case#*:}.apf"
    out="$work/out.$format"
    read -r quiet shown again < <("$build/bench/kfx_time_commands" --tty --remove "$out" "$runs" \
        "$k" convert --quiet --format "$format" "$fax" "$out" --- \
        "$k" convert --format "$format" "$fax" "$out" --- \
        "$k" convert --quiet --format "$format" "$fax" "$out" | paste -sd ' ')
    ratio=$(awk -v a="$shown" -v b="$quiet" 'BEGIN { printf "%.3f", a / b }')
    noise=$(awk -v a="$again" -v b="$quiet" 'BEGIN { printf "%.3f", a / b }')
    awk -v f="$format" -v q="$quiet" -v s="$shown" -v r="$ratio" -v n="$noise" \
        'BEGIN { printf "  %-8s quiet %7.1f ms  progress %7.1f ms  ratio %s  (quiet again: %s)\n", f, q / 1e6, s / 1e6, r, n }'
    worst=$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')
done
echo "  highest ratio $worst (target 1.10 or less)"
