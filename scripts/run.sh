#!/usr/bin/env bash
# Sets up and builds, then shows the bundled sample fax: every page decoded.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build/cli/kestrixfax info samples/sample.apf
