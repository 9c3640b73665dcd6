#!/usr/bin/env bash
# Start-up under Wine: the time from starting the process to its window being
# shown (mapped on the X display), for tollimer.exe and for a minimal Win32
# program that shows one window, measured side by side in one Wine session,
# interleaved, RUNS times each. Prints the medians and their ratio.
#   bench/startup.sh [RUNS]      (after building the win64 preset)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=build/win64
cmake --build "$build" --target tollimer minimal_window >/dev/null

session=build/startup-wine
scripts/wine/session.sh start "$session"
trap 'scripts/wine/session.sh stop "$session"' EXIT
source scripts/wine/env.sh "$session"

# Milliseconds from the start of the process to its window being visible.
measure() {
  local start end program
  start=$(date +%s%N)
  scripts/wine/exec.sh "$session" "$1" &
  program=$!
  # Polled in a tight loop: xdotool's own --sync waits half a second between looks.
  until xdotool search --onlyvisible --name '^Tollimer$' >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s%N)
  kill "$program"
  wait "$program" || true
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure "$build/tollimer.exe" >/dev/null  # the first start warms Wine's caches
: > "$session/tollimer.ms"
: > "$session/minimal.ms"
for _ in $(seq "$runs"); do
  measure "$build/tollimer.exe" >> "$session/tollimer.ms"
  measure "$build/bench/minimal_window.exe" >> "$session/minimal.ms"
done
tollimer=$(median < "$session/tollimer.ms")
minimal=$(median < "$session/minimal.ms")
echo "start-up to window shown, median of $runs: tollimer.exe ${tollimer} ms, minimal Win32 program ${minimal} ms, ratio $(awk "BEGIN { printf \"%.2f\", $tollimer / $minimal }")"
