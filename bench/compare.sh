#!/usr/bin/env bash
# Times `kestrixfax convert` against libtiff's tiffcp and netpbm's g3topbm on
# the same 45 fine text pages, alternating the tools run by run, and prints
# the medians and the ratios; then peak memory of a DCX conversion and the
# gain of batch conversion on two cores.
#   bench/compare.sh [RUNS]        (default 11 runs of each)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
runs="${1:-11}"
for tool in tiffcp fax2tiff g3topbm /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/samples/kestrixfax-make-sample" "$work/text45.apf" 45
"$build/bench/kfx_export_g3" "$work/text45.apf" "$work/page"
fax2tiff -5 -o "$work/text45.tif" "$work"/page*.g3 2>/dev/null

# Each command is timed from its spawn to its exit by kfx_time_commands,
# the tools taking turns run by run; a shell clock would add its own forks.
# Every run writes new files: the outputs of the run before are removed
# first, outside the time, so that no run waits for the disk to take the
# file it replaces.
read -r m_ours m_tiff m_g3 < <("$build/bench/kfx_time_commands" \
    --remove "$work/out.dcx" --remove "$work/out.tif" --remove "$work/out.pbm" "$runs" \
    "$build/cli/kestrixfax" convert --quiet "$work/text45.apf" "$work/out.dcx" --- \
    tiffcp -c packbits "$work/text45.tif" "$work/out.tif" --- \
    sh -c 'for g in "$1"/page*.g3; do g3topbm -reversebits "$g" > "$1/out.pbm" 2>/dev/null; done' sh "$work" |
    paste -sd ' ')
ms() { awk -v n="$1" 'BEGIN {printf "%.1f ms", n / 1e6}'; }
echo "45 fine text pages, median of $runs runs:"
echo "  kestrixfax convert to DCX:          $(ms "$m_ours")"
echo "  tiffcp -c packbits (T.4 1-D TIFF):  $(ms "$m_tiff")"
echo "  g3topbm, page by page:              $(ms "$m_g3")"
awk -v a="$m_ours" -v b="$m_tiff" -v c="$m_g3" 'BEGIN {
    printf "  kestrixfax / tiffcp = %.2f (target 0.5 or less)\n", a / b
    printf "  kestrixfax / g3topbm = %.2f\n", a / c }'

peak=$( { /usr/bin/time -f %M "$build/cli/kestrixfax" convert --quiet "$work/text45.apf" "$work/out.dcx"; } 2>&1 | tail -1)
echo "Peak resident memory of the DCX conversion: $((peak / 1024)) MiB (target under 40)"

for i in 1 2 3 4 5 6 7 8; do cp "$work/text45.apf" "$work/batch$i.apf"; done
read -r one two < <("$build/bench/kfx_time_commands" --remove "$work/b1" --remove "$work/b2" "$runs" \
    "$build/cli/kestrixfax" convert --quiet --format dcx --jobs 1 --output-dir "$work/b1" "$work"/batch*.apf --- \
    "$build/cli/kestrixfax" convert --quiet --format dcx --jobs 2 --output-dir "$work/b2" "$work"/batch*.apf |
    paste -sd ' ')
awk -v a="$one" -v b="$two" 'BEGIN {printf "8 files: one at a time %.0f ms, two jobs %.0f ms: %.2f times faster (target 1.6)\n", a / 1e6, b / 1e6, a / b}'
