#!/usr/bin/env bash
# Before a -test workflow runs the tests on a binary built by another
# workflow: that binary is there, or the one command that builds it.
set -euo pipefail
if [ -z "${BCKINFO_TEST_BINARY:-}" ]; then
  echo "BCKINFO_TEST_BINARY is not set: no binary to test" >&2
  exit 1
fi
if [ ! -f "$BCKINFO_TEST_BINARY" ]; then
  echo "$BCKINFO_TEST_BINARY does not exist: build it first (${BCKINFO_TEST_BUILT_BY:-with its workflow})" >&2
  exit 1
fi
