#!/usr/bin/env bash
# The test runner (scripts/testing/gtest.py) against a program with faults put
# in on purpose (runner_faults.cpp): a clean run passes, and each fault fails
# the run for its reason. Natively, or in a Wine test session:
#   tests/runner/runner-test.sh [--wine STATE_DIR] runner_faults[.exe]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runner=$here/../../scripts/testing/gtest.py
wine=()
if [ "${1:-}" = --wine ]; then wine=(--wine "$2"); shift 2; fi
program=$1
# A hang must end well before CTest's own time-out.
export TOLLIMER_TEST_TIMEOUT=${TOLLIMER_TEST_TIMEOUT_FOR_HANGS:-40}
status=0

# expect pass|fail TEXT FAULT [VARIABLE=VALUE...]: the runner's verdict, and a
# text that its summary line must hold (the reason of a failure).
expect() {
  local want=$1 text=$2 fault=$3 output result summary
  shift 3
  output=$(env "$@" "$runner" "${wine[@]}" "$program" ${fault:+--fault=$fault} 2>&1)
  result=$?
  summary=$(grep '^gtest: [^ ]*: listed\|^gtest: [^ ]*: listing' <<<"$output" | tail -1)
  if { [ "$want" = pass ] && [ $result = 0 ]; } || { [ "$want" = fail ] && [ $result != 0 ]; } &&
     grep -qF -- "$text" <<<"$summary"; then
    echo "ok: ${fault:-no fault}${1:+ with $*}: $summary"
  else
    echo "WRONG: ${fault:-no fault}${1:+ with $*}: expected $want ($text), the runner gave exit $result" >&2
    printf '%s\n' "$output" | tail -20 >&2
    status=1
  fi
}

expect pass "listed 3, ran 3, passed 3, failed 0, skipped 0, disabled 0: passed" ""
expect fail "exit code" crash-in-teardown
expect fail "exit code" crash-at-exit
expect fail "stopped after $TOLLIMER_TEST_TIMEOUT s" hang-in-teardown
# Under the i386 emulation each Wine command ends after a limit of its own
# (scripts/wine/env.sh): the run names that one where it is the shorter.
if [ ${#wine[@]} -gt 0 ] && [ -f "${wine[1]}/i386" ]; then
  expect fail "stopped after 25 s" hang-in-teardown TOLLIMER_WINE_TIMEOUT=25
fi
expect fail "no result file" fault-for-the-next-case
expect fail "no result file" exit-in-a-case
expect fail "no result file" fail-then-quick-exit
expect fail "no result file" forged-output
expect fail "1 skipped: RunnerFaults.Second" skip-a-case
expect fail "1 skipped: RunnerFaults.Second" not-applicable
expect fail "1 failed: RunnerFaults.Second" fail-a-case
expect fail "1 disabled: RunnerFaults.DISABLED_Fails" disabled-failing-case
expect fail "listing its cases failed" crash-before-listing
# The framework's flags in the caller's environment neither shrink the run
# nor hide a case.
expect pass "listed 3, ran 3, passed 3" "" GTEST_FILTER=RunnerFaults.First
expect fail "1 failed: RunnerFaults.Second" fail-a-case GTEST_FILTER=-RunnerFaults.Second
expect fail "1 failed: RunnerFaults.Second" fail-a-case TESTBRIDGE_TEST_ONLY=RunnerFaults.First
exit $status
