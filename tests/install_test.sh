#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package,
# then runs the installed and the packaged binary on a shipped sample,
# renders the installed manual page, and has lintian check the package.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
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
for f in copyright changelog.gz changelog.Debian.gz bckinfo.schema.json; do
  [ -f "$work/prefix/share/doc/bckinfo/$f" ] || fail "share/doc/bckinfo/$f not installed"
done
[ -f "$work/prefix/share/bash-completion/completions/bckinfo" ] || fail "bash completion not installed"
out=$("$work/prefix/bin/bckinfo" -q "$sample" | head -n 1)
[ "$out" = "$expected" ] || fail "installed binary printed: $out"
warnings=$(MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q '^EXIT STATUS' || fail "man page does not render"
# The completion offers the options.
completions=$(bash -c "source '$work/prefix/share/bash-completion/completions/bckinfo'
  COMP_WORDS=(bckinfo --); COMP_CWORD=1; _bckinfo; echo \"\${COMPREPLY[*]}\"")
[ "$completions" = "--check --help --json --list --version" ] || fail "completion of --: $completions"

# cpack -G DEB
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = bckinfo ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 0.9.3 ] || fail "package version: $(dpkg-deb -f "$deb" Version)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
dpkg-deb -x "$deb" "$work/root"
out=$("$work/root/usr/bin/bckinfo" -q "$sample" | head -n 1)
[ "$out" = "$expected" ] || fail "packaged binary printed: $out"
[ -f "$work/root/usr/share/man/man1/bckinfo.1.gz" ] || fail "no manual page in the package"
[ -f "$work/root/usr/share/doc/bckinfo/copyright" ] || fail "no copyright file in the package"
# lintian: nothing at its default level, errors and warnings.
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (apt-get install lintian)"
fi
report=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $report"
[ -z "$(printf '%s\n' "$report" | grep -E '^[EW]: ')" ] || fail "lintian: $report"
echo "installed and packaged: $(basename "$deb"), Depends: $(dpkg-deb -f "$deb" Depends)"
