#!/usr/bin/env python3
"""Records how every object of the libraries was compiled, beside them, for
the release check (scripts/release/check-hardening.py): a
compile_commands.json whose entries carry each object's SHA-256, so that an
object that a program links is matched to its command by its bytes after
the libraries' build folders are gone.

    compile-record.py add COMMANDS.json -- COMPILER ARGUMENTS...
        appends one command, as run in the current folder
    compile-record.py write OUT.json COMMANDS.json...
        the entries of each, with their objects' SHA-256
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../release"))
from linker_map import entry_object, sha256  # noqa: E402


def add(commands_path, arguments):
    entries = []
    if os.path.isfile(commands_path):
        with open(commands_path, encoding="utf-8") as f:
            entries = json.load(f)
    source = arguments[arguments.index("-c") + 1] if "-c" in arguments[:-1] else arguments[-1]
    entries.append({"directory": os.getcwd(), "arguments": arguments, "file": source})
    with open(commands_path, "w", encoding="utf-8") as f:
        json.dump(entries, f, indent=1)


def write(out_path, commands_paths):
    records = []
    for path in commands_paths:
        with open(path, encoding="utf-8") as f:
            for entry in json.load(f):
                output, _ = entry_object(entry)
                if output is None or not os.path.isfile(output):
                    continue  # not built, so not in the libraries either
                with open(output, "rb") as o:
                    records.append(dict(entry, output=output, sha256=sha256(o.read())))
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(records, f, indent=1)


if __name__ == "__main__":
    if len(sys.argv) > 3 and sys.argv[1] == "add" and sys.argv[3] == "--":
        add(sys.argv[2], sys.argv[4:])
    elif len(sys.argv) > 3 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3:])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
