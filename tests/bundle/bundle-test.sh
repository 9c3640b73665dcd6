#!/usr/bin/env bash
# The test bundle as a tester's Windows machine gets it: the archive that
# scripts/release/test-archive.sh makes from this build is unpacked into a
# fresh folder with a long path (120 characters as Windows sees it, with
# blanks, as under a tester's Downloads folder) and run with run-tests.cmd
# in a fresh prefix of the build's Wine (none of the tests' own set-up: no
# unmanaged windows, no font replacements, no registered recorders; a
# screen of another size than the tests' display). What it checks:
# - the bundle holds no path of this checkout (nothing reaches back into it);
# - a run ended from outside while a test program had changes in place
#   leaves them (the http handler is still the tests' recorder), and its
#   report says that it did not finish;
# - the next run undoes them first (and removes the stand-ins' folder that
#   the stopped program left), then every case of every test program
#   passes, none of them not applicable, the report says so with the counts
#   and every change undone, and the touched registry keys export as they
#   did before the first run, and the whole registry of the prefix is as it
#   was (but for the keys that Wine's display driver writes anew whenever it
#   starts);
# - the runner itself, on a program with faults put in on purpose: each
#   fails the run for its reason (a failing case with its output in the
#   report, a crash, a skip that gives no reason, a hang, processes left
#   running, which are ended, a result file of the last run that cannot be
#   removed), a case that is not applicable is named and does not, and the
#   framework's flags in the caller's environment change nothing.
# It ends with a line for each test program and one for the whole, written
# to SUMMARY_FILE as well, for the test command's log.
# --i386=SUITE runs it in another release's i386 Wine than Debian 12's
# (scripts/wine/session.sh), in a folder of its own; --dpi N sets the fresh
# prefix's display to N DPI first, as a tester sets a scaled display
# (LogPixels), so that every case meets the system as it stands.
#   tests/bundle/bundle-test.sh BUILD_DIR runner_faults.exe SUMMARY_FILE [--i386 | --i386=SUITE] [--dpi N]
set -uo pipefail
build=$(cd "$1" && pwd) faults=$2 summary=$3 arch= dpi=96
shift 3
while [ $# -gt 0 ]; do
  case $1 in
    --i386*) arch=$1 ;;
    --dpi) dpi=$2; shift ;;
  esac
  shift
