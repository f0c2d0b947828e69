#!/usr/bin/env bash
# Resident memory of the viewer with a fax of 45, 1000 and 10,000 text
# pages open on a virtual X display (Xvfb): once the first page is shown,
# and again after paging through 30 pages, showing the page thumbnails (F9)
# and going to the last page (Ctrl+End) with them shown; VmRSS then, and
# the most it reached (VmHWM); one page at a time, then in the continuous
# view. Then the first-page time of BM_FirstPageView
# (open, turn, paint) when build/bench/kfx_bench is built.
#   bench/viewer_memory.sh         (KFX_BENCH_BUILD=DIR measures another build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KFX_BENCH_BUILD:-build}"
build=$(realpath -- "$build")
viewer="$build/app/kestrixfax-viewer"
for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings, state and caches of its own, so that no earlier run's settings
# (a zoom, the thumbnails shown, a page to return to) change what is shown.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$build/samples/kestrixfax-make-sample" "$work/text45.apf" 45
"$build/samples/kestrixfax-make-sample" "$work/text1000.apf" 1000
# The sample maker stops at 1000 pages: ten times its pages after one
# header that counts them all (pages follow one another in the file).
python3 - "$work/text1000.apf" "$work/text10000.apf" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
first = struct.unpack_from("<i", data, 34)[0]
header = bytearray(data[:first])
struct.pack_into("<H", header, 32, 10000)
open(sys.argv[2], "wb").write(bytes(header) + data[first:] * 10)
PY

kib() { awk -v k="$1" 'BEGIN {printf "%.0f MB", k * 1024 / 1e6}'; }
echo "Resident memory of the viewer (MB of 10^6 bytes):"
mkdir -p "$XDG_CONFIG_HOME/kestrixfax"
for layout in "one page at a time" "continuous view"; do
    [ "$layout" = "continuous view" ] && printf '[view]\ncontinuous=true\n' > "$XDG_CONFIG_HOME/kestrixfax/kestrixfax-viewer.ini"
    echo " $layout:"
    for n in 45 1000 10000; do
        read -r opened rss hwm < <(xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
            "$0" "$1" >/dev/null 2>&1 & pid=$!
            window=$(xdotool search --sync --name "View A Fax" | head -n 1)
            sleep 2
            opened=$(awk "/^VmRSS/ {print \$2}" /proc/$pid/status)
            xdotool windowfocus --sync "$window"
            for i in $(seq 30); do xdotool key Next; done
            xdotool key F9 sleep 2 key ctrl+End sleep 10
            rss=$(awk "/^VmRSS/ {print \$2}" /proc/$pid/status)
            hwm=$(awk "/^VmHWM/ {print \$2}" /proc/$pid/status)
            kill $pid
            echo "$opened $rss $hwm"
        ' "$viewer" "$work/text$n.apf")
        printf '  %5d pages: first page shown %s; paged, thumbnails shown, at the last page %s (most %s)\n' \
            "$n" "$(kib "$opened")" "$(kib "$rss")" "$(kib "$hwm")"
    done
done
echo "  (targets: 60 MB with 1000 pages, 80 MB with 10,000)"

if [ -x "$build/bench/kfx_bench" ]; then
    echo "First page shown (open, turn a quarter, paint at 50 %; target under 150 ms):"
    "$build/bench/kfx_bench" --benchmark_filter='BM_FirstPageView(Continuous)?/' --benchmark_format=console 2>/dev/null |
        awk '/^BM_/ {printf "  %-34s %s %s\n", $1, $2, $3}'
fi
