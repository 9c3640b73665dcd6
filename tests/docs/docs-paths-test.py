#!/usr/bin/env python3
"""Every relative link and every file or script path that the README,
CONTRIBUTING.md and the pages of docs/ name must exist in the tree.

- A link [text](target) that is not a web address: the file or folder, from
  the page's own folder, and its #anchor among the target page's headings.
- A path in `code` or in a fenced code block (a word with a slash, such as
  scripts/wine/session.sh or ui/app/pic_box.*): from the tree's root, where
  * stands for any ending. Paths under build/ and dist/ are made by the
  builds, and absolute paths are the machine's; neither is checked.
- A bare file name of a source or script (soak.py, qemu-trapno.c): some file
  of that name in the tree. (Headers and data files are left out: a bare
  header is mostly the system's, as string.h, and a bare .json one a build's,
  as compile_commands.json.)

It first checks itself on pages with a broken link, anchor, path and file
name, each of which it must report.

    tests/docs/docs-paths-test.py [TREE]
"""
import glob
import os
import re
import sys
import tempfile

PAGES = ["README.md", "CONTRIBUTING.md", "docs/*.md"]
MADE_BY_BUILDS = ("build/", "dist/")
SOURCE_NAME = re.compile(r"^[\w.\-]+\.(py|sh|c|cpp|in|cmake)$")
PATH = re.compile(r"^[\w.\-*]+(/[\w.\-*]+)+/?$")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"`([^`\n]+)`")
SKIPPED_DIRS = {".git", "build", "dist"}


def slug(heading):
    """The anchor that a Markdown renderer gives a heading, as GitHub makes it."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(page):
    found = set()
    in_code = False
    with open(page, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                in_code = not in_code
            elif not in_code and line.startswith("#"):
                found.add(slug(line.lstrip("#")))
    return found


def file_names(tree):
    names = set()
    for folder, dirs, files in os.walk(tree):
        dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS]
        names.update(files)
    return names


def named_paths(text):
    """The words of a page that name a path or a file: in code spans and code blocks."""
    words = []
    in_code = False
    for line in text.splitlines():
        if line.startswith("```"):
            in_code = not in_code
            continue
        spans = [line] if in_code else CODE_SPAN.findall(line)
        for span in spans:
            # A shell command: its words, without quotes, redirections and comments.
            span = span.split(" #", 1)[0]
            for word in re.split(r"[\s=;&|()<>]+", span):
                word = word.strip("'\"`,:")
                if word:
                    words.append(word)
    return words


def check(tree, pages):
    failures = []
    names = None
    for page in pages:
        relative = os.path.relpath(page, tree)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for target in LINK.findall(text):
            if re.match(r"^[a-z][a-z0-9+.\-]*:", target):
                continue  # a web address
            path, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(linked):
                failures.append("%s: the link %s leads to nothing" % (relative, target))
            elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                failures.append("%s: the link %s names no heading of %s" % (relative, target,
                                                                            os.path.relpath(linked, tree)))
        for word in named_paths(text):
            if "://" in word or word.startswith(("/", "$", "~", "-")) or "<" in word or "..." in word:
                continue
            if PATH.match(word):
                if word.startswith(MADE_BY_BUILDS):
                    continue
                pattern = os.path.join(tree, word.rstrip("/"))
                if not glob.glob(pattern if "*" in word else glob.escape(pattern)):
                    failures.append("%s: %s is not in the tree" % (relative, word))
            elif SOURCE_NAME.match(word):
                if names is None:
                    names = file_names(tree)
                if word not in names:
                    failures.append("%s: no file %s in the tree" % (relative, word))
    return failures


def pages_of(tree):
    found = []
    for pattern in PAGES:
        found.extend(sorted(glob.glob(os.path.join(tree, pattern))))
    return found


# The check itself: each page of a small tree breaks one rule, and the check
# must name it. (page text | what the report must contain)
SELF_CHECKS = [
    ("[the licence](LICENCE)", "the link LICENCE leads to nothing"),
    ("[building](docs/building.md#the-presets)", "the link docs/building.md#the-presets names no heading"),
    ("[here](#nowhere)", "the link #nowhere names no heading"),
    ("Run `scripts/wine/sesion.sh` first.", "scripts/wine/sesion.sh is not in the tree"),
    ("```sh\nscripts/deps/build-deps.sh fuzz\n```", "scripts/deps/build-deps.sh is not in the tree"),
    ("The picture box (`ui/app/pic_bx.*`).", "ui/app/pic_bx.* is not in the tree"),
    ("`faulty_qq.py` serves it.", "no file faulty_qq.py in the tree"),
]


def check_itself():
    failures = []
    for text, expected in SELF_CHECKS:
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, "docs"))
            with open(os.path.join(tree, "docs", "building.md"), "w", encoding="utf-8") as f:
                f.write("# Building\n\n## The libraries first\n")
            page = os.path.join(tree, "README.md")
            with open(page, "w", encoding="utf-8") as f:
                f.write("# Tool\n\n" + text + "\n")
            said = check(tree, [page])
            if not any(expected in line for line in said):
                failures.append("the check missed a fault: %r should give %r, it said %r" % (text, expected, said))
    return failures


def main(argv):
    tree = os.path.abspath(argv[0] if argv else os.path.join(os.path.dirname(__file__), "..", ".."))
    failures = check_itself()
    pages = pages_of(tree)
    failures += check(tree, pages)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("ok: every link and path of %d pages leads somewhere" % len(pages))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
