#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
fail=0
expect() { [ -e "$prefix/$1" ] || { echo "missing: $1"; fail=1; }; }
expect bin/kestrixfax
expect share/icons/hicolor/scalable/apps/kestrixfax.svg
expect share/icons/hicolor/256x256/apps/kestrixfax.png
expect share/mime/packages/kestrixfax.xml
expect share/thumbnailers/kestrixfax.thumbnailer
if [ -e "$build/app/kestrixfax-viewer" ]; then
    expect bin/kestrixfax-viewer
    expect share/applications/kestrixfax-viewer.desktop
fi
if command -v help2man > /dev/null; then expect share/man/man1/kestrixfax.1; fi
"$prefix/bin/kestrixfax" --version | grep -q "kestrixfax (KestrixFax)" || { echo "kestrixfax --version failed"; fail=1; }
if command -v desktop-file-validate > /dev/null && [ -e "$prefix/share/applications/kestrixfax-viewer.desktop" ]; then
    desktop-file-validate "$prefix/share/applications/kestrixfax-viewer.desktop" || fail=1
fi
if command -v update-mime-database > /dev/null; then
    update-mime-database "$prefix/share/mime" > /dev/null 2>&1 || { echo "the MIME entry does not load"; fail=1; }
fi
[ $fail -eq 0 ] && echo "installation complete"
exit $fail
