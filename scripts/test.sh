#!/usr/bin/env bash
# Builds everything and runs every test: the native (host) build, the 64-bit
# Windows build under wine64 on a virtual display, the fuzz build (clang with
# ASan and UBSan: every native test program under the sanitizers, and ten
# seconds of fuzzing per target from its seed corpus), and the 32-bit release build (its
# static checks, and its test programs and the whole program under the i386
# Wine of an emulated chroot, see scripts/emulation/setup.sh; the test archive
# on Wine 8 and on Wine 10). Installs whatever is missing first. Each stage
# says how long it took.
set -uo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
stage() {
  local name=$1 start=$SECONDS result
  shift
  echo "== $name"
  "$@"
  result=$?
  echo "== $name: $((SECONDS - start)) s$([ $result = 0 ] || echo ", FAILED")"
  return $result
}

# CTest's own lines say only "Passed": after the tests, each test program's
# counts (listed, ran, passed, failed, skipped, disabled), the end-to-end
# session's and the soak's summary, as the tests wrote them.
build_and_test() {
  local result
  scripts/configure.sh "$1" >/dev/null && cmake --build --preset "$1" || { echo "build of $1 failed" >&2; return 1; }
  rm -rf "build/$1/test-summaries"
  ctest --preset "$1"
  result=$?
  cat "build/$1/test-summaries/"*.txt 2>/dev/null
  return $result
}

# Both widths must have run the same cases of the same programs (the soak
# differs by design: its seed and length; the test bundle and the window at
# a scaled display are the 32-bit build's alone, the label's cases with
# smoothed text the 64-bit build's).
same_cases() {
  local counts=()
  for preset in "$@"; do
    counts+=("$(cat "build/$preset/test-summaries/"*.txt 2>/dev/null | grep -v '^soak: \|^bundle\|^window: \|^smoothed text: ')")
  done
  if [ -n "${counts[0]}" ] && [ "${counts[0]}" = "${counts[1]}" ]; then
    echo "$1 and $2 ran the same cases"
  else
    echo "$1 and $2 did not run the same cases:" >&2
    diff <(echo "${counts[0]}") <(echo "${counts[1]}") >&2
    return 1
  fi
}

stage "packages" scripts/deps/install-packages.sh || exit 1

# The emulated environments (Debian 12's Wine 8 and Debian 13's Wine 10,
# scripts/emulation/setup.sh) are made mostly while the archive's packages
# download and unpack under the emulation, which the native stages need
# none of: their set-up runs beside the libraries and the native presets,
# and the 32-bit presets wait for it. What it did is printed when it is
# waited for.
mkdir -p build
setup_log=build/emulation-setup.log
(
  started=$SECONDS
  scripts/emulation/setup.sh bookworm trixie
  result=$?
  echo "(the set-up took $((SECONDS - started)) s, beside the stages above)"
  exit $result
) > "$setup_log" 2>&1 &
setup_pid=$!
emulated_environments() {
  local result
  wait "$setup_pid"
  result=$?
  cat "$setup_log"
  return $result
}

stage "libraries for x86_64-w64-mingw32" scripts/deps/build-deps.sh x86_64-w64-mingw32 || exit 1
stage "libraries for i686-w64-mingw32" scripts/deps/build-deps.sh i686-w64-mingw32 || exit 1
stage "libraries for the fuzz build" scripts/deps/build-deps.sh fuzz || exit 1
status=0
for preset in host win64 e2e fuzz; do
  stage "$preset" build_and_test "$preset" || status=1
done
stage "emulated 32-bit Windows environments (the rest of their set-up)" emulated_environments || status=1

# win32 runs the test archive on both Wines beside the build's own tests
# (its test preset runs three at a time); e2e32 is the end-to-end session
# against the 32-bit release configuration under the emulation: the same
# session as e2e's.
for preset in win32 e2e32; do
  stage "$preset" build_and_test "$preset" || status=1
done
same_cases win64 win32 || status=1
same_cases e2e e2e32 || status=1
echo "== all: $((SECONDS - started)) s$([ $status = 0 ] || echo ", FAILED")"
exit $status
