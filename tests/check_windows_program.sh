#!/usr/bin/env bash
# bckinfo.exe (BCKINFO_TEST_BINARY) starts on a Windows that has nothing
# installed: it imports the system's own DLLs alone, a fixed list, so that
# nothing linked by name from a build machine's packages (zlib1.dll, say)
# creeps in. And its zip, beside it, holds the program and its texts, each
# with CR LF line ends, the README being the Windows one.
# Usage: check_windows_program.sh. Exit 77: no Windows program to check.
set -uo pipefail
exe=${BCKINFO_TEST_BINARY:-}
case $exe in *.exe) ;; *) echo "BCKINFO_TEST_BINARY is no Windows program: nothing to check"; exit 77 ;; esac
failed=0
fail() { echo "FAIL: $*"; failed=1; }

imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -f | tr '\n' ' ')
[ "$imports" = "ADVAPI32.dll KERNEL32.dll msvcrt.dll SHELL32.dll " ] || fail "bckinfo.exe imports: $imports"

zip=$(ls "$(dirname "$exe")"/bckinfo-*-win64.zip 2>/dev/null | head -n 1)
if [ -z "$zip" ]; then
  fail "no bckinfo-*-win64.zip beside $exe"
else
  top=$(basename "$zip" .zip)
  members=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  expected=$(printf "$top/%s\n" "" bckinfo.exe bckinfo.1.txt CHANGELOG.md LICENSE README.txt | sort | tr '\n' ' ')
  [ "$members" = "$expected" ] || fail "the zip holds: $members"
  cmp -s <(unzip -p "$zip" "$top/bckinfo.exe") "$exe" || fail "the zip's bckinfo.exe is not $exe"
  for text in bckinfo.1.txt CHANGELOG.md LICENSE README.txt; do
    lines=$(unzip -p "$zip" "$top/$text" | wc -l)
    crlf=$(unzip -p "$zip" "$top/$text" | grep -c $'\r$')
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
  done
  unzip -p "$zip" "$top/README.txt" | grep -q 'PowerShell' || fail "README.txt is not the Windows text"
fi
[ $failed = 0 ] && echo "bckinfo.exe imports $imports; $(basename "$zip") holds it and its texts with CR LF"
exit $failed
