#!/usr/bin/env bash
# The packages' changelog and the AppStream entry's newest release name the
# version the build makes, so a version raised in one place is raised in all.
#   check_versions.sh VERSION SOURCE-ROOT
set -uo pipefail
version=$1
root=$2
fail=0
changelog=$(sed -nE '1s/^kestrixfax \(([^)]*)\) .*/\1/p' "$root/packaging/changelog")
[ "$changelog" = "$version" ] ||
    { echo "packaging/changelog: newest entry is '$changelog', the project is $version"; fail=1; }
metainfo=$(grep -m1 -oE '<release version="[^"]*"' "$root/app/desktop/org.kestrixfax.viewer.metainfo.xml" |
    sed -E 's/.*"(.*)"/\1/')
[ "$metainfo" = "$version" ] ||
    { echo "org.kestrixfax.viewer.metainfo.xml: newest release is '$metainfo', the project is $version"; fail=1; }
[ $fail -eq 0 ] && echo "changelog and metainfo at $version"
exit $fail
