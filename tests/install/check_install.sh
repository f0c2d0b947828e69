#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there, and
# that each package component holds its share of it.
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/all"
cmake --install "$build" --prefix "$prefix" > /dev/null
files() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort); }
# The desktop's databases, made by the install in its prefix, are no
# package's files.
generated='^share/mime/[^p]|^share/mime/[^/]*$|^share/applications/mimeinfo\.cache$'
installed=$(files "$prefix" | grep -Ev "$generated")
fail=0
viewer=0
[ -e "$build/app/kestrixfax-viewer" ] && viewer=1
expect() { [ -e "$prefix/$1" ] || { echo "missing: $1"; fail=1; }; }
expect bin/kestrixfax
expect share/icons/hicolor/scalable/apps/kestrixfax.svg
expect share/icons/hicolor/256x256/apps/kestrixfax.png
expect share/mime/packages/kestrixfax.xml
expect share/thumbnailers/kestrixfax.thumbnailer
expect share/bash-completion/completions/kestrixfax
expect share/doc/kestrixfax/copyright
expect share/doc/kestrixfax/changelog.gz
if ((viewer)); then
    expect bin/kestrixfax-viewer
    expect share/applications/kestrixfax-viewer.desktop
    expect share/metainfo/org.kestrixfax.viewer.metainfo.xml
    expect share/doc/kestrixfax-viewer/copyright
    expect share/doc/kestrixfax-viewer/changelog.gz
fi
expect include/kestrixfax/kestrixfax.h
libdir=$(cd "$prefix" && find . -name 'libkestrixfax.so.0' | sed 's|^\./||; s|/[^/]*$||')
if [ -z "$libdir" ]; then
    echo "missing: the library libkestrixfax.so.0"
    fail=1
else
    expect "$libdir/libkestrixfax.so"
    expect "$libdir/pkgconfig/kestrixfax.pc"
    grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/kestrixfax.pc" ||
        { echo "kestrixfax.pc does not name the prefix installed to"; fail=1; }
fi
if command -v help2man > /dev/null; then
    expect share/man/man1/kestrixfax.1.gz
    ((viewer)) && expect share/man/man1/kestrixfax-viewer.1.gz
fi
for gz in "$prefix"/share/man/man1/*.gz "$prefix"/share/doc/*/changelog.gz; do
    [ -e "$gz" ] || continue
    gzip -t "$gz" || { echo "not a whole gzip file: ${gz#"$prefix"/}"; fail=1; }
done
# The manual pages: their own sections beside what --help says, and the
# synopsis a form a line.
section() { zcat "$prefix/share/man/man1/$1.1.gz" | grep -q "^\.SH \"\?$2\"\?$" || { echo "$1(1) has no $2"; fail=1; }; }
if [ -e "$prefix/share/man/man1/kestrixfax.1.gz" ]; then
    for s in SYNOPSIS "EXIT STATUS" FILES EXAMPLES; do section kestrixfax "$s"; done
    forms=$(zcat "$prefix/share/man/man1/kestrixfax.1.gz" | sed -n '/^\.SH SYNOPSIS/,/^\.SH/p' | grep -c '^\.B kestrixfax')
    [ "$forms" -eq 7 ] || { echo "kestrixfax(1): $forms forms in SYNOPSIS, not 7"; fail=1; }
fi
if [ -e "$prefix/share/man/man1/kestrixfax-viewer.1.gz" ]; then
    for s in SYNOPSIS KEYS "EXIT STATUS" FILES; do section kestrixfax-viewer "$s"; done
    zcat "$prefix/share/man/man1/kestrixfax-viewer.1.gz" | sed -n '/^\.SH SYNOPSIS/,/^\.SH/p' | grep -q 'print.*to OUT' ||
        { echo "kestrixfax-viewer(1): --print-to is not in SYNOPSIS"; fail=1; }
fi
"$prefix/bin/kestrixfax" --version | grep -q "kestrixfax (KestrixFax)" || { echo "kestrixfax --version failed"; fail=1; }
if command -v desktop-file-validate > /dev/null && [ -e "$prefix/share/applications/kestrixfax-viewer.desktop" ]; then
    desktop-file-validate "$prefix/share/applications/kestrixfax-viewer.desktop" || fail=1
