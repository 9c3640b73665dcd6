#!/usr/bin/env python3
"""Runs a GoogleTest program and holds it to its whole run, natively or in a
Wine test session (scripts/wine/session.sh), 64-bit or 32-bit alike:

  scripts/testing/gtest.py [--wine STATE_DIR] [--summary FILE] program [args...]

The program's cases are listed first (--gtest_list_tests, with the same
arguments, written by the framework as XML), then the program runs once and
the framework writes its results as XML when the process ends normally. The
counts come from those two files, never from the printed text, so that output
can neither add nor hide a case. The run fails when

- the exit code is not 0 (a crash or a hang after the last case, in global
  teardown, OleUninitialize, static destructors or the process's end);
- there is no result file: the process ended before the framework finished
  (an exit() or a crash in the middle of a case, whatever it printed);
- the cases that ran are not exactly the cases listed;
- any case failed, skipped itself or is disabled (a DISABLED_ case is never
  run, so a failing body would pass unseen).

GoogleTest also takes its flags from the environment (GTEST_FILTER and the
like): those are cleared first, and the run says so, so that only what the
test's registration sets applies. Nothing is run again: a fault that one case
leaves for the next fails the run. One line says how many cases were listed,
ran, passed, failed, skipped and are disabled; --summary writes it to FILE as
well, for the test command's log. Every run ends after
$TOLLIMER_TEST_TIMEOUT seconds (900 unless set), or in a session of the i386
emulation after the limit of its Wine command where that is shorter
($TOLLIMER_WINE_TIMEOUT, 600 unless set, 0 for none: scripts/wine/env.sh);
a run stopped so says after how long.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

HERE = Path(__file__).resolve().parent
EXEC = HERE.parent / "wine" / "exec.sh"

# What GoogleTest reads from the environment besides its own GTEST_ flags:
# a filter, fail-fast and an output file that other test systems pass this way.
FOREIGN_FLAGS = ("XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE")


def time_limit(wine_state):
    """The seconds after which a run is stopped: the runner's own limit, or
    the emulated Wine command's where that one is shorter."""
    limit = int(os.environ.get("TOLLIMER_TEST_TIMEOUT", "900"))
    if wine_state and (Path(wine_state) / "i386").is_file():
        wine_limit = int(os.environ.get("TOLLIMER_WINE_TIMEOUT", "600"))
        if wine_limit:
            limit = min(limit, wine_limit)
    return limit


def clear_framework_environment():
    cleared = sorted(name for name in os.environ
                     if name.startswith(("GTEST_", "TESTBRIDGE_")) or name in FOREIGN_FLAGS)
    for name in cleared:
        del os.environ[name]
    return cleared


class Program:
    def __init__(self, program, args, wine_state, timeout):
        self.program, self.args, self.wine_state, self.timeout = program, args, wine_state, timeout

    def path_for_it(self, path):
        """A file name as the program sees it: Wine reaches the host's files
        through its Z: drive (the emulated chroot binds the checkout at its own
        path, so the same name holds there)."""
        return "Z:" + str(path).replace("/", "\\") if self.wine_state else str(path)

    def run(self, extra, output_file):
        command = ["timeout", "-k", "10", str(self.timeout)]
        if self.wine_state:
            command += [str(EXEC), self.wine_state]
        command += [self.program] + extra + self.args
        # The output goes through a file, not a pipe: a helper that Wine starts
        # on demand can outlive the program and would hold a pipe open.
        with open(output_file, "wb") as output:
            return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=subprocess.STDOUT).returncode


def read_cases(xml_file):
    """The cases of a GoogleTest XML file, listing or results, in order:
    (full name, status, result, failed)."""
    # A failure message may hold bytes of the system's code page.
    text = Path(xml_file).read_bytes().decode("utf-8", errors="replace")
    cases = []
    for suite in ET.fromstring(text).iter("testsuite"):
        for case in suite.iter("testcase"):
            name = "%s.%s" % (suite.get("name"), case.get("name"))
            cases.append((name, case.get("status"), case.get("result"), case.find("failure") is not None))
    return cases


def is_disabled(full_name):
    # GoogleTest's own rule: the suite's or the case's name starts with
    # DISABLED_, or a part of it after a "/" (typed and parameterised ones).
    return any(part.startswith("DISABLED_") for piece in full_name.split(".") for part in piece.split("/"))


