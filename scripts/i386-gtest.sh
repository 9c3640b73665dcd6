#!/usr/bin/env bash
# Runs a GoogleTest program of the 32-bit build in the i386 test session kept
# in STATE_DIR (wine-session.sh start STATE_DIR --i386).
#   scripts/i386-gtest.sh STATE_DIR program.exe [args...]
#
# qemu 7.2's user-mode emulation now and then kills a multi-threaded Wine
# process outright ("qemu: uncaught target signal 11", or "wine client error"
# when a reply from the wineserver lands on a clobbered pointer after a
# signal), or leaves it hanging idle: the same program passes on the next
# run, and its 64-bit twin always does. Such a run ends without a verdict
# (a hung one after $TOLLIMER_WINE_TIMEOUT seconds, 150 unless set), so the cases it had not
# passed yet run again. A case that fails its checks fails at once; a case
# that ends the program three runs in a row fails too.
#
# Cases that the emulation cannot run at all are named in
# $TOLLIMER_I386_SKIP (GoogleTest patterns joined by ':'), with the reason in
# $TOLLIMER_I386_SKIP_REASON; they are left out, and said so.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
state=$1 program=$2
shift 2

passed=()
if [ -n "${TOLLIMER_I386_SKIP:-}" ]; then
  echo "i386 emulation: skipped $TOLLIMER_I386_SKIP: ${TOLLIMER_I386_SKIP_REASON:-}"
  IFS=: read -r -a passed <<<"$TOLLIMER_I386_SKIP"
fi
stalls=0
while :; do
  filter="*-$(IFS=:; echo "${passed[*]}")"
  output=$(TOLLIMER_WINE_TIMEOUT=${TOLLIMER_WINE_TIMEOUT:-150} \
    "$here/wine-exec.sh" "$state" "$program" "$@" --gtest_filter="$filter" 2>&1)
  result=$?
  printf '%s\n' "$output"
  [ $result = 0 ] && exit 0
  # A verdict: the program's fault, never run again.
  grep -q '^\[  FAILED  \]' <<<"$output" && exit 1
  # Passed and skipped cases are done with.
  mapfile -t newly < <(sed -n 's/^\[  *\(OK\|SKIPPED\) \] \([^ ]*\).*/\2/p' <<<"$output" | tr -d '\r')
  if [ ${#newly[@]} = 0 ]; then
    stalls=$((stalls + 1))
    if [ $stalls -ge 3 ]; then
      echo "i386 emulation: the program ended without a verdict three times in a row (exit $result)" >&2
      exit 1
    fi
  else
    stalls=0
    passed+=("${newly[@]}")
  fi
  echo "i386 emulation: the program ended without a verdict (exit $result) after ${#passed[@]} cases passed, skipped or left out; running the rest again" >&2
done
