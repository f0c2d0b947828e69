#!/usr/bin/env bash
# Text recognition measured against known text: a licence text laid out in
# Times at 11 points, rendered by Ghostscript at fine (204 x 196) and normal
# (204 x 98) resolution and packed into faxes.
#   bench/recognition.sh [PAGES]   (default 10; KFX_BENCH_BUILD=DIR times another build)
# Prints: word accuracy on fine and normal pages; processor time a page
# against Tesseract's own command on the same pictures; the wall time of the
# whole fax on every processor against one; and the same fax made searchable
# by ocrmypdf from our image-only PDF, its accuracy and wall time against ours.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KFX_BENCH_BUILD:-build}"
k="$build/cli/kestrixfax"
pages="${1:-10}"
runs=3
for tool in gs tesseract ocrmypdf pdftotext taskset /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done
[ -x "$build/ocr/kestrixfax-ocr" ] || { echo "no recogniser in $build/ocr (is libtesseract-dev installed?)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
score() { /usr/bin/python3 bench/recognition_text.py score "$work" "$pages" "$1"; }
time_cmds() { "$build/bench/kfx_time_commands" "$@" | paste -sd ' '; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
sec() { awk -v n="$1" 'BEGIN {printf "%.2f s", n / 1e9}'; }

/usr/bin/python3 bench/recognition_text.py layout /usr/share/common-licenses/GPL-3 "$pages" "$work"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r204x196 -g1728x2156 -sOutputFile="$work/fine-%02d.pbm" "$work/doc.ps"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r204x98 -g1728x1078 -sOutputFile="$work/normal-%02d.pbm" "$work/doc.ps"
"$k" pack "$work"/fine-*.pbm "$work/fine.apf"
"$k" pack --normal "$work"/normal-*.pbm "$work/normal.apf"

echo "Known text: $pages pages of /usr/share/common-licenses/GPL-3, Times 11 pt, rendered by Ghostscript"
"$k" text "$work/fine.apf" > "$work/fine.txt"
"$k" text "$work/normal.apf" > "$work/normal.txt"
echo "  word accuracy, fine pages:   $(score "$work/fine.txt") % (target 97)"
echo "  word accuracy, normal pages: $(score "$work/normal.txt") % (target 93)"

# Tesseract's own command on the same fine pictures, a page at a time, at
# the fax's resolution; ours on the whole fax, on one processor.
# Tesseract's command runs OpenMP threads that spin while they wait; with
# OMP_THREAD_LIMIT=1 it does the work alone, as each of our recognisers does.
tess_loop="for p in $work/fine-*.pbm; do tesseract \$p - --dpi 196 -l eng >/dev/null 2>&1; done"
read -r c_ours c_tess c_tess1 < <(time_cmds --cpu "$runs" taskset -c 0 "$k" text "$work/fine.apf" --- \
    sh -c "$tess_loop" --- sh -c "export OMP_THREAD_LIMIT=1; $tess_loop")
echo "Processor time a page (median of $runs runs; start-up included in all):"
echo "  kestrixfax text                     $(sec $((c_ours / pages)))"
echo "  tesseract                           $(sec $((c_tess / pages)))   ratio $(ratio "$c_ours" "$c_tess")"
echo "  tesseract, one thread               $(sec $((c_tess1 / pages)))   ratio $(ratio "$c_ours" "$c_tess1") (target 1.1)"

read -r w_all w_one < <(time_cmds "$runs" "$k" text "$work/fine.apf" --- taskset -c 0 "$k" text "$work/fine.apf")
echo "Wall time of the $pages-page fax, $(nproc) processors against one:"
echo "  $(sec "$w_all") against $(sec "$w_one"): $(ratio "$w_all" "$w_one") (target 0.6)"

"$k" convert -q "$work/fine.apf" "$work/plain.pdf"
read -r w_ours w_ocrmypdf < <(time_cmds --remove "$work/ours.pdf" --remove "$work/theirs.pdf" 1 \
    "$k" convert -q --ocr "$work/fine.apf" "$work/ours.pdf" --- \
    ocrmypdf -q -l eng --output-type pdf "$work/plain.pdf" "$work/theirs.pdf")
"$k" convert -q --ocr "$work/fine.apf" "$work/ours.pdf"
ocrmypdf -q -l eng --output-type pdf "$work/plain.pdf" "$work/theirs.pdf"
pdftotext "$work/ours.pdf" "$work/ours.txt"
pdftotext "$work/theirs.pdf" "$work/theirs.txt"
echo "Searchable PDF of the fine fax, against ocrmypdf on our image-only PDF (wall time, one run):"
echo "  kestrixfax convert --ocr: $(score "$work/ours.txt") %, $(sec "$w_ours")"
echo "  ocrmypdf:                 $(score "$work/theirs.txt") %, $(sec "$w_ocrmypdf")"
