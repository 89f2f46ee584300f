#!/usr/bin/env bash
# README's set-up line names Debian packages, every one of which is
# installed here (the tests have just needed them), and every package that
# .ci/run installs when it is missing is among them.
#   check_setup.sh SOURCE_DIR
set -euo pipefail
source=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

lines=$(grep -c '^sudo apt-get install ' "$source/README.md" || true)
[ "$lines" = 1 ] || fail "README.md has $lines 'sudo apt-get install' lines, not one"
read -r -a packages <<<"$(sed -n 's/^sudo apt-get install //p' "$source/README.md")"
missing=()
for package in "${packages[@]}"; do
  case $package in -*) fail "an option in the set-up line: $package" ;; esac
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] || fail "README's set-up line names packages that are not installed: ${missing[*]}"
for package in $(sed -n 's/.*need+=(\([a-z0-9.+-]*\)).*/\1/p' "$source/.ci/run"); do
  printf ' %s \n' "${packages[*]}" | grep -q " $package " || fail ".ci/run installs $package, which README's line leaves out"
done
echo "${#packages[@]} packages, all installed"
