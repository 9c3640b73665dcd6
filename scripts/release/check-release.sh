#!/usr/bin/env bash
# Checks the release program: a 32-bit Windows GUI program of at most
# 500,000 bytes that imports (and delay-loads) only DLLs that every Windows
# system has, carries its icon, a version resource (product name, file
# description, version, copyright line) and a manifest that asks for the
# common controls and names the supported Windows versions (7 to 11), with
# the same version in both (check-papers.py); and that it is hardened
# (check-hardening.py: ASLR with base relocations, DEP, NO_SEH with no code
# that could register an SEH handler, every object of our code and the
# picture libraries compiled with stack protection and fortified calls,
# canaries and a checked call in the code), read from the program (with
# pefile and capstone), the linker map that lies next to it (PROGRAM.map)
# and the compile commands of its build folder and of the libraries.
# Reports its size.
#
#   scripts/release/check-release.sh [--second-build] PROGRAM.exe
#
# With --second-build the program is built a second time and the two must be
# equal byte for byte. What varies: the folder (a copy of the source tree
# that holds PROGRAM's build folder, at a path of another length), a clean
# build folder, the libraries of build/deps built again from their unpacked
# Debian sources inside the copy (scripts/deps/build-deps.sh, where the tree
# has it), the time zone, the locale, and the clock, moved 1,000 days ahead
# for every process of the second build (faketime): a build time that
# reaches the program makes the two differ.
set -euo pipefail

limit=500000
second_build=0
if [ "${1:-}" = --second-build ]; then second_build=1; shift; fi
[ $# = 1 ] || { echo "usage: $0 [--second-build] PROGRAM.exe" >&2; exit 2; }
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$exe" ] || fail "$exe does not exist"
map=${exe%.exe}.map
[ -f "$map" ] || fail "no linker map $map next to the program"
papers=$("$here/check-papers.py" "$exe" "$map" 2>&1) || fail "${papers#FAIL: }"
manifest_version=$(sed -n 's/^version=//p' <<<"$papers")
imports=$(sed -n 's/^imports=//p' <<<"$papers")
delay_imports=$(sed -n 's/^delay-imports=//p' <<<"$papers")

size=$(stat -c %s "$exe")
[ "$size" -le $limit ] || fail "$size bytes, more than the $limit allowed"

hardening=$("$here/check-hardening.py" "$exe" "$map" 2>&1) || fail "${hardening#FAIL: }"

if [ $second_build = 1 ]; then
  exe_dir=$(cd "$(dirname "$exe")" && pwd)
  build_dir=$exe_dir
  while [ ! -f "$build_dir/CMakeCache.txt" ] && [ "$build_dir" != / ]; do build_dir=$(dirname "$build_dir"); done
  [ -f "$build_dir/CMakeCache.txt" ] || fail "$exe is not in a CMake build folder"
  source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build_dir/CMakeCache.txt")
  relative=${exe_dir#"$build_dir"}
  target=$(basename "$exe" .exe)
  work=$(mktemp -d /tmp/tollimer-second-build.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  # Another folder, of another length, so that a build path left in the
  # program shows.
  copy=$work/elsewhere/source
  mkdir -p "$copy"
  tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$copy" -xf -
  # The libraries' sources as Debian ships them, unpacked; built anew.
  if [ -x "$copy/scripts/deps/build-deps.sh" ] && [ -d "$source_dir/build/deps/src" ]; then
    mkdir -p "$copy/build/deps" && cp -a "$source_dir/build/deps/src" "$copy/build/deps/src"
  fi
  locale=zh_CN.UTF-8
  [ "$(locale 2>/dev/null | sed -n 's/^LC_CTYPE="\?\([^"]*\)"\?$/\1/p')" != "$locale" ] || locale=C.UTF-8
  echo "second build of $target in $copy, locale $locale, the clock 1,000 days ahead" >&2
  (
    cd "$copy"
    export TZ=Pacific/Kiritimati LC_ALL=$locale
    if [ -d build/deps/src ]; then
      faketime -f +1000d scripts/deps/build-deps.sh i686-w64-mingw32 >/dev/null 2>&1
    fi &&
      # Only the program: the tests' set-up has no part in it.
      faketime -f +1000d cmake --preset win32 -DTOLLIMER_BUILD_TESTS=OFF >/dev/null &&
      faketime -f +1000d cmake --build --preset win32 --target "$target" -j2 >/dev/null
  ) || fail "the second build failed"
  second=$copy/build/win32$relative/$target.exe
  cmp -s "$exe" "$second" || fail "a second clean build differs from $exe ($(cmp "$exe" "$second" | head -1))"
  reproducible=", a second clean build equal byte for byte"
fi

echo "ok: 32-bit GUI program, version $manifest_version, $size bytes (limit $limit)${reproducible:-}, imports: $imports${delay_imports:+, delay-loaded: $delay_imports}"
echo "$hardening"
