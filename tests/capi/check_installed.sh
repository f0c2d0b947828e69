#!/bin/sh
# Builds C programs against an installed libkestrixfax, through its
# pkg-config file alone, and runs them: tests/capi/installed_check.c on
# SAMPLE and the damaged faxes of tests/fixtures/bad, and capi/example.c.
#   check_installed.sh TREE SOURCE SAMPLE
# TREE holds the installed files: a prefix (cmake --install --prefix TREE),
# or a root whose pkg-config file names /usr (unpacked packages).
set -eu
tree=$(cd "$1" && pwd)
src=$2
sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pc=$(find "$tree" -name kestrixfax.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || { echo "no kestrixfax.pc under $tree"; exit 1; }
PKG_CONFIG_PATH=$(dirname "$pc")
export PKG_CONFIG_PATH
case $(pkg-config --variable=prefix kestrixfax) in
"$tree"*) ;;
*) PKG_CONFIG_SYSROOT_DIR=$tree; export PKG_CONFIG_SYSROOT_DIR ;;
esac
flags=$(pkg-config --cflags --libs kestrixfax)
echo "pkg-config: $flags (version $(pkg-config --modversion kestrixfax))"
libdir=$(pkg-config --libs-only-L kestrixfax | sed 's/^-L//; s/ *$//')
cc=${CC:-cc}
# shellcheck disable=SC2086
$cc -std=c99 -Wall -Wextra -Werror -o "$work/installed_check" "$src/tests/capi/installed_check.c" $flags
# shellcheck disable=SC2086
$cc -std=c99 -Wall -Wextra -Werror -o "$work/example" "$src/capi/example.c" $flags
# The programs load the installed library, not one of the build.
LD_LIBRARY_PATH=$libdir
export LD_LIBRARY_PATH
ldd "$work/installed_check" | grep -q "libkestrixfax.so.0 => $libdir/" ||
    { echo "the program does not load $libdir/libkestrixfax.so.0"; ldd "$work/installed_check"; exit 1; }
"$work/installed_check" "$sample" "$src"/tests/fixtures/bad/*.apf
"$work/example" "$sample" "$work/example.pdf" > "$work/example.txt"
grep -q '^page 1: 1728 x [0-9]* pixels, 204 x \(98\|196\) dpi$' "$work/example.txt" ||
    { echo "the example says:"; cat "$work/example.txt"; exit 1; }
head -c 5 "$work/example.pdf" | grep -q '%PDF-' || { echo "the example made no PDF"; exit 1; }
echo "the installed library builds and works"
