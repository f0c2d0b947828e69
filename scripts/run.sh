#!/usr/bin/env bash
# Sets up and builds, then opens the viewer on the bundled sample fax. Without
# a display, the viewer runs on a virtual one and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/app/kestrixfax-viewer "$PWD/samples/sample.apf"
fi
echo "No display: showing the sample on a virtual one."
scripts/screenshot.sh
