#!/usr/bin/env bash
# The version and its release date are set once, in CMakeLists.txt; the
# texts that cannot take them from the build name them too, and must agree:
# the manual page, both change logs and README's package name.
#   check_version.sh VERSION RELEASE_EPOCH SOURCE_DIR
set -euo pipefail
version=$1
epoch=$2
source=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

th=$(sed -n 's/^\.TH BCKINFO 1 //p' "$source/docs/bckinfo.1")
[ "$th" = "\"$(LC_ALL=C date -u -d "@$epoch" '+%B %Y')\" \"bckinfo $version\" \"User Commands\"" ] ||
  fail "docs/bckinfo.1: .TH BCKINFO 1 $th"

release=$(grep -m1 '^## ' "$source/CHANGELOG.md")
[ "$release" = "## $version ($(date -u -d "@$epoch" +%F))" ] || fail "CHANGELOG.md: its latest section is '$release'"

entry=$(head -n 1 "$source/packaging/changelog.Debian")
[ "$entry" = "bckinfo ($version-1) unstable; urgency=medium" ] || fail "changelog.Debian: $entry"
signed=$(grep -m1 '^ -- ' "$source/packaging/changelog.Debian" | sed 's/.*>  //')
[ "$signed" = "$(LC_ALL=C date -u -R -d "@$epoch")" ] || fail "changelog.Debian: dated $signed"

grep -q "bckinfo_${version}-1_amd64.deb" "$source/README.md" || fail "README.md does not name bckinfo_${version}-1_amd64.deb"
if grep -n 'savesets, V[0-9]' "$source/README.md" "$source/docs/bckinfo.1" | grep -v "V$version\$"; then
  fail "a banner above names another version"
fi
echo "version $version, released $(date -u -d "@$epoch" +%F)"
