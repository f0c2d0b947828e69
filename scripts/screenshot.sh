#!/usr/bin/env bash
# Shows the sample fax in the viewer on a virtual X display (Xvfb) and saves
# a screenshot of the whole screen: build/screenshots/viewer.png, or the
# file given as the first argument; then, with the page thumbnails shown
# (F9) and the view zoomed in a step, the same name ending in
# "-thumbnails.png".
set -euo pipefail
# A name given is taken from the caller's folder, the default from the
# repository's.
[ -n "${1:-}" ] && out=$(realpath -m -- "$1")
cd "$(dirname "$0")/.."
out=${out:-$PWD/build/screenshots/viewer.png}
mkdir -p "$(dirname "$out")"
viewer="$PWD/build/app/kestrixfax-viewer"

# Settings of its own that name the samples folder as the default
# directory, so that the viewer opens "sample.apf" from there without
# asking for a directory.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# A private runtime folder, as a session would give, so that Qt has one.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/kestrixfax"
cfg="$XDG_CONFIG_HOME/kestrixfax/KestrixView.cfg"
python3 - "$cfg" "$PWD/samples" 2>/dev/null <<'PY' || printf '%s' "$PWD/samples" | head -c 179 | dd of="$cfg" bs=180 conv=sync status=none
import sys
open(sys.argv[1], "wb").write(sys.argv[2].encode()[:179].ljust(180, b"\0"))
PY

cd "$work"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$0" sample.apf & pid=$!
  sleep 3
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$1"
  if command -v xdotool > /dev/null; then
    window=$(xdotool search --sync --name "View A Fax" | head -n 1)
    xdotool windowfocus --sync "$window" sleep 0.5 key F9 sleep 1 key ctrl+equal sleep 1
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "${1%.png}-thumbnails.png"
  fi
  kill $pid
' "$viewer" "$out"
echo "Screenshot: $out"
