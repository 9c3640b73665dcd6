#!/bin/bash
# Fuzzes one target of the `fuzz` build until the fuzzer itself has used a
# given amount of CPU time (user + system), then stops it and prints its
# figures. CPU time rather than libFuzzer's -max_total_time, which counts wall
# time and so gives less fuzzing on a busy machine.
#
#   scripts/fuzz/fuzz-long.sh TARGET CPU_SECONDS
#
# TARGET is a fuzz target's name without its prefix (gif, png, nickname...).
# New inputs go to build/fuzz/fuzz/corpus/TARGET (the committed seeds in
# fuzz/corpus/TARGET are read, never written); crashes, time-outs and the log
# go to build/fuzz/long/TARGET/. Build first: cmake --build --preset fuzz.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 TARGET CPU_SECONDS" >&2
  exit 2
fi
target=$1
budget=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
fuzzer=$root/build/fuzz/fuzz/fuzz_$target
seeds=$root/fuzz/corpus/$target
found=$root/build/fuzz/fuzz/corpus/$target
out=$root/build/fuzz/long/$target
[[ -x $fuzzer ]] || { echo "$fuzzer not built: cmake --build --preset fuzz" >&2; exit 2; }
[[ -d $seeds ]] || { echo "no seeds in $seeds" >&2; exit 2; }
mkdir -p "$found" "$out"

# A time-out of 60 s, not the test's 10: an input that decodes a large
# picture within the memory budget can take seconds under ASan on a busy core.
# The allocation limit is the test's (see fuzz/CMakeLists.txt).
"$fuzzer" -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 \
  -artifact_prefix="$out/" "$found" "$seeds" >"$out/log" 2>&1 &
pid=$!

cpu_seconds() {
  # utime and stime, fields 14 and 15 of /proc/PID/stat, in clock ticks
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $(( (fields[11] + fields[12]) / $(getconf CLK_TCK) ))
}

used=0
while kill -0 "$pid" 2>/dev/null; do
  used=$(cpu_seconds "$pid") || break
  if (( used >= budget )); then
    kill -INT "$pid"
    break
  fi
  sleep 5
done
status=0
wait "$pid" || status=$?

runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/log" | tail -1 | grep -o '[0-9]*$' || true)
echo "fuzz_$target: ${used} CPU-s, ${runs:-?} runs, exit status $status"
grep -E '^==[0-9]+==ERROR|^SUMMARY|deadly signal|Test unit written|libFuzzer: (timeout|out-of-memory)' "$out/log" || true
ls "$out" | grep -v '^log$' || echo "no crash, time-out or leak inputs written"