fi
if command -v update-mime-database > /dev/null; then
    # The install told the MIME database of the file type.
    [ -e "$prefix/share/mime/application/x-apf-fax.xml" ] ||
        { echo "the install did not update the MIME database"; fail=1; }
fi
if ((viewer)) && command -v update-desktop-database > /dev/null; then
    grep -q 'application/x-apf-fax=kestrixfax-viewer.desktop' "$prefix/share/applications/mimeinfo.cache" ||
        { echo "the install did not update the desktop database"; fail=1; }
fi
# Programs stripped, as a package has them; no file that only packages need.
for program in "$prefix"/bin/* "$prefix"/lib*/libkestrixfax.so.* "$prefix"/lib/*/libkestrixfax.so.*; do
    [ -e "$program" ] || continue
    if readelf -S "$program" | grep -qE '\.(symtab|debug_info)'; then
        echo "not stripped: ${program#"$prefix"/}"
        fail=1
    fi
done
[ ! -e "$prefix/share/lintian" ] || { echo "packaging-only files installed: share/lintian"; fail=1; }

# The packages: every installed file is in one of them (an install rule
# without a component would be left out of all), the command's package
# holds nothing of the desktop's, and the command loads no Qt. The library's
# package holds the library alone; the header, the link and the pkg-config
# file are the development package's.
for component in cli viewer lib dev python ocr; do
    cmake --install "$build" --prefix "$work/$component" --component "$component" > /dev/null
    mkdir -p "$work/$component"
done
unpackaged=$(comm -23 <(echo "$installed") <(sort -u <(files "$work/cli") <(files "$work/viewer") \
    <(files "$work/lib") <(files "$work/dev") <(files "$work/python") <(files "$work/ocr")))
libfiles=$(files "$work/lib" | grep -Ev '^share/(doc|lintian/overrides)/libkestrixfax0' || true)
[ "$(echo "$libfiles" | sed 's|.*/||' | sort | tr '\n' ' ')" = "libkestrixfax.so.0 libkestrixfax.so.${KFX_LIB_VERSION:-0.1.0} " ] ||
    { echo "the library's package holds:"; echo "$libfiles"; fail=1; }
files "$work/dev" | grep -q 'include/kestrixfax/kestrixfax.h' || { echo "the header is not in the development package"; fail=1; }
[ -z "$unpackaged" ] || { echo "in no package:"; echo "$unpackaged"; fail=1; }
if ((viewer)); then
    desktop=$(files "$work/cli" | grep -E '^share/(applications|icons|metainfo|mime|thumbnailers)/|^bin/kestrixfax-viewer$' || true)
    [ -z "$desktop" ] || { echo "in the command's package, not the viewer's:"; echo "$desktop"; fail=1; }
    [ -e "$work/viewer/bin/kestrixfax-viewer" ] || { echo "the viewer is not in its package"; fail=1; }
fi
[ -e "$work/cli/bin/kestrixfax" ] || { echo "the command is not in its package"; fail=1; }
if readelf -d "$work/cli/bin/kestrixfax" 2> /dev/null | grep -q 'NEEDED.*libQt'; then
    echo "the command loads Qt"
    fail=1
fi
# Text recognition: its own package, which the installed command finds.
for program in "$prefix"/bin/*; do
    if readelf -d "$program" 2> /dev/null | grep -q 'NEEDED.*libtesseract'; then
        echo "${program#"$prefix"/} loads the recognition library"
        fail=1
    fi
done
if [ -e "$prefix/libexec/kestrixfax/kestrixfax-ocr" ]; then
    [ -e "$work/ocr/libexec/kestrixfax/kestrixfax-ocr" ] || { echo "the recogniser is not in its package"; fail=1; }
    "$prefix/bin/kestrixfax" info --orientation "$(dirname "$0")/../../samples/sample.apf" > /dev/null ||
        { echo "the installed command does not find the installed recogniser"; fail=1; }
fi
[ $fail -eq 0 ] && echo "installation complete"
exit $fail
