#!/usr/bin/env bash
# Builds everything and runs every test: the native (host) build, the 64-bit
# Windows build under wine64 on a virtual display, the static checks of
# the 32-bit release program, and the fuzz build (clang with ASan and UBSan:
# the picture tests under the sanitizers, and ten seconds of fuzzing per
# target from its seed corpus). Installs whatever is missing first.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh || exit 1
scripts/build-deps.sh x86_64-w64-mingw32 || exit 1
scripts/build-deps.sh i686-w64-mingw32 || exit 1

status=0
for preset in host win64 e2e win32 fuzz; do
  echo "== $preset"
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; then
    ctest --preset "$preset" || status=1
  else
    echo "build of $preset failed" >&2
    status=1
  fi
done
exit $status
