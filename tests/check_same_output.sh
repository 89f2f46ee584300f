#!/usr/bin/env bash
# The binary under test (BCKINFO_TEST_BINARY, started through
# BCKINFO_TEST_RUNNER: a cross-built one under an emulator) prints, byte
# for byte, what the native build prints for the samples and the fuzzing
# corpus, in every mode, from files and from standard input.
# Usage: check_same_output.sh NATIVE_BINARY SOURCE_DIR. Exit 77: nothing to compare.
set -uo pipefail
native=$1 source=$2
[ -n "${BCKINFO_TEST_BINARY:-}" ] || { echo "BCKINFO_TEST_BINARY is not set: nothing to compare"; exit 77; }
read -r -a runner <<<"${BCKINFO_TEST_RUNNER:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source" || exit 1
inputs=(samples/*.bck samples/*.tap tests/fuzz/corpus/*)
# A binary built without libarchive does not read the corpus's archives
# and compressed files: BCKINFO_TEST_CONTAINERS=off says so, or unset, its
# --help.
containers=${BCKINFO_TEST_CONTAINERS:-}
if [ -z "$containers" ]; then
  containers=off
  "${runner[@]}" "$BCKINFO_TEST_BINARY" --help 2>/dev/null | grep -q 'and so does an archive' && containers=on
fi
if [ "$containers" = off ]; then
  inputs=(samples/*.bck samples/*.tap $(ls tests/fuzz/corpus/* | grep -v '/container'))
fi
failed=0
compare() {  # what, then the arguments; standard input from $stdin
  local what=$1; shift
  "$native" "$@" <"$stdin" >"$work/native.out" 2>"$work/native.err"; echo "status $?" >>"$work/native.err"
  "${runner[@]}" "$BCKINFO_TEST_BINARY" "$@" <"$stdin" >"$work/test.out" 2>"$work/test.err"; echo "status $?" >>"$work/test.err"
  if ! cmp -s "$work/native.out" "$work/test.out" || ! cmp -s "$work/native.err" "$work/test.err"; then
    echo "differs: $what"
    diff <(cat "$work/native.out" "$work/native.err") <(cat "$work/test.out" "$work/test.err") | head -20
    failed=1
  fi
}
for mode in "" -q -v -j "-j -v"; do
  stdin=/dev/null
  # shellcheck disable=SC2086
  compare "bckinfo $mode (every file)" $mode "${inputs[@]}"
  for input in "${inputs[@]}"; do
    stdin=$input
    # shellcheck disable=SC2086
    compare "bckinfo $mode -- - <$input" $mode -- -
  done
done
[ $failed = 0 ] && echo "same output as the native build for ${#inputs[@]} inputs in 5 modes"
exit $failed