def names(cases, limit=5):
    shown = ", ".join(cases[:limit])
    return shown + (", ..." if len(cases) > limit else "")


def judge(listed, results, exit_code, timeout):
    """The verdict of a run: (counts, reasons), no reasons when it passed."""
    disabled = [name for name in listed if is_disabled(name)]
    to_run = [name for name in listed if not is_disabled(name)]
    counts = {"listed": len(listed), "ran": 0, "passed": 0, "failed": 0, "skipped": 0, "disabled": len(disabled)}
    reasons = []
    if exit_code != 0:
        reasons.append("exit code %d%s" % (exit_code, ", stopped after %d s" % timeout if exit_code == 124 else ""))
    if results is None:
        reasons.append("no result file: the process ended before the framework wrote its results")
    else:
        ran = [name for name, status, _, _ in results if status == "run"]
        failed = [name for name, status, _, failure in results if status == "run" and failure]
        skipped = [name for name, status, result, failure in results
                   if status == "run" and result == "skipped" and not failure]
        counts.update(ran=len(ran), failed=len(failed), skipped=len(skipped),
                      passed=len(ran) - len(failed) - len(skipped))
        if sorted(ran) != sorted(to_run):
            reasons.append("ran %d of the %d cases listed" % (len(ran), len(listed)))
            unlisted = sorted(set(ran) - set(listed))
            if unlisted:
                reasons.append("ran cases that were not listed: %s" % names(unlisted))
        if failed:
            reasons.append("%d failed: %s" % (len(failed), names(failed)))
        if skipped:
            reasons.append("%d skipped: %s" % (len(skipped), names(skipped)))
    if disabled:
        reasons.append("%d disabled: %s" % (len(disabled), names(disabled)))
    return counts, reasons


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", metavar="STATE_DIR", help="run in this Wine test session")
    parser.add_argument("--summary", metavar="FILE", help="write the summary line here too")
    parser.add_argument("program")
    parser.add_argument("args", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    name = os.path.basename(options.program)
    timeout = time_limit(options.wine)

    def finish(line, ok):
        print(line, flush=True)
        if options.summary:
            Path(options.summary).parent.mkdir(parents=True, exist_ok=True)
            Path(options.summary).write_text(line + "\n")
        return 0 if ok else 1

    cleared = clear_framework_environment()
    if cleared:
        print("gtest: %s: cleared from the environment, only the test's own arguments apply: %s"
              % (name, ", ".join(cleared)), flush=True)

    program = Program(options.program, options.args, options.wine, timeout)
    # In the build tree, which the emulated chroot sees at its own path.
    work = Path(tempfile.mkdtemp(prefix="gtest-", dir=Path(options.program).resolve().parent))
    try:
        output, listing, results = work / "output.txt", work / "listing.xml", work / "results.xml"
        code = program.run(["--gtest_list_tests", "--gtest_output=xml:" + program.path_for_it(listing)], output)
        listed = read_cases(listing) if listing.exists() else []
        if code != 0 or not listed:
            sys.stdout.write(output.read_text(errors="replace"))
            return finish("gtest: %s: listing its cases failed (exit code %d, %d listed): FAILED"
                          % (name, code, len(listed)), False)

        code = program.run(["--gtest_output=xml:" + program.path_for_it(results)], output)
        sys.stdout.write(output.read_text(errors="replace"))
        try:
            ran = read_cases(results) if results.exists() else None
        except ET.ParseError as error:
            print("gtest: %s: the result file cannot be read: %s" % (name, error))
            ran = None
        counts, reasons = judge([case[0] for case in listed], ran, code, timeout)
        verdict = "passed" if not reasons else "FAILED (%s)" % "; ".join(reasons)
        line = "gtest: %s: listed %d, ran %d, passed %d, failed %d, skipped %d, disabled %d: %s" % (
            name, counts["listed"], counts["ran"], counts["passed"], counts["failed"], counts["skipped"],
            counts["disabled"], verdict)
        return finish(line, not reasons)
    finally:
        for leftover in work.iterdir():
            leftover.unlink()
        work.rmdir()


if __name__ == "__main__":
    sys.exit(main())
