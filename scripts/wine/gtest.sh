#!/usr/bin/env bash
# Runs a GoogleTest program of a Windows build in the test session kept in
# STATE_DIR (session.sh), 64-bit or 32-bit alike, and holds it to its whole
# run:
#   scripts/wine/gtest.sh STATE_DIR program.exe [args...]
#
# It lists the program's cases first (--gtest_list_tests, with the same
# arguments), then runs the program once and reads its output. The run fails
# when the program's exit code is not 0 (a crash or a hang after its last case,
# in global teardown, OleUninitialize, static destructors or the process's
# end, fails it too), when it ran fewer cases than it listed, or when any case
# did not pass (a case that skips itself included). Nothing is run again: a
# fault that one case leaves for the next fails the run. It prints one line
# with how many cases were listed, ran, passed, failed, retried (always 0) and
# skipped. Every run ends after $TOLLIMER_TEST_TIMEOUT seconds (900 unless set).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
state=$1 program=$2
shift 2
name=$(basename "$program")
output=$(mktemp)
trap 'rm -f "$output"' EXIT

# The output goes through a file, not a pipe: a helper that Wine starts on
# demand can outlive the program and would hold a pipe open.
run() {
  timeout -k 10 "${TOLLIMER_TEST_TIMEOUT:-900}" "$here/exec.sh" "$state" "$program" "$@" > "$output" 2>&1
}

run --gtest_list_tests "$@"
result=$?
# "Suite." lines, each followed by "  Case" lines (a comment may follow a
# parameterised case); cases named DISABLED_ are listed but never run.
listed=$(tr -d '\r' < "$output" | awk '
  /^[^ ]/ { suite = $1; next }
  /^  [^ ]/ { if (suite !~ /(^|\/)DISABLED_/ && $1 !~ /^DISABLED_/) count++ }
  END { print count + 0 }')
if [ $result != 0 ] || [ "$listed" = 0 ]; then
  cat "$output"
  echo "gtest: $name: listing its cases failed (exit code $result, $listed listed)" >&2
  exit 1
fi

run "$@"
result=$?
cat "$output"
# Each case ends with one result line that carries its time.
count() { tr -d '\r' < "$output" | grep -cE "^\[ *$1 *\] [^ ]+ \([0-9]+ ms\)\$"; }
ran=$(tr -d '\r' < "$output" | grep -c '^\[ RUN      \] ')
passed=$(count OK)
failed=$(count FAILED)
skipped=$(count SKIPPED)
verdict=passed
reasons=()
[ $result = 0 ] || reasons+=("exit code $result$([ $result = 124 ] && echo ", stopped after ${TOLLIMER_TEST_TIMEOUT:-900} s")")
[ "$ran" = "$listed" ] || reasons+=("ran $ran of the $listed cases listed")
[ "$passed" = "$listed" ] || reasons+=("$passed of the $listed cases passed")
[ ${#reasons[@]} = 0 ] || verdict="FAILED ($(IFS=';'; echo "${reasons[*]}" | sed 's/;/; /g'))"
echo "gtest: $name: listed $listed, ran $ran, passed $passed, failed $failed, retried 0, skipped $skipped: $verdict"
[ ${#reasons[@]} = 0 ]
