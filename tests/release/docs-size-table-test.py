#!/usr/bin/env python3
"""The release page's account of where the release program's bytes go must
be the build's: its size sentence and its table, row for row, as
scripts/release/size-table.py reads them from the linker map.

    tests/release/docs-size-table-test.py docs/release.md build/win32/tollimer.map build/win32/tollimer.exe
"""
import os
import re
import subprocess
import sys

HEADING = "## Where its bytes go"


def main(page_path, map_path, exe):
    here = os.path.dirname(os.path.abspath(__file__))
    table = subprocess.run([sys.executable, os.path.join(here, "../../scripts/release/size-table.py"), map_path, exe],
                           check=True, capture_output=True, text=True).stdout.splitlines()
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    if HEADING not in page:
        print("FAIL: %s has no section %r" % (page_path, HEADING))
        return 1
    section = page.split(HEADING, 1)[1].split("\n## ", 1)[0]
    failures = []
    size = os.path.getsize(exe)
    stated = re.search(r"^([0-9,]+) bytes \(limit", section, re.M)
    if not stated or int(stated.group(1).replace(",", "")) != size:
        failures.append("the page states %s bytes, the program has %s" % (stated and stated.group(1), f"{size:,}"))
    lines = section.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("| from |")), None)
    written = []
    if start is not None:
        for line in lines[start:]:
            if not line.startswith("|"):
                break
            written.append(line)
    if written != table:
        failures.append("the page's table is not the build's; the build's is:\n" + "\n".join(table))
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("ok: the page's size and table are the build's (%s bytes)" % f"{size:,}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
