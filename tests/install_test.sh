#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package,
# then runs the installed and the packaged binary on a shipped sample,
# renders the installed manual page, has lintian check the package, and
# packs it again to see that the package is reproducible.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION RELEASE_EPOCH
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
epoch=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample="$source/samples/projects.bck"
expected=$(printf 'Save set:          PROJECTS.BCK\n')

fail() { echo "FAIL: $*" >&2; exit 1; }

# cmake --install
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/bckinfo" ] || fail "bin/bckinfo not installed"
man="$work/prefix/share/man/man1/bckinfo.1.gz"
[ -f "$man" ] || fail "share/man/man1/bckinfo.1.gz not installed"
for f in copyright changelog.gz bckinfo.schema.json; do
  [ -f "$work/prefix/share/doc/bckinfo/$f" ] || fail "share/doc/bckinfo/$f not installed"
done
# What only the Debian package needs stays out of a prefix of one's own.
[ ! -e "$work/prefix/share/doc/bckinfo/changelog.Debian.gz" ] || fail "the Debian change log installed into a prefix"
[ ! -e "$work/prefix/share/lintian" ] || fail "share/lintian installed into a prefix"
[ -f "$work/prefix/share/bash-completion/completions/bckinfo" ] || fail "bash completion not installed"
out=$("$work/prefix/bin/bckinfo" -q "$sample" | head -n 1)
[ "$out" = "$expected" ] || fail "installed binary printed: $out"
warnings=$(MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q '^EXIT STATUS' || fail "man page does not render"
# The completion offers the options.
completions=$(bash -c "source '$work/prefix/share/bash-completion/completions/bckinfo'
  COMP_WORDS=(bckinfo --); COMP_CWORD=1; _bckinfo; echo \"\${COMPREPLY[*]}\"")
[ "$completions" = "--check --help --json --list --no-progress --one-file-system --recursive --repair --version" ] || fail "completion of --: $completions"

# cpack -G DEB, with no SOURCE_DATE_EPOCH of the caller's; the umask gives
# the modes of the package's directories
pack() {
  (cd "$work" && umask 022 && env -u SOURCE_DATE_EPOCH cpack -G DEB --config "$build/CPackConfig.cmake" -B "$1" >/dev/null)
}
pack "$work/pkg"
deb=$(ls "$work"/pkg/*.deb)
[ "$(basename "$deb")" = "bckinfo_${version}-1_amd64.deb" ] || fail "package file: $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = bckinfo ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Suggests)" = bash-completion ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"
[ -z "$(dpkg-deb -f "$deb" Homepage)" ] || fail "a Homepage field: $(dpkg-deb -f "$deb" Homepage)"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ -n "$maintainer" ] || fail "no maintainer"
case $maintainer in *example.*) fail "a placeholder maintainer: $maintainer" ;; esac
description=$(dpkg-deb -f "$deb" Description)
[ "$(printf '%s\n' "$description" | wc -l)" -gt 2 ] || fail "no long description"
# Each line of the long description is indented by one space: more would
# make it a verbatim line.
if printf '%s\n' "$description" | tail -n +2 | grep -qv '^ [^ ]'; then
  fail "description lines not indented by one space: $description"
fi
dpkg-deb -x "$deb" "$work/root"
out=$("$work/root/usr/bin/bckinfo" -q "$sample" | head -n 1)
[ "$out" = "$expected" ] || fail "packaged binary printed: $out"
[ -f "$work/root/usr/share/man/man1/bckinfo.1.gz" ] || fail "no manual page in the package"
[ -f "$work/root/usr/share/doc/bckinfo/copyright" ] || fail "no copyright file in the package"
[ -f "$work/root/usr/share/doc/bckinfo/changelog.Debian.gz" ] || fail "no Debian change log in the package"
if grep -q '^BCKINFO_HARDEN:BOOL=ON' "$build/CMakeCache.txt" && grep -q '^BCKINFO_STATIC:BOOL=ON' "$build/CMakeCache.txt"; then
  [ -f "$work/root/usr/share/lintian/overrides/bckinfo" ] || fail "no lintian override in the package of a static PIE"
fi
# A build that reads containers reads them packaged too: a zip whose
# member's name is stored as UTF-8 (as Python's zipfile marks it) comes out
# with that name. A static one opens no shared object to do it, neither
# libarchive nor a character set module.
if grep -q '^BCKINFO_ARCHIVE:BOOL=ON' "$build/CMakeCache.txt"; then
  python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z: z.write(sys.argv[1], "\u00dcbung/projects.bck")' \
    "$sample" "$work/kit.zip"
  out=$("$work/root/usr/bin/bckinfo" "$work/kit.zip" | sed -n 2,3p)
  [ "$out" = "$(printf '%s: \303\234bung/projects.bck:\n%s' "$work/kit.zip" "$expected")" ] ||
    fail "packaged binary read the zip as: $out"
  if grep -q '^BCKINFO_STATIC:BOOL=ON' "$build/CMakeCache.txt"; then
    strace -f -qq -e trace=open,openat -o "$work/opened" "$work/root/usr/bin/bckinfo" -q "$work/kit.zip" >/dev/null
    ! grep '\.so' "$work/opened" || fail "the static binary opened a shared object"
    [ -z "$(dpkg-deb -f "$deb" Recommends)" ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
  fi
fi
# A hardened build stays hardened, packaged and stripped: a position-
# independent executable, relocations read-only and bound at start-up.
if grep -q '^BCKINFO_HARDEN:BOOL=ON' "$build/CMakeCache.txt"; then
  packaged=$work/root/usr/bin/bckinfo
  readelf -h "$packaged" | grep -q 'DYN (Position-Independent Executable file)' || fail "packaged binary is no PIE"
  readelf -d "$packaged" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "packaged binary is not bound at start-up"
  readelf -lW "$packaged" | grep -q GNU_RELRO || fail "packaged binary has no read-only relocations"
fi
# lintian: nothing at its default level, errors and warnings.
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (apt-get install lintian)"
fi
report=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $report"
[ -z "$(printf '%s\n' "$report" | grep -E '^[EW]: ')" ] || fail "lintian: $report"

# Reproducible: every member dated the release and owned by root, and the
# same package again a second later.
listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner --full-time)
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
odd=$(printf '%s\n' "$listing" | grep -v " 0/0 .* $stamp \./" || true)
[ -z "$odd" ] || fail "members not owned by root or not dated $stamp: $odd"
sleep 1
pack "$work/again"
cmp "$deb" "$work/again/$(basename "$deb")" || fail "two packings of the same build differ"
echo "installed and packaged: $(basename "$deb"), Depends: $(dpkg-deb -f "$deb" Depends)"
