#!/usr/bin/env bash
# Builds static libjpeg (jpeg62 interface) and libpng (and, for the 32-bit
# release program, zlib) for one mingw target from Debian's source packages,
# into build/deps/<triple>. Does nothing when that prefix is already complete.
# `fuzz` builds them natively with clang under the fuzz build's sanitizers and
# coverage, so that the fuzzers see into the decoders and ASan checks every
# access the libraries make to our buffers.
#   scripts/deps/build-deps.sh x86_64-w64-mingw32|i686-w64-mingw32|fuzz
set -euo pipefail

triple=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$root/build/deps
# The Windows libraries are built with stack protection and fortified C
# library calls; TOLLIMER_HARDEN=0 builds them without, into <triple>-plain,
# to measure what the hardening costs (bench/hardening-cost.sh).
harden=${TOLLIMER_HARDEN:-1}
prefix=$deps/$triple
[ "$harden" = 1 ] || [ "$triple" = fuzz ] || prefix=$deps/$triple-plain
stamp=$prefix/.complete
# Raised whenever the way a target's libraries are built changes, so that an
# older build is made again.
case $triple in
  x86_64-*) recipe=4 ;;
  i686-*) recipe=6 ;;
  fuzz) recipe=1 ;;
  *) echo "unknown target $triple" >&2; exit 2 ;;
esac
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
fetch zlib zlib

# The 32-bit build is the release program, which decodes small avatars: it
# takes the libraries built for size, without libjpeg-turbo's SIMD code and
# without unwind tables (C code that never throws needs none), and a zlib of
# its own built the same way. Their formatted output and input (error texts,
# libjpeg's JPEGMEM variable) goes to the system's C library instead of
# mingw-w64's own printf and scanf, which would add 60 KB for paths the
# program never takes. Build paths are mapped away so that they cannot reach
# the program.
case $triple in
  x86_64-*) processor=AMD64 build_type=Release simd=ON cflags="" own_zlib=0 ;;
  i686-*) processor=X86 build_type=MinSizeRel simd=OFF own_zlib=1
    cflags="-fno-asynchronous-unwind-tables -fno-unwind-tables -D__USE_MINGW_ANSI_STDIO=0 -ffile-prefix-map=$deps=/deps" ;;
  # The C code paths only (no SIMD), as in the release program; the flags of
  # the `fuzz` preset.
  fuzz) build_type=RelWithDebInfo simd=OFF own_zlib=0
    cflags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" ;;
esac
# Each function in a section of its own, so that the program's link drops
# what it never calls (the encoders, libpng's writing side).
cflags="-ffunction-sections -fdata-sections $cflags"
# These libraries parse what comes from the network: a stack canary in every
# function with an array or an address-taken local, and the C library's
# checked copies where the buffer sizes are known (the program links libssp
# statically for both).
if [ "$triple" != fuzz ] && [ "$harden" = 1 ]; then
  cflags="$cflags -fstack-protector-strong -D_FORTIFY_SOURCE=2"
fi
common=(
  -G Ninja -DCMAKE_BUILD_TYPE=$build_type
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_C_FLAGS="$cflags"
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
)
if [ "$triple" = fuzz ]; then
  common+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_INSTALL_LIBDIR="$prefix/lib")
else
  common+=(
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=$processor
    -DCMAKE_C_COMPILER=$triple-gcc-posix -DCMAKE_CXX_COMPILER=$triple-g++-posix
    -DCMAKE_RC_COMPILER=$triple-windres
    -DCMAKE_FIND_ROOT_PATH="/usr/$triple;$prefix"
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
  )
fi
work=$deps/work-$triple
rm -rf "$work"
record=$root/scripts/deps/compile-record.py
# libjpeg-turbo stamps its build with the date; the date of the source
# package instead, so that a build made on another day is the same.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$src/libjpeg-turbo/debian/changelog" -STimestamp)
export SOURCE_DATE_EPOCH

cmake -S "$src/libjpeg-turbo" -B "$work/jpeg" "${common[@]}" -Wno-dev --no-warn-unused-cli --log-level=ERROR \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DWITH_JPEG8=OFF -DWITH_SIMD=$simd -DCMAKE_ASM_NASM_COMPILER=nasm >/dev/null
cmake --build "$work/jpeg" >/dev/null
cmake --install "$work/jpeg" >/dev/null

zlib_library=/usr/$triple/lib/libz.a zlib_include=/usr/$triple/include
[ "$triple" = fuzz ] && zlib_library=/usr/lib/x86_64-linux-gnu/libz.a zlib_include=/usr/include
if [ $own_zlib = 1 ]; then
  # zlib's own build makes a DLL as well; the static library is a handful of
  # files, compiled here one by one and archived without time stamps.
  mkdir -p "$work/zlib" "$prefix/lib" "$prefix/include"
  objects=()
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    # shellcheck disable=SC2206
    compile=($triple-gcc-posix -Os -DNDEBUG $cflags -c "$src/zlib/$c.c" -o "$work/zlib/$c.o")
    "${compile[@]}"
    "$record" add "$work/zlib/compile_commands.json" -- "${compile[@]}"
    objects+=("$work/zlib/$c.o")
  done
  $triple-ar rcsD "$prefix/lib/libz.a" "${objects[@]}"
  cp "$src/zlib/zlib.h" "$src/zlib/zconf.h" "$prefix/include/"
  zlib_library=$prefix/lib/libz.a zlib_include=$prefix/include
fi

cmake -S "$src/libpng" -B "$work/png" "${common[@]}" -Wno-dev --no-warn-unused-cli --log-level=ERROR \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$zlib_library" -DZLIB_INCLUDE_DIR="$zlib_include" >/dev/null
cmake --build "$work/png" >/dev/null
cmake --install "$work/png" >/dev/null

# How every object was compiled, beside the libraries: the release check
# finds each object that the program links among them by its bytes and reads
# its flags (stack protection, fortified calls).
commands=("$work/jpeg/compile_commands.json" "$work/png/compile_commands.json")
[ $own_zlib = 0 ] || commands+=("$work/zlib/compile_commands.json")
"$record" write "$prefix/lib/compile_commands.json" "${commands[@]}"
rm -rf "$work"
echo "$recipe" > "$stamp"
