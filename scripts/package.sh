#!/usr/bin/env bash
# Makes the Debian packages and checks them: a Release build in
# build-package/ with Debian's compiler flags (hardening included), cpack,
# then lintian on both packages and AppStream's validator on the viewer's
# files, each where installed. Exits non-zero when a package is not made or
# not as it should be, when lintian reports an error, or when the AppStream
# entry does not validate. KFX_JOBS sets the build's parallel jobs (2).
# Installs file (which cpack needs) and lintian when they are missing.
# Two runs on one commit make the same .deb files byte for byte: every date
# in them is SOURCE_DATE_EPOCH, the last commit's time unless set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --packages-only --for packaging
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2> /dev/null || stat -c %Y packaging/changelog)
fi
export SOURCE_DATE_EPOCH

build=build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKFX_WERROR=ON \
    -DKFX_BUILD_TESTS=OFF -DKFX_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j"${KFX_JOBS:-2}"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)

status=0
error() { echo "error: $*" >&2; status=1; }
cli=$(ls "$build"/kestrixfax_*.deb 2> /dev/null || true)
viewer=$(ls "$build"/kestrixfax-viewer_*.deb 2> /dev/null || true)
debs=()
if [ -n "$cli" ]; then debs+=("$cli"); else error "no kestrixfax package was made"; fi
if [ -n "$viewer" ]; then debs+=("$viewer"); else error "no kestrixfax-viewer package was made"; fi
((${#debs[@]})) || exit 1

echo
for deb in "${debs[@]}"; do
    echo "$deb ($(stat -c %s "$deb") bytes)"
    dpkg-deb -f "$deb" Installed-Size Depends Recommends | sed 's/^/    /'
done
if [ -n "$cli" ] && dpkg-deb -f "$cli" Depends | grep -qi 'qt'; then
    error "the kestrixfax package depends on Qt"
fi
if [ -n "$viewer" ] && ! dpkg-deb -f "$viewer" Depends | grep -qE '(^|, )kestrixfax \('; then
    error "the kestrixfax-viewer package does not depend on kestrixfax"
fi

echo
if command -v lintian > /dev/null; then
    echo "lintian:"
    lintian --fail-on error "${debs[@]}" || error "lintian reports errors"
else
    echo "lintian is not installed (apt-get install lintian): not run"
fi

echo
if [ -n "$viewer" ]; then
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    dpkg-deb -x "$viewer" "$tree"
    if ! ls "$tree"/usr/share/metainfo/*.metainfo.xml > /dev/null 2>&1; then
        error "the viewer's package holds no AppStream metainfo"
    elif command -v appstreamcli > /dev/null; then
        # --no-net: the home page is not fetched.
        echo "appstreamcli validate-tree --no-net:"
        appstreamcli validate-tree --no-net --explain "$tree" || error "the AppStream metainfo does not validate"
    else
        echo "appstreamcli is not installed (apt-get install appstream): not run"
    fi
fi

echo
[ $status -eq 0 ] && echo "packages made and checked: ${debs[*]}"
exit $status
