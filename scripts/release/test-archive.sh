#!/usr/bin/env bash
# Packs the Windows-side test programs of a 32-bit build into one archive
# that runs them on a Windows machine: run-tests.cmd and its read-me
# (docs/release-tests-readme.txt), the program under test at the top, and
# under tests\ the runner (tests/bundle/runner_main.cpp), every test program
# that the build registers (tests/test-programs.txt) and what they start or
# read beside themselves, at the same places as in the build, where the test
# programs look for them; and the project's licence with the third-party
# notices of every program in it (LICENSE.txt, THIRD-PARTY-NOTICES.txt),
# checked against their linker maps.
#
#   scripts/release/test-archive.sh BUILD_DIR PROGRAM.exe VERSION TIME OUT.zip
#
# BUILD_DIR is a build of the win32 preset with its tests; PROGRAM.exe the
# program that the tests start (the release program), with its tollimer.map
# beside it; TIME the files' time
# (the commit's, in seconds since 1970). Like the program's archive, the
# same inputs give the same bytes: fixed order, times and permissions, no
# extra fields.
set -euo pipefail
[ $# = 5 ] || { echo "usage: $0 BUILD_DIR PROGRAM.exe VERSION TIME OUT.zip" >&2; exit 2; }
build=$(cd "$1" && pwd) program=$2 version=$3 time=$4 out=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
export LC_ALL=C TZ=UTC

list=$build/tests/test-programs.txt
[ -s "$list" ] || { echo "test-archive.sh: $list is missing; build the tests first" >&2; exit 1; }
# Beside the test programs: the runner, the programs that the user-interface
# tests start (the recorders that stand in for the QQ client and the browser,
# the program without a browser control, another program's window) and the
# decoders' fixtures.
companions=(tests/bundle/test_runner.exe tests/ui/tencent_recorder.exe tests/ui/command_recorder.exe
            tests/ui/tollimer_without_browser.exe tests/ui/other_program.exe)
mapfile -t programs < <(tr -d '\r' < "$list")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for file in "${programs[@]}" "${companions[@]}"; do
  [ -f "$build/$file" ] || { echo "test-archive.sh: $build/$file is missing" >&2; exit 1; }
  install -D -m 0644 "$build/$file" "$stage/$file"
done
[ -d "$build/tests/picture/fixtures" ] || { echo "test-archive.sh: no fixtures in $build/tests/picture" >&2; exit 1; }
mkdir -p "$stage/tests/picture"
cp -r "$build/tests/picture/fixtures" "$stage/tests/picture/fixtures"
cp "$list" "$stage/tests/test-programs.txt"
cp "$program" "$stage/tollimer.exe"
# Windows' own line ends, for cmd and Notepad.
sed 's/$/\r/' "$root/tests/bundle/run-tests.cmd" > "$stage/run-tests.cmd"
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$root/docs/release-tests-readme.txt" > "$stage/README-tests.txt"
# The project's licence, and the notices of every component that any of the
# archive's programs links (GoogleTest besides the program's own), from the
# linker maps that the build writes beside the program and into maps/.
maps=("$(dirname "$program")/tollimer.map")
for file in "${programs[@]}" "${companions[@]}"; do
  maps+=("$build/maps/$(basename "$file" .exe).map")
done
for map in "${maps[@]}"; do
  [ -f "$map" ] || { echo "test-archive.sh: no linker map $map" >&2; exit 1; }
done
sed 's/$/\r/' "$root/LICENSE" > "$stage/LICENSE.txt"
"$root/scripts/release/notices.py" --title "Tollimer $version tests" "${maps[@]}" "$stage/THIRD-PARTY-NOTICES.txt" >/dev/null
sed -i 's/$/\r/' "$stage/THIRD-PARTY-NOTICES.txt"

find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -exec touch -h -d "@$time" {} +
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
rm -f "$out"
(cd "$stage" && find . -type f | sed 's|^\./||' | sort | zip -q -X -D "$out" -@)
"$root/scripts/release/check-notices.py" "$out" "${maps[@]}" >/dev/null || { rm -f "$out"; exit 1; }
