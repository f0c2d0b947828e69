#!/usr/bin/env bash
# How near the machine's limits the programs run, in one table: the archive
# outputs against the tools that make them from the same pages (processor
# time), one long fax on all processors against one (wall time, and the
# share of the processor time the wall time is), peak memory, info, the
# decoder's input rate, printing to PDF, the thumbnail, the viewer's
# memory with long faxes open, and the Python module's costs.
#   bench/limits.sh [RUNS]        (default 11 runs of each; KFX_BENCH_BUILD=DIR
#                                 times another build, a Release one say)
# The tools take turns run by run (kfx_time_commands), so that a change in
# the machine's load falls on every tool alike.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KFX_BENCH_BUILD:-build}"
runs="${1:-11}"
k="$build/cli/kestrixfax"
for tool in tiffcp fax2tiff tiff2pdf /usr/bin/time taskset; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

"$build/samples/kestrixfax-make-sample" "$work/text45.apf" 45
"$build/samples/kestrixfax-make-sample" "$work/text1000.apf" 1000
"$build/bench/kfx_export_g3" "$work/text45.apf" "$work/page"
fax2tiff -5 -o "$work/text45.tif" "$work"/page*.g3 2>/dev/null

time_cmds() { "$build/bench/kfx_time_commands" "$@" | paste -sd ' '; }
ms() { awk -v n="$1" 'BEGIN {printf "%7.1f ms", n / 1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
row() { # label ours peer-label peer target
    printf '  %-30s %s   %-22s %s   ratio %s (target %s)\n' "$1" "$(ms "$2")" "$3" "$(ms "$4")" "$(ratio "$2" "$4")" "$5"
}

echo "Archive outputs of 45 fine text pages, processor time, median of $runs runs:"
read -r c_pdf c_t2p c_g4 c_tg4 c_g3 c_tg3 < <(time_cmds --cpu \
    --remove "$work/o.pdf" --remove "$work/t.pdf" --remove "$work/o4.tif" --remove "$work/t4.tif" \
    --remove "$work/o3.tif" --remove "$work/t3.tif" "$runs" \
    "$k" convert --quiet "$work/text45.apf" "$work/o.pdf" --- \
    tiff2pdf -o "$work/t.pdf" "$work/text45.tif" --- \
    "$k" convert --quiet "$work/text45.apf" "$work/o4.tif" --- \
    tiffcp -c g4 "$work/text45.tif" "$work/t4.tif" --- \
    "$k" convert --quiet -f faxtiff "$work/text45.apf" "$work/o3.tif" --- \
    tiffcp -c g3 "$work/text45.tif" "$work/t3.tif")
row "PDF (Group 4)" "$c_pdf" "tiff2pdf" "$c_t2p" 0.22
row "multi-page TIFF (Group 4)" "$c_g4" "tiffcp -c g4" "$c_tg4" 0.22
row "fax TIFF (one-dimensional)" "$c_g3" "tiffcp -c g3" "$c_tg3" 0.2

echo "One 1000-page fax, $cores processors against one (-j 1), median of $runs runs:"
for f in pdf tif faxtiff; do
    out="$work/long.$([ $f = faxtiff ] && echo tif || echo $f)"
    read -r wall_n wall_1 < <(time_cmds --remove "$out" "$runs" \
        "$k" convert --quiet -f $f "$work/text1000.apf" "$out" --- \
        "$k" convert --quiet -j 1 -f $f "$work/text1000.apf" "$out")
    read -r cpu_n < <(time_cmds --cpu --remove "$out" "$runs" "$k" convert --quiet -f $f "$work/text1000.apf" "$out")
    rm -f "$out"
    peak=$( { /usr/bin/time -f %M "$k" convert --quiet -f $f "$work/text1000.apf" "$out"; } 2>&1 | tail -1)
    printf '  %-8s wall %s (one processor %s: %s, target 0.55); wall / processor time %s (target 0.6); peak %d MiB (target 32)\n' \
        "$f" "$(ms "$wall_n")" "$(ms "$wall_1")" "$(ratio "$wall_n" "$wall_1")" "$(ratio "$wall_n" "$cpu_n")" $((peak / 1024))
done

echo "info --json, wall time, median of $runs runs (one processor: taskset -c 0):"
for n in 45 1000; do
    read -r w_n w_1 < <(time_cmds "$runs" "$k" info --json "$work/text$n.apf" --- \
        taskset -c 0 "$k" info --json "$work/text$n.apf")
    printf '  %5d pages: %s, one processor %s: %s\n' "$n" "$(ms "$w_n")" "$(ms "$w_1")" "$(ratio "$w_n" "$w_1")"
done

if [ -x "$build/bench/kfx_bench" ]; then
    echo "The decoder on one processor, the 45-page text fax (target 350 MB/s of input):"
    "$build/bench/kfx_bench" --benchmark_filter='BM_DecodeText$' --benchmark_min_time=0.5 2>/dev/null |
        grep -E '^BM_' | sed 's/^/  /'
    echo "  input: $(stat -c %s "$work/text45.apf") bytes"
fi

# The viewer's print to a PDF file (header, footer and each page image, as
# the print dialog's Print to File makes it), against tiff2pdf.
if [ -x "$build/app/kestrixfax-viewer" ]; then
    read -r c_print c_t2p2 < <(XDG_STATE_HOME="$work/state" time_cmds --cpu \
        --remove "$work/p.pdf" --remove "$work/t2.pdf" "$runs" \
        "$build/app/kestrixfax-viewer" --print-to "$work/p.pdf" "$work/text45.apf" --- \
        tiff2pdf -o "$work/t2.pdf" "$work/text45.tif")
    row "kestrixfax-viewer --print-to" "$c_print" "tiff2pdf" "$c_t2p2" 0.8
fi

# The thumbnail of page 1 at 256 pixels, as file managers ask for it,
# against GraphicsMagick's from the page's PBM: processor time.
if command -v gm >/dev/null && command -v bmptopnm >/dev/null; then
    "$k" convert --quiet -p 1 -f bmp "$work/text45.apf" "$work/p1.bmp"
    bmptopnm "$work/p1.bmp" > "$work/p1.pbm" 2>/dev/null
    read -r c_thumb c_gm < <(time_cmds --cpu --remove "$work/t.png" --remove "$work/g.png" "$runs" \
        "$k" thumbnail "$work/text45.apf" "$work/t.png" 256 --- \
        gm convert "$work/p1.pbm" -thumbnail 256x256 "$work/g.png")
    row "thumbnail of page 1, 256 px" "$c_thumb" "gm convert -thumbnail" "$c_gm" 0.15
else
    echo "  (no thumbnail figure: gm or bmptopnm missing; scripts/setup.sh installs them)"
fi

# The viewer's resident memory with long faxes open, and its first page.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && [ -x "$build/app/kestrixfax-viewer" ]; then
    echo "The viewer (targets: 60 MB with 1000 pages open, 80 MB with 10,000; first page under 150 ms):"
    KFX_BENCH_BUILD="$build" bench/viewer_memory.sh | sed 's/^/  /'
fi

# The Python module against the C interface and against the command's PNG
# files read back by Pillow (bench/python_decode.py says how).
if [ -e "$build/python/kestrixfax/__init__.py" ] && /usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null; then
    PYTHONPATH="$build/python" /usr/bin/python3 bench/python_decode.py "$runs" "$build" | sed 's/^/  /'
else
    echo "  (no Python figures: the module is not built, or python3-numpy or python3-pil is missing)"
fi
