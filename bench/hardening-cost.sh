#!/usr/bin/env bash
# What the hardening costs, before and after in one run: the program and the
# decode benchmark built twice from this tree, once as released (stack
# protection, fortified calls, NO_SEH; the libraries built the same way) and
# once without any of it (-DTOLLIMER_HARDEN=OFF, the libraries built with
# TOLLIMER_HARDEN=0). Prints the 32-bit programs' sizes, then runs the two
# benchmarks in turn, ROUNDS times each (each first in every other round),
# and prints the median time per decode of each input: the 32-bit release
# configuration under the i386 emulation, and the 64-bit build of the same
# code under wine64, on the machine's own processor.
#   bench/hardening-cost.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-6}
inputs=build/bench-inputs
[ -f $inputs/.complete ] || bench/picture-inputs.sh $inputs >/dev/null

build() {  # build FOLDER PRESET CMAKE_OPTIONS...
  local folder=$1 preset=$2
  shift 2
  cmake --preset "$preset" -B "$folder" -DTOLLIMER_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$folder" --target tollimer decode_bench >/dev/null
}

measure() {  # measure PRESET TRIPLE [--i386]
  local preset=$1 triple=$2 arch=${3:-}
  scripts/deps/build-deps.sh "$triple"
  TOLLIMER_HARDEN=0 scripts/deps/build-deps.sh "$triple"
  build "build/bench-$preset-hardened" "$preset"
  build "build/bench-$preset-plain" "$preset" -DTOLLIMER_HARDEN=OFF -DTOLLIMER_DEPS_PREFIX="$PWD/build/deps/$triple-plain"
  echo
  echo "$preset: tollimer.exe without hardening $(stat -c %s "build/bench-$preset-plain/tollimer.exe") bytes," \
       "hardened $(stat -c %s "build/bench-$preset-hardened/tollimer.exe") bytes"
  local session=build/bench-wine-$preset results
  scripts/wine/session.sh start "$session" $arch >/dev/null
  results=$(mktemp -d)
  for round in $(seq "$rounds"); do
    local order="plain hardened"
    [ $((round % 2)) = 1 ] || order="hardened plain"
    for kind in $order; do
      scripts/wine/exec.sh "$session" "build/bench-$preset-$kind/bench/decode_bench.exe" "$PWD/$inputs" 9 |
        tr -d '\r' >> "$results/$kind"
    done
  done
  scripts/wine/session.sh stop "$session"
  # Median over the rounds of each input's time.
  python3 - "$results" <<'PY'
import statistics, sys
times = {}
for kind in ("plain", "hardened"):
    for line in open(f"{sys.argv[1]}/{kind}"):
        name, value = line.split()
        times.setdefault(name, {}).setdefault(kind, []).append(float(value))
print("| input | without hardening (µs) | hardened (µs) | change |")
print("|---|---:|---:|---:|")
for name, kinds in times.items():
    plain, hardened = statistics.median(kinds["plain"]), statistics.median(kinds["hardened"])
    print(f"| {name} | {plain:,.1f} | {hardened:,.1f} | {100 * (hardened / plain - 1):+.1f}% |")
PY
  rm -rf "$results"
}

measure win32 i686-w64-mingw32 --i386
measure win64 x86_64-w64-mingw32
