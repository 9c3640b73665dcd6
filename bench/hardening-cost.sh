#!/usr/bin/env bash
# What the release program's hardening costs, before and after in one run:
# the 32-bit program and the decode benchmark built twice from this tree,
# once as released (stack protection, fortified calls, NO_SEH; its libraries
# built the same way) and once without any of it (-DTOLLIMER_HARDEN=OFF, the
# libraries built with TOLLIMER_HARDEN=0). Prints both programs' sizes, then
# runs the two benchmarks in turn, ROUNDS times each, under the i386
# emulation and prints the median time per decode of each input.
#   bench/hardening-cost.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
triple=i686-w64-mingw32

scripts/deps/build-deps.sh $triple
TOLLIMER_HARDEN=0 scripts/deps/build-deps.sh $triple
build() {  # build FOLDER CMAKE_OPTIONS...
  local folder=$1
  shift
  cmake --preset win32 -B "$folder" -DTOLLIMER_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$folder" --target tollimer decode_bench >/dev/null
}
build build/bench-hardened
build build/bench-plain -DTOLLIMER_HARDEN=OFF -DTOLLIMER_DEPS_PREFIX="$PWD/build/deps/$triple-plain"
inputs=build/bench-inputs
[ -f $inputs/.complete ] || bench/picture-inputs.sh $inputs >/dev/null

echo "tollimer.exe: without hardening $(stat -c %s build/bench-plain/tollimer.exe) bytes," \
     "hardened $(stat -c %s build/bench-hardened/tollimer.exe) bytes"

session=build/bench-wine32
scripts/wine/session.sh start $session --i386 >/dev/null
trap 'scripts/wine/session.sh stop $session' EXIT
results=$(mktemp -d)
for round in $(seq "$rounds"); do
  for kind in plain hardened; do
    scripts/wine/exec.sh $session "build/bench-$kind/bench/decode_bench.exe" "$PWD/$inputs" 9 |
      tr -d '\r' >> "$results/$kind"
  done
  echo "round $round of $rounds done" >&2
done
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
