#!/usr/bin/env bash
# A scan across mounts, in a mount namespace of its own: a directory bind
# mounted inside itself is entered once, and -x stays off a file system
# mounted inside the tree. Skipped (status 77) where no mount namespace can
# be made (not root, or no unshare).
#   check_scan_mounts.sh BCKINFO SAMPLES_DIR
set -euo pipefail
bckinfo=$1
samples=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "${1:-}" != --inside ]; then
  unshare -m true 2>/dev/null || { echo "no mount namespace can be made here: skipped"; exit 77; }
  exec unshare -m bash "$0" --inside "$bckinfo" "$samples"
fi
bckinfo=$2
samples=$3
work=$(mktemp -d)
trap 'umount "$work/tree/a/loop" "$work/tree/b/other" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/tree/a/loop" "$work/tree/b/other"
cp "$samples/reports.bck" "$work/tree/a/REPORTS"
mount --bind "$work/tree" "$work/tree/a/loop"  # the tree again, inside itself
mount -t tmpfs none "$work/tree/b/other"
cp "$samples/projects.bck" "$work/tree/b/other/PROJECTS"
cd "$work"

paths() { "$bckinfo" -r -q "$@" tree | grep '^tree/.*:$' || true; }
got=$(paths)
want=$'tree/a/REPORTS:\ntree/b/other/PROJECTS:'
[ "$got" = "$want" ] || fail "a bind mount of the tree inside it: the paths are"$'\n'"$got"
got=$(paths -x)
[ "$got" = "tree/a/REPORTS:" ] || fail "-x: the paths are"$'\n'"$got"
got=$("$bckinfo" -r -q -x tree | tail -n 1)
[ "$got" = "Totals: 1 file examined, 1 saveset found, 0 tape images, 0 archives, 0 errors" ] || fail "-x: $got"
echo "a loop entered once; -x stays on the tree's file system"
