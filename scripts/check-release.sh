#!/usr/bin/env bash
# Static checks of the release program: a 32-bit Windows GUI program that
# imports only DLLs that every Windows system has, and carries its manifest
# and its icon. Reports its size.
#   scripts/check-release.sh build/win32/tollimer.exe
set -euo pipefail
exe=$1
dump=$(i686-w64-mingw32-objdump -p "$exe")
fail() { echo "FAIL: $*" >&2; exit 1; }

grep -q 'file format pei-i386' <<<"$dump" || fail "not a 32-bit (i386) PE file"
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$dump" || fail "not a GUI subsystem program"

system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|wininet|msvcrt|shlwapi|uxtheme|version|ws2_32)\.dll$'
imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$dump" | sort -u)
[ -n "$imports" ] || fail "no import table found"
while read -r dll; do
  grep -Eq "$system_dlls" <<<"$dll" || fail "imports $dll, which is not a system DLL"
done <<<"$imports"

resources=$(wrestool -l "$exe")
grep -q -- '--type=24 ' <<<"$resources" || fail "no application manifest"
grep -q 'type=group_icon' <<<"$resources" || fail "no icon"
wrestool -x --raw --type=24 "$exe" | grep -q 'Microsoft.Windows.Common-Controls' || fail "the manifest does not ask for the common controls"

echo "ok: 32-bit GUI program with manifest and icon, $(stat -c %s "$exe") bytes, imports: $(tr '\n' ' ' <<<"$imports")"
