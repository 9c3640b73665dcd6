#!/usr/bin/env bash
# scripts/release/check-notices.py must pass the notices that notices.py
# writes for a program, and fail, for the right reason, when a library is
# added to the link without a notice, when a component's notice or the
# acknowledgement that libjpeg's licence asks for is missing, and when the
# archive lacks the notices or the project's licence. The programs are small
# ones linked here with the release build's libjpeg and zlib (build/deps).
#   tests/release/check-notices-test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
release=$tree/scripts/release
deps=$tree/build/deps/i686-w64-mingw32
[ -f "$deps/lib/libjpeg.a" ] || { echo "FAILED: no $deps/lib/libjpeg.a: run scripts/deps/build-deps.sh i686-w64-mingw32"; exit 1; }
work=$(mktemp -d /tmp/tollimer-notices-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

cat > main.c <<'EOF'
#include <stdio.h>
#include <jpeglib.h>
#include <zlib.h>
#ifdef WITH_PNG
#include <png.h>
#endif
int extra(void);
int main(void) {
  struct jpeg_error_mgr errors;
  jpeg_std_error(&errors);
#ifdef WITH_EXTRA
  extra();
#endif
#ifdef WITH_PNG
  png_access_version_number();
#endif
  return zlibVersion()[0] == 0;
}
EOF
# A library from elsewhere, as a third party's would come: not compiled by
# the build, so not our code.
echo 'int extra(void) { return 1; }' > extra.c
i686-w64-mingw32-gcc -c extra.c -o extra.o && i686-w64-mingw32-ar rcs libextra.a extra.o || exit 1
# The programs built by CMake, as the program is, so that the map's reading
# knows our code by the build's compile commands. The libraries are built
# with stack protection: libssp comes in, as in the release program.
cat > CMakeLists.txt <<END
cmake_minimum_required(VERSION 3.25)
project(NoticesTest C)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
include_directories($deps/include)
link_directories($deps/lib)
add_executable(plain main.c)
target_link_libraries(plain PRIVATE jpeg z)
add_executable(with-extra main.c)
target_compile_definitions(with-extra PRIVATE WITH_EXTRA)
target_link_libraries(with-extra PRIVATE $work/libextra.a jpeg z)
# A second program of the same archive that links one more component.
add_executable(with-png main.c)
target_compile_definitions(with-png PRIVATE WITH_PNG)
target_link_libraries(with-png PRIVATE png16 jpeg z)
foreach(program plain with-extra with-png)
  target_link_options(\${program} PRIVATE -static -fstack-protector-strong -Wl,-Map=$work/build/\${program}.map)
endforeach()
END
cmake -S . -B build -G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=i686-w64-mingw32-gcc-posix \
  -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null && cmake --build build >/dev/null ||
  { echo "FAILED: the test programs do not build"; exit 1; }
"$release/notices.py" --sources "$tree/build/deps/src" build/plain.map plain.txt >/dev/null || exit 1
"$release/notices.py" --sources "$tree/build/deps/src" build/with-extra.map with-extra.txt >/dev/null || exit 1
printf 'Permission is hereby granted, free of charge\n' > LICENSE.txt

# What is done to the notices before the check.
both_programs() { "$release/notices.py" --sources "$tree/build/deps/src" build/plain.map build/with-png.map "$1" >/dev/null; }
without_zlib() { awk '/^==== zlib ====$/ { skip = 1; next } /^==== / { skip = 0 } !skip' plain.txt > "$1"; }
without_acknowledgement() { grep -v '^This software is based in part on the work of the Independent JPEG Group\.$' plain.txt > "$1"; }
archive() {  # ARCHIVE FILES...: a zip as release.sh writes it
  local name=$1
  shift
  mkdir -p stage && rm -f stage/* && cp "$@" stage/ && (cd stage && zip -q -X -D "../$name" ./*)
}
as_archive() { cp plain.txt THIRD-PARTY-NOTICES.txt && archive whole.zip THIRD-PARTY-NOTICES.txt LICENSE.txt; }
archive_without_notices() { archive no-notices.zip LICENSE.txt; }
archive_without_licence() { cp plain.txt THIRD-PARTY-NOTICES.txt && archive no-licence.zip THIRD-PARTY-NOTICES.txt; }

failures=0
# case | how the notices are made | the notices checked | the map | what the check must say
cases=(
  "the notices of the program|true|plain.txt|build/plain.map|ok: the notices of"
  "a library added to the link without a notice|true|with-extra.txt|build/with-extra.map|libextra.a is linked in, and no notice is known for it"
  "a component's notice missing|without_zlib cut.txt|cut.txt|build/plain.map|FAIL: zlib is linked in (libz.a) without its notice"
  "libjpeg's acknowledgement missing|without_acknowledgement cut.txt|cut.txt|build/plain.map|FAIL: the notices do not state, as the licence of libjpeg-turbo asks"
  "the release archive|as_archive|whole.zip|build/plain.map|ok: the notices of"
  "the notices of two programs, for both|both_programs both.txt|both.txt|build/plain.map build/with-png.map|ok: the notices of"
  "the notices of one program, for two|true|plain.txt|build/plain.map build/with-png.map|FAIL: libpng is linked in (libpng16.a) without its notice"
  "an archive without the notices|archive_without_notices|no-notices.zip|build/plain.map|FAIL: no-notices.zip holds no THIRD-PARTY-NOTICES.txt"
  "an archive without the licence|archive_without_licence|no-licence.zip|build/plain.map|FAIL: no-licence.zip holds no LICENSE.txt"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name make notices map expected <<<"$row"
  eval "$make" || { echo "FAILED: $name: cannot make the notices"; failures=$((failures + 1)); continue; }
  # shellcheck disable=SC2086  # the maps, as many as the row names
  said=$("$release/check-notices.py" "$notices" $map 2>&1)
  status=$?
  if [ "${expected#ok}" != "$expected" ]; then want_status=0; else want_status=1; fi
  if [ $status = $want_status ] && grep -qF -- "$expected" <<<"$said"; then
    echo "passed: $name"
  else
    echo "FAILED: $name: exit $status, said:"
    sed 's/^/    /' <<<"$said"
    echo "    expected: $expected"
    failures=$((failures + 1))
  fi
done
[ $failures = 0 ]
