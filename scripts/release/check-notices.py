#!/usr/bin/env python3
"""Checks that a release carries the notices of every third-party component
linked into its program: reads the program's linker map, finds each part
that the link took code from (linker_map.py's origins), and fails with a
line "FAIL: ..." when a part belongs to no known component (a library added
to the link, whose notice nobody has written down), when a component's
notices are not in the file, or when one lacks the licence and copyright
text or a sentence that its licence asks the notices to state (libjpeg's
acknowledgement of the Independent JPEG Group).

    scripts/release/check-notices.py NOTICES.txt|ARCHIVE.zip PROGRAM.map...

Given the release archive, it reads THIRD-PARTY-NOTICES.txt from it, and
wants the project's own licence, LICENSE.txt, beside it.
"""
import os
import re
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from notices import OURS, component_of, heading, linked_files, statement_in  # noqa: E402

NOTICES_NAME = "THIRD-PARTY-NOTICES.txt"
LICENSE_NAME = "LICENSE.txt"


def fail(reason):
    print("FAIL: " + reason, file=sys.stderr)
    sys.exit(1)


def read_notices(path):
    if not path.endswith(".zip"):
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        if NOTICES_NAME not in names:
            fail("%s holds no %s" % (os.path.basename(path), NOTICES_NAME))
        if LICENSE_NAME not in names or b"Permission is hereby granted" not in archive.read(LICENSE_NAME):
            fail("%s holds no %s with the project's licence" % (os.path.basename(path), LICENSE_NAME))
        return archive.read(NOTICES_NAME).decode("utf-8", errors="replace")


def sections(text):
    """{heading line: its text}, and the text before the first one."""
    parts = re.split(r"^(==== .* ====)\r?$", text, flags=re.M)
    return dict(zip(parts[1::2], parts[2::2])), parts[0]


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    text = read_notices(argv[0])
    found, head = sections(text)
    needed = {}
    for path, part in sorted(linked_files(argv[1:]).items()):
        if part == OURS:
            continue
        component = component_of(part)
        if component is None:
            fail("%s is linked in, and no notice is known for it: add its component to "
                 "scripts/release/notices.py" % path)
        needed.setdefault(component.name, (component, []))[1].append(os.path.basename(path))
    for name, (component, files) in needed.items():
        section = found.get(heading(name))
        if section is None:
            fail("%s is linked in (%s) without its notice" % (name, ", ".join(files)))
        if not re.search(r"copyright", section, re.I) or not re.search(r"^---- ", section, re.M):
            fail("the notice of %s carries no licence and copyright text" % name)
        sentence = statement_in(component, section)
        if component.statement and (not sentence or sentence not in head):
            fail("the notices do not state, as the licence of %s asks: %s" % (name, sentence))
    print("ok: the notices of %s" % ", ".join(needed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
