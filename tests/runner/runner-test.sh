#!/usr/bin/env bash
# The test runner (scripts/wine/gtest.sh) against a program with faults put in
# on purpose (runner_faults.cpp): a clean run passes, and each fault fails the
# run with its reason.
#   tests/runner/runner-test.sh STATE_DIR runner_faults.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runner=$here/../../scripts/wine/gtest.sh
state=$1 program=$2
# A hang must end well before CTest's own time-out.
export TOLLIMER_TEST_TIMEOUT=${TOLLIMER_TEST_TIMEOUT_FOR_HANGS:-40}
status=0

expect() {  # expect pass|fail REASON FAULT
  local want=$1 reason=$2 fault=$3 output result
  output=$("$runner" "$state" "$program" ${fault:+--fault=$fault} 2>&1)
  result=$?
  local summary
  summary=$(grep '^gtest: ' <<<"$output" | tail -1)
  if { [ "$want" = pass ] && [ $result = 0 ]; } ||
     { [ "$want" = fail ] && [ $result != 0 ] && grep -qF -- "$reason" <<<"$summary"; }; then
    echo "ok: ${fault:-no fault}: $summary"
  else
    echo "WRONG: ${fault:-no fault}: expected $want${reason:+ ($reason)}, the runner gave exit $result" >&2
    printf '%s\n' "$output" | tail -20 >&2
    status=1
  fi
}

expect pass "" ""
expect fail "exit code" crash-in-teardown
expect fail "exit code" crash-at-exit
expect fail "stopped after" hang-in-teardown
expect fail "ran 2 of the 3 cases listed" fault-for-the-next-case
expect fail "ran 2 of the 3 cases listed" end-in-a-case
expect fail "2 of the 3 cases passed" skip-a-case
expect fail "2 of the 3 cases passed" not-applicable
expect fail "2 of the 3 cases passed" fail-a-case
exit $status
