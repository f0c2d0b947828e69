#!/usr/bin/env bash
# Times `kestrixfax convert` against libtiff's tiffcp and netpbm's g3topbm on
# the same 45 fine text pages, alternating the tools run by run, and prints
# the medians and the ratios; then peak memory of a DCX conversion and the
# gain of batch conversion on two cores; then the archive outputs against
# the tools that make them from the same pages (processor time): PDF
# against tiff2pdf, fax TIFF against tiffcp -c g3, Group 4 TIFF against
# tiffcp -c g4, one page of PNG against pnmtopng, and the sizes; last, the
# viewer's print to a PDF file against tiff2pdf.
#   bench/compare.sh [RUNS]        (default 11 runs of each; KFX_BENCH_BUILD=DIR
#                                  times another build, a Release one say)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KFX_BENCH_BUILD:-build}"
runs="${1:-11}"
for tool in tiffcp fax2tiff g3topbm tiff2pdf pnmtopng bmptopnm /usr/bin/time; do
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

# The archive outputs, processor time of each (user and system, every
# thread), as the tools' own.
"$build/cli/kestrixfax" convert --quiet -p 1 -f bmp "$work/text45.apf" "$work/p1.bmp"
bmptopnm "$work/p1.bmp" > "$work/p1.pbm" 2>/dev/null
read -r c_pdf c_t2p c_g3 c_tg3 c_g4 c_tg4 c_png c_p2p < <("$build/bench/kfx_time_commands" --cpu \
    --remove "$work/o.pdf" --remove "$work/t.pdf" --remove "$work/o3.tif" --remove "$work/t3.tif" \
    --remove "$work/o4.tif" --remove "$work/t4.tif" --remove "$work/o.png" "$runs" \
    "$build/cli/kestrixfax" convert --quiet "$work/text45.apf" "$work/o.pdf" --- \
    tiff2pdf -o "$work/t.pdf" "$work/text45.tif" --- \
    "$build/cli/kestrixfax" convert --quiet -f faxtiff "$work/text45.apf" "$work/o3.tif" --- \
    tiffcp -c g3 "$work/text45.tif" "$work/t3.tif" --- \
    "$build/cli/kestrixfax" convert --quiet "$work/text45.apf" "$work/o4.tif" --- \
    tiffcp -c g4 "$work/text45.tif" "$work/t4.tif" --- \
    "$build/cli/kestrixfax" convert --quiet -p 1 "$work/text45.apf" "$work/o.png" --- \
    sh -c 'exec pnmtopng "$1" > "$2"' sh "$work/p1.pbm" "$work/t.png" |
    paste -sd ' ')
echo "Archive outputs of the 45 pages, processor time, median of $runs runs:"
awk -v a="$c_pdf" -v b="$c_t2p" -v c="$c_g3" -v d="$c_tg3" -v e="$c_g4" -v f="$c_tg4" -v g="$c_png" -v h="$c_p2p" 'BEGIN {
    printf "  PDF (Group 4)       %6.1f ms   tiff2pdf on the G3 TIFF  %6.1f ms   ratio %.2f (target 0.5)\n", a / 1e6, b / 1e6, a / b
    printf "  fax TIFF (G3)       %6.1f ms   tiffcp -c g3             %6.1f ms   ratio %.2f (target 0.5)\n", c / 1e6, d / 1e6, c / d
    printf "  multi-page TIFF G4  %6.1f ms   tiffcp -c g4             %6.1f ms   ratio %.2f (target 0.5)\n", e / 1e6, f / 1e6, e / f
    printf "  PNG of page 1       %6.1f ms   pnmtopng on its PBM      %6.1f ms   ratio %.2f (target 0.5)\n", g / 1e6, h / 1e6, g / h }'
"$build/cli/kestrixfax" convert --quiet "$work/text45.apf" "$work/o.pdf"
"$build/cli/kestrixfax" convert --quiet "$work/text45.apf" "$work/o4.tif"
tiffcp -c g4 "$work/text45.tif" "$work/t4.tif"
"$build/cli/kestrixfax" convert --quiet -p 1 "$work/text45.apf" "$work/o.png"
pnmtopng "$work/p1.pbm" > "$work/t.png" 2>/dev/null
size() { stat -c %s "$1"; }
awk -v pdf="$(size "$work/o.pdf")" -v g4="$(size "$work/t4.tif")" -v o4="$(size "$work/o4.tif")" \
    -v png="$(size "$work/o.png")" -v tpng="$(size "$work/t.png")" 'BEGIN {
    printf "Sizes: our PDF %d bytes, the Group 4 TIFF of the same pages %d: %.3f times (target 1.05 or less)\n", pdf, g4, pdf / g4
    printf "       our Group 4 TIFF %d bytes; our PNG of page 1 %d, pnmtopng'"'"'s %d\n", o4, png, tpng }'

# The viewer's print to a PDF file (header, footer and each page image, as
# the print dialog's Print to File makes it), against tiff2pdf on the same
# pages, processor time.
viewer="$build/app/kestrixfax-viewer"
if [ -x "$viewer" ]; then
    read -r c_print c_t2p2 < <(XDG_STATE_HOME="$work/state" "$build/bench/kfx_time_commands" --cpu \
        --remove "$work/p.pdf" --remove "$work/t2.pdf" "$runs" \
        "$viewer" --print-to "$work/p.pdf" "$work/text45.apf" --- \
        tiff2pdf -o "$work/t2.pdf" "$work/text45.tif" |
        paste -sd ' ')
    awk -v a="$c_print" -v b="$c_t2p2" 'BEGIN {
        printf "  --print-to PDF      %6.1f ms   tiff2pdf on the G3 TIFF  %6.1f ms   ratio %.2f (target 0.8)\n", a / 1e6, b / 1e6, a / b }'
fi

# The thumbnail of page 1 at 256 pixels, as file managers ask for it,
# against GraphicsMagick's from the page's PBM: processor time.
command -v gm >/dev/null || { echo "missing gm (scripts/setup.sh installs graphicsmagick)"; exit 1; }
read -r c_thumb c_gm < <("$build/bench/kfx_time_commands" --cpu --remove "$work/t.png" --remove "$work/g.png" "$runs" \
    "$build/cli/kestrixfax" thumbnail "$work/text45.apf" "$work/t.png" 256 --- \
    gm convert "$work/p1.pbm" -thumbnail 256x256 "$work/g.png" |
    paste -sd ' ')
awk -v a="$c_thumb" -v b="$c_gm" 'BEGIN {
    printf "Thumbnail of page 1, 256 pixels: kestrixfax %.1f ms, gm convert -thumbnail %.1f ms: ratio %.2f (target 0.15)\n", a / 1e6, b / 1e6, a / b }'