done
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=${arch#--i386=}
work=$build/bundle-$([ "$suite" = "$arch" ] && echo check || echo "$suite")
state=$work/wine
# Where a tester unpacks the archive: a folder whose path, as Windows sees it
# (Z: and the path), has at least this many characters.
unpack_length=${TOLLIMER_UNPACK_LENGTH:-120}
unpacked="$work/tollimer-tests (1)"
while [ $((2 + ${#unpacked})) -lt "$unpack_length" ]; do unpacked+=" and a longer name"; done
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
session() { "$root/scripts/wine/session.sh" "$1" "$state" $arch --bare --screen 1280x800 >/dev/null; }
wine() { TOLLIMER_WINE_TIMEOUT=${TOLLIMER_WINE_TIMEOUT:-3600} "$root/scripts/wine/exec.sh" "$state" "$@"; }
started=$SECONDS
elapsed() { echo "bundle: $1 ($((SECONDS - started)) s)"; }

[ -z "$(ls "$state" 2>/dev/null)" ] || session stop
rm -rf "$work" && mkdir -p "$work"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
"$root/scripts/release/test-archive.sh" "$build" "$build/tollimer.exe" "$version" 0 "$work/tests.zip" || exit 1
mkdir -p "$unpacked" && (cd "$unpacked" && unzip -q "$work/tests.zip") || exit 1
elapsed "$(stat -c %s "$work/tests.zip") bytes, $(unzip -Z1 "$work/tests.zip" | wc -l) files, unpacked into a folder of $((2 + ${#unpacked})) characters"
reaching=$(grep -rlaF "$root" "$unpacked")
[ -z "$reaching" ] || fail "files of the bundle name this checkout: $reaching"

session start || exit 1
elapsed "a fresh prefix"
if [ "$dpi" != 96 ]; then
  wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD \
    /d "$dpi" /f >/dev/null 2>&1 || fail "could not set the display to $dpi DPI"
fi
# The keys that the tests touch: the user's classes, where Windows keeps
# the tests' registrations, and the machine's (Wine's HKEY_CLASSES_ROOT).
keys=('HKCU\Software\Classes')
for key in http https .htm tencent tollimer-test tollimer-unhandled TollimerTestPage; do
  keys+=("HKLM\\Software\\Classes\\$key")
done
export_keys() {  # export_keys FOLDER
  mkdir -p "$1"
  local i=0
  for key in "${keys[@]}"; do
    i=$((i + 1))
    (cd "$1" && wine reg export "$key" "$i.reg" /y >/dev/null 2>&1) || echo "absent: $key" > "$1/$i.reg"
  done
}
export_keys "$work/before"
# The whole registry, without the keys' times, and without the display
# adapters and monitors that Wine's display driver enumerates anew each time
# it starts (Wine 10 keeps them, as Windows does, in ControlSet001, to which
# CurrentControlSet links).
registry() {  # registry FOLDER: the prefix's hives, read once its wineserver has ended
  mkdir -p "$1"
  for hive in system user userdef; do
    awk '/^\[.*\] [0-9]+$/ { sub(/ [0-9]+$/, "")
                             skip = /^\[System\\\\(CurrentControlSet|ControlSet[0-9]+)\\\\Control\\\\Class\\\\\{4D36E96[8E]-E325-11CE-BFC1-08002BE10318\}/ }
         /^#time=/ || skip { next }
         { print }' "$state/prefix/$hive.reg" > "$1/$hive.reg"
  done
}
session stop
registry "$work/registry-before"
session start

# A run ended from outside while the user-interface tests have their
# handlers registered: once the journal has the https handler's line, the
# http handler, journaled before it, is in place.
(cd "$unpacked" && TOLLIMER_NO_PAUSE=1 wine cmd /c run-tests.cmd > "$work/interrupted.txt" 2>&1) &
journal=$unpacked/tollimer-test-journal.txt
for _ in $(seq 1800); do
  [ "$(grep -c '^change' "$journal" 2>/dev/null)" -ge 2 ] && break
  sleep 1
done
session stop
wait
grep -q '^change' "$journal" 2>/dev/null || fail "the first run never made a change; its output: $(tail -5 "$work/interrupted.txt")"
elapsed "the first run ended from outside with $(grep -c '^change' "$journal") changes journaled"
report=$unpacked/tollimer-test-report.txt
tr -d '\r' < "$report" 2>/dev/null | grep -q '^NOT FINISHED: ' ||
  fail "the report that the stopped run left does not say that it did not finish: $(head -3 "$report" 2>/dev/null)"
stand_ins=$(grep '^folder' "$journal" | cut -f4)
[ -n "$stand_ins" ] || fail "the stopped run's journal names no folder of the stand-ins"
session start
wine reg query 'HKCR\http\shell\open\command' /ve 2>/dev/null | grep -qi recorder ||
  fail "after the run was ended, the http handler is not the tests' recorder: the interruption left nothing to undo"

(cd "$unpacked" && TOLLIMER_NO_PAUSE=1 wine cmd /c run-tests.cmd > "$work/run.txt" 2>&1)
result=$?
elapsed "the second run: exit code $result"
cat "$work/run.txt"
[ $result = 0 ] || fail "run-tests.cmd ended with exit code $result"
[ -f "$report" ] || fail "no report"
text=$(tr -d '\r' < "$report" 2>/dev/null)
programs=$(grep -c . "$unpacked/tests/test-programs.txt")
sha=$(sha256sum "$build/tollimer.exe" | cut -d' ' -f1)
for line in "^PASSED: $programs of $programs test programs passed; " \
            " 0 failed, 0 not applicable on this machine \(not run\)$" \
            "^Program under test: tollimer.exe, version $version.0, SHA-256 $sha$" "^System: Wine " \
            "ANSI code page 936, " "screen 1280x800 at $dpi DPI" \
            "^  Left by an earlier run that did not end, undone before this one began: [0-9]+ of the [0-9]+ changes in its journal w" \
            "left by the program, undone by the runner" "^    checked, as before: HKCR.http.shell.open.command" \
            "^    made the folder .*tollimer-[0-9]+; left by the program, removed by the runner with [0-9]+ files? in it$"; do
  grep -Eq -- "$line" <<<"$text" || fail "the report has no line like: $line"
done
while read -r program; do
  name=$(basename "$program")
  grep -Eq "^  $name: ([1-9][0-9]*) cases?: \1 passed, 0 failed, 0 not applicable: passed" <<<"$text" ||
    fail "the report does not have $name run whole: $(grep "^  $name" <<<"$text")"
done < <(tr -d '\r' < "$unpacked/tests/test-programs.txt")
left=$(find "$state/prefix/drive_c/users" -maxdepth 4 -name 'tollimer-*' 2>/dev/null)
[ -z "$left" ] || fail "folders of the stand-ins are left in the user's temporary folder: $left"
! grep -Eq "NOT|^PROBLEM|left the file" <<<"$text" || fail "the report names something not undone: $(grep -E "NOT|^PROBLEM|left the file" <<<"$text")"
[ ! -f "$journal" ] || fail "the journal is still there"
export_keys "$work/after"
diff -r "$work/before" "$work/after" >/dev/null || fail "the touched keys differ after the runs: $(diff -r "$work/before" "$work/after" | head -5)"
elapsed "report and registry checked"

# The runner on faults put in on purpose.
mkdir -p "$unpacked/tests/runner"
cp "$faults" "$unpacked/tests/runner/runner_faults.exe"
tried=0 wrong=0
expect() {  # expect EXIT_CODE FAULT TEXT...
  local code=$1 fault=$2 result out=$work/fault-${2:-none}.txt before=$status
  shift 2
  tried=$((tried + 1))
  (cd "$unpacked" && wine tests/bundle/test_runner.exe --time-limit 30 --report "fault-${fault:-none}.txt" \
     tests/runner/runner_faults.exe ${fault:+--fault=$fault} > "$out" 2>&1)
  result=$?
  local report
  report=$(tr -d '\r' < "$unpacked/fault-${fault:-none}.txt" 2>/dev/null)
  [ "$result" = "$code" ] || fail "fault ${fault:-none}: exit code $result, not $code"
  for want in "$@"; do
    grep -qF -- "$want" <<<"$report" || fail "fault ${fault:-none}: the report has no \"$want\""
  done
  [ $status = "$before" ] || wrong=$((wrong + 1))
  echo "bundle: fault ${fault:-none}: exit code $result: $(grep -m1 '^  runner_faults.exe' <<<"$report")"
}
# What the processes that runner_faults --live starts write while they live.
lived=$unpacked/tests/runner/runner_faults-lived.txt
ended() {  # ended FAULT: those processes are gone after the run
  local size
  [ -s "$lived" ] || { fail "fault $1: no process that lives was started"; return; }
  size=$(stat -c %s "$lived")
  sleep 3
  [ "$(stat -c %s "$lived")" = "$size" ] || fail "fault $1: a process that it started still runs after the run"
  rm -f "$lived"
}
expect 0 "" "runner_faults.exe: 3 cases: 3 passed, 0 failed, 0 not applicable: passed"
# A result of the last run that cannot be removed: nothing runs, so that a
# program that ends with exit code 0 without writing its results is not
# judged on the last run's.
chmod a-w "$unpacked/test-output/runner_faults.xml"
expect 1 exit-in-a-case "PROBLEM: the last run's results in test-output could not all be removed (" \
  "\\test-output\\runner_faults.xml), so this run ran nothing"
chmod u+w "$unpacked/test-output/runner_faults.xml"
# The framework's flags in the caller's environment neither shrink the run
# nor hide a case.
GTEST_FILTER=RunnerFaults.First expect 0 "" "runner_faults.exe: 3 cases: 3 passed"
GTEST_FILTER=-RunnerFaults.Second expect 1 fail-a-case "1 case failed"
TESTBRIDGE_TEST_ONLY=RunnerFaults.First expect 1 fail-a-case "1 case failed"
expect 1 fail-a-case "  runner_faults.exe RunnerFaults.Second" "    | failed on purpose" \
  "FAILED (1 case failed; exit code 1)"
expect 0 not-applicable "runner_faults.exe RunnerFaults.Second: needs what this machine lacks" "1 not applicable"
expect 1 skip-a-case "1 case skipped without saying that they are not applicable"
expect 1 disabled-failing-case "1 disabled case, never run: RunnerFaults.DISABLED_Fails"
expect 1 crash-before-listing "listing its cases failed (exit code 0xc0000005"
expect 1 exit-in-a-case "it stopped before its run was over: no result file" \
  "the program stopped while this case ran, before its run was over (exit code 0)"
expect 1 fail-then-quick-exit "no result file" "  runner_faults.exe RunnerFaults.Second"
expect 1 forged-output "no result file" "3 cases: 0 passed"
expect 1 fault-for-the-next-case "no result file" "  runner_faults.exe RunnerFaults.Second"
expect 1 crash-in-teardown "no result file"
expect 1 crash-at-exit "3 cases: 3 passed" "FAILED (exit code 0x"
expect 1 hang-in-teardown "it did not end by itself: stopped by the runner after 30 s"
# Whatever a program starts ends with it, also what the shell started for it.
expect 1 leave-processes "2 processes that it started still running after it ended, ended by the runner: runner_faults.exe"
ended leave-processes
expect 1 hang-with-a-process "it did not end by itself: stopped by the runner after 30 s" \
  "1 process that it started still running after it ended, ended by the runner: runner_faults.exe"
ended hang-with-a-process
session stop
registry "$work/registry-after"
diff -r "$work/registry-before" "$work/registry-after" > "$work/registry.diff" ||
  fail "the prefix's registry differs after the runs: $(head -20 "$work/registry.diff")"
elapsed "done"
wine_name=$(sed -n 's/^System: \(Wine [^,]*\),.*/\1/p' <<<"$text")
line="bundle, ${wine_name:-Wine}, $dpi DPI: run-tests.cmd from the archive in a fresh prefix: $(head -3 <<<"$text" | grep -m1 'test programs passed'); \
an interrupted run's changes undone, the registry as before; the runner on $tried runs with faults, $wrong wrong: \
$([ $status = 0 ] && echo passed || echo FAILED)"
# Each program's counts with the Wine and the display they ran on.
programs_line=$(grep -E '^  [^ ]+\.exe: [0-9]+ cases?: ' <<<"$text" | sed "s/^  /bundle, ${wine_name:-Wine}, $dpi DPI: /")
echo "$line"
mkdir -p "$(dirname "$summary")" && printf '%s\n%s\n' "$programs_line" "$line" > "$summary"
exit $status
