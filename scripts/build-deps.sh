#!/usr/bin/env bash
# Builds static libjpeg (jpeg62 interface) and libpng for one mingw target from
# Debian's source packages, into build/deps/<triple>. Does nothing when that
# prefix is already complete.
#   scripts/build-deps.sh x86_64-w64-mingw32|i686-w64-mingw32
set -euo pipefail

triple=$1
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$root/build/deps
prefix=$deps/$triple
stamp=$prefix/.complete
# Raised whenever the way the libraries are built changes, so that an older
# build is made again.
recipe=3
[ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ] && exit 0
rm -rf "$prefix"

src=$deps/src
mkdir -p "$src"
fetch() {  # unpacks one Debian source package, Debian's patches applied
  local pkg=$1 dir=$2
  [ -d "$src/$dir" ] && return
  (cd "$src" && rm -rf "$pkg"-* && apt-get source -qq --download-only "$pkg" >/dev/null 2>&1 || true)
  local dsc
  dsc=$(ls "$src"/"${pkg}"_*.dsc | sort -V | tail -1)
  (cd "$src" && dpkg-source --no-check -x "$dsc" "$dir" >/dev/null)
}
fetch libjpeg-turbo libjpeg-turbo
fetch libpng1.6 libpng

# The 32-bit build is the release program, which decodes small avatars: it
# takes the libraries built for size, without libjpeg-turbo's SIMD code.
case $triple in
  x86_64-*) processor=AMD64 build_type=Release simd=ON ;;
  i686-*) processor=X86 build_type=MinSizeRel simd=OFF ;;
  *) echo "unknown target $triple" >&2; exit 2 ;;
esac
common=(
  -G Ninja -DCMAKE_BUILD_TYPE=$build_type
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=$processor
  -DCMAKE_C_COMPILER=$triple-gcc-posix -DCMAKE_CXX_COMPILER=$triple-g++-posix
  -DCMAKE_RC_COMPILER=$triple-windres
  -DCMAKE_FIND_ROOT_PATH="/usr/$triple;$prefix"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
  # Each function in a section of its own, so that the program's link drops
  # what it never calls (the encoders, libpng's writing side).
  -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections"
)
work=$deps/work-$triple
rm -rf "$work"

cmake -S "$src/libjpeg-turbo" -B "$work/jpeg" "${common[@]}" -Wno-dev --log-level=ERROR \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DWITH_JPEG8=OFF -DWITH_SIMD=$simd -DCMAKE_ASM_NASM_COMPILER=nasm >/dev/null
cmake --build "$work/jpeg" >/dev/null
cmake --install "$work/jpeg" >/dev/null

cmake -S "$src/libpng" -B "$work/png" "${common[@]}" -Wno-dev --log-level=ERROR \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" >/dev/null
cmake --build "$work/png" >/dev/null
cmake --install "$work/png" >/dev/null

rm -rf "$work"
echo "$recipe" > "$stamp"
