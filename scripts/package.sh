#!/usr/bin/env bash
# Makes the Debian packages and checks them: a Release build in
# build-package/ with Debian's compiler flags (hardening included), cpack,
# then lintian on every package, AppStream's validator on the viewer's
# files, each where installed, the library's exports against its symbols
# file (packaging/libkestrixfax0.symbols), and a C program built against
# the unpacked library packages alone, and the Python module from its
# package over them. Exits non-zero when a package is not made or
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
# The library goes where Debian keeps an architecture's libraries.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKFX_WERROR=ON \
    -DKFX_BUILD_TESTS=OFF -DKFX_BUILD_BENCH=OFF \
    -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j"${KFX_JOBS:-2}"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)

status=0
error() { echo "error: $*" >&2; status=1; }
cli=$(ls "$build"/kestrixfax_*.deb 2> /dev/null || true)
viewer=$(ls "$build"/kestrixfax-viewer_*.deb 2> /dev/null || true)
lib=$(ls "$build"/libkestrixfax0_*.deb 2> /dev/null || true)
dev=$(ls "$build"/libkestrixfax-dev_*.deb 2> /dev/null || true)
python=$(ls "$build"/python3-kestrixfax_*.deb 2> /dev/null || true)
ocr=$(ls "$build"/kestrixfax-ocr_*.deb 2> /dev/null || true)
debs=()
if [ -n "$cli" ]; then debs+=("$cli"); else error "no kestrixfax package was made"; fi
if [ -n "$viewer" ]; then debs+=("$viewer"); else error "no kestrixfax-viewer package was made"; fi
if [ -n "$lib" ]; then debs+=("$lib"); else error "no libkestrixfax0 package was made"; fi
if [ -n "$dev" ]; then debs+=("$dev"); else error "no libkestrixfax-dev package was made"; fi
if [ -n "$python" ]; then debs+=("$python"); else error "no python3-kestrixfax package was made"; fi
if [ -n "$ocr" ]; then debs+=("$ocr"); else error "no kestrixfax-ocr package was made"; fi
((${#debs[@]})) || exit 1

echo
for deb in "${debs[@]}"; do
    echo "$deb ($(stat -c %s "$deb") bytes)"
    dpkg-deb -f "$deb" Installed-Size Depends Recommends Multi-Arch | sed 's/^/    /'
done
if [ -n "$cli" ] && dpkg-deb -f "$cli" Depends | grep -qi 'qt'; then
    error "the kestrixfax package depends on Qt"
fi
for deb in "$cli" "$viewer"; do
    if [ -n "$deb" ] && dpkg-deb -f "$deb" Depends | grep -qi 'tesseract'; then
        error "$(basename "$deb") depends on the recognition library"
    fi
done
if [ -n "$ocr" ] && ! dpkg-deb -c "$ocr" | grep -q '/usr/libexec/kestrixfax/kestrixfax-ocr$'; then
    error "the kestrixfax-ocr package does not hold /usr/libexec/kestrixfax/kestrixfax-ocr"
fi
if [ -n "$viewer" ] && ! dpkg-deb -f "$viewer" Depends | grep -qE '(^|, )kestrixfax \('; then
    error "the kestrixfax-viewer package does not depend on kestrixfax"
fi
for deb in "$lib" "$dev"; do
    if [ -n "$deb" ] && [ "$(dpkg-deb -f "$deb" Multi-Arch)" != same ]; then
        error "$(basename "$deb") is not Multi-Arch: same"
    fi
done
if [ -n "$lib" ]; then
    if dpkg-deb -f "$lib" Depends | grep -qi 'qt'; then error "the libkestrixfax0 package depends on Qt"; fi
    dpkg-deb -I "$lib" shlibs | grep -qx 'libkestrixfax 0 libkestrixfax0 (>= [0-9.]*)' ||
        error "the libkestrixfax0 package has no shlibs entry for libkestrixfax.so.0"
fi
if [ -n "$dev" ] && [ -n "$lib" ] &&
    ! dpkg-deb -f "$dev" Depends | grep -qx "libkestrixfax0 (= $(dpkg-deb -f "$lib" Version))"; then
    error "the libkestrixfax-dev package does not depend on its libkestrixfax0"
fi
if [ -n "$python" ]; then
    depends=$(dpkg-deb -f "$python" Depends)
    for want in 'libkestrixfax0 \(>= ' 'python3 \(>= ' 'python3 \(<< ' 'python3-numpy' 'python3-pil' 'libc6 \('; do
        echo "$depends" | grep -qE "(^|, )$want" || error "python3-kestrixfax does not depend on ${want//\\/}"
    done
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
if [ -n "$lib" ] && [ -n "$dev" ]; then
    dpkg-deb -x "$lib" "$tree/lib"
    dpkg-deb -x "$dev" "$tree/lib"
    # The library exports what its symbols file lists, no more, no fewer
    # (-c4: any difference fails).
    echo
    echo "dpkg-gensymbols -c4 against packaging/libkestrixfax0.symbols:"
    version=$(dpkg-deb -f "$lib" Version)
    # In a folder of its own: the tool looks for a debian/ folder there.
    (cd "$tree" && dpkg-gensymbols -plibkestrixfax0 -v"$version" -P"$tree/lib" \
        -I"$OLDPWD/packaging/libkestrixfax0.symbols" -O"$tree/symbols" -c4) ||
        error "the library's symbols differ from packaging/libkestrixfax0.symbols"
    cmp -s <(dpkg-deb --ctrl-tarfile "$lib" | tar -xO ./symbols) packaging/libkestrixfax0.symbols ||
        error "the libkestrixfax0 package does not carry packaging/libkestrixfax0.symbols"
    echo
    echo "a C program against the unpacked library packages:"
    tests/capi/check_installed.sh "$tree/lib" . samples/sample.apf || error "the packaged library does not work"
fi
if [ -n "$python" ] && [ -n "$lib" ]; then
    # The module from its package, over the library from its own, in
    # Debian's interpreter: a page decoded and Pillow's plugin registered.
    dpkg-deb -x "$python" "$tree/python"
    echo
    echo "the Python module from the unpacked packages:"
    PYTHONPATH="$tree/python/usr/lib/python3/dist-packages" \
        LD_LIBRARY_PATH="$tree/lib/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" \
        PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import sys, kestrixfax
from PIL import Image
assert kestrixfax.__file__.startswith(sys.argv[2]), kestrixfax.__file__
with kestrixfax.open(sys.argv[1]) as fax:
    image = fax[0].to_pil()
    dpi = image.info["dpi"]
    print(f"  {fax.name}: {len(fax)} pages, page 1 {image.size} at {dpi} dpi")
assert Image.open(sys.argv[1]).n_frames == len(fax)
' samples/sample.apf "$tree/python" || error "the packaged Python module does not work"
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
    dpkg-deb -x "$viewer" "$tree/viewer"
    if ! ls "$tree"/viewer/usr/share/metainfo/*.metainfo.xml > /dev/null 2>&1; then
        error "the viewer's package holds no AppStream metainfo"
    elif command -v appstreamcli > /dev/null; then
        # --no-net: the home page is not fetched.
        echo "appstreamcli validate-tree --no-net:"
        appstreamcli validate-tree --no-net --explain "$tree/viewer" || error "the AppStream metainfo does not validate"
    else
        echo "appstreamcli is not installed (apt-get install appstream): not run"
    fi
fi

echo
[ $status -eq 0 ] && echo "packages made and checked: ${debs[*]}"
exit $status
