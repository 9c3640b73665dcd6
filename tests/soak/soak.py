"""A long day of lookups on a bad network, in minutes.

Runs the real tollimer.exe of an end-to-end build (its service hosts point at
127.0.0.1:PORT) under the build's Wine session, against faulty_qq.py on that
port, and drives it through lookups as a user makes them (digits and
double-byte characters typed and deleted, numbers pasted and edited, the box
cleared, Add pressed now and then, the link boxes hovered) through the
resident probe soak_probe.exe. After every lookup it checks the requests
against the typed text (the avatar's, then the portrait's, exactly as the
text gives them, nothing before, between or after them but a redirect's
target and a request that the HTTP client itself may send again) and the
window against what the services served: the picture box shows exactly what
the avatar body shows when decoded and drawn as the box draws it (an
animation moving on), or the bare background; the label's text is exactly
the nickname cut from the portrait body, and its pixels show that text; all
as the fetch's own rules say it got them (faulty_qq.py logs that). After
every other action it checks that nothing was requested and the window is as
the last lookup left it; every Add's hand-off must reach the tencent:
handler with the address that its number gives. Every SAMPLE lookups it
empties the window with one more lookup and samples the process: alive,
answering, kernel handles, GDI and USER objects, threads, WinINet handles,
private bytes and the heap that the program's own code holds. At the end it
prints a report and fails on any mismatch, crash or hang, on a count that a
sample could not read, or on growth past the bounds below at any sample after
the warm-up.

    python3 soak.py --build BUILD --state STATE --port PORT [--seed N]
                    [--lookups N] [--minutes M] [--short] [--sample-every N] [--report FILE]

The seed (random unless given, or TOLLIMER_SOAK_SEED) fixes the driver's
actions and the services' answers; the report says how to replay it.
"""

import argparse
import http.client
import json
import os
import queue
import random
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import nickname  # noqa: E402
from faulty_qq import (AT_THE_CAP, WARMED_UP_PATH, avatar_request_line,  # noqa: E402
                       portrait_request_line)

REPO = Path(__file__).resolve().parents[2]
PROBE_TIMEOUT = 240  # seconds for one probe command: two fetches at WinINet's own time-outs, and more

# Growth that the process may show after the warm-up (see docs/soak.md,
# What fails it): one of each action (a paste, Add, the link boxes, a lookup of each
# picture format that the first lookups met), then a quarter of the run's
# lookups, at most WARM_UP. Handles, objects and threads: none beyond these,
# whatever the length (the animation's thread, while a GIF plays, aside).
BOUNDS = {"handles": 8, "gdi": 4, "user": 0, "threads": 0, "wininet": 0}
# The heap that the program's own code holds, sampled after a lookup that
# left the window empty: nothing of one lookup stays for the next, so it
# stays flat (one block of 167 bytes in the short runs: the browser box's
# copy of the last Add's address). The bound takes the few bytes in which one
# such state differs from another, and nothing more: a leak of 1 KB a lookup
# exceeds it within five lookups.
OWN_BYTES_BOUND = 4 * 1024
OWN_BLOCKS_BOUND = 8
# Private bytes are Wine's as much as ours: Wine's WinINet keeps about 170
# bytes of every request it sends and about 230 more for every address it has
# not seen before, so 800 to 900 bytes a lookup of a new number (a bare
# WinINet loop keeps as much: bench/wininet_growth.cpp); Wine's edit box
# keeps about 1,060 bytes of every paste (a bare edit box as much:
# bare_edit.cpp). Plus one allowance for the heap's high-water mark, which
# rises once when a larger picture or body than the warm-up met comes later:
# 3.8 MB in a short run of the release program (seed 2142442887, between
# lookups 125 and 200, flat after). The services send no body at the fetch's
# cap before the warm-up ends, so one kept for good (16 MiB, as the picture
# box once did) comes after it and exceeds the allowance.
PRIVATE_BYTES_PER_LOOKUP = 1000
PRIVATE_BYTES_PER_PASTE = 1200
PRIVATE_BYTES_SLACK = 8 * 1024 * 1024
WARM_UP = 400
# Wine's shell answers a tencent: handler that it could not start with a
# message box of its own in the program's process (caption "Error", text
# "Internal error.": the new process ended before it had started), which
# covers the window. Once in some thousand hand-offs under load; the system's
# failure, not the program's: counted and closed, and the lookup checked.
WINE_HAND_OFF_FAILURE = ("错误", "内部错误。")
# What such a box leaves behind in the process: the GDI objects that Wine's
# message box makes and keeps (30 at the one box of seed 1551536671, between
# lookups 1,205 and 1,406 of the twin, flat for the 600 lookups after it).
# Allowed for each box after the warm-up, so that the system's failure does
# not fail the program; a leak of the program's own still shows beside it.
GDI_PER_WINE_BOX = 40
# The hand-offs of the Adds still on their way are waited for this long at
# each sample, and at the end (the handler is a new process each time).
HAND_OFF_WAIT = 60
# At the end, once the program has closed, the hand-offs are read on for this
# long, so that one that comes late (a second one for an Add, or one sent as
# the program ends) is read too: each collection reads every hand-off since
# the last, so only those after the last one could go unread.
HAND_OFF_QUIET = 30
# Double-byte characters of the ANSI code page (936): Chinese, full-width
# digits, Greek, Cyrillic and kana. With them, texts of five bytes or more
# in fewer than five characters come up often, where a lookup started by
# characters instead of bytes would differ.
DOUBLE_BYTE = "青松小明号码中文测试昵称１２３αβДжあア"
# What the program asks the services for, to empty the window before a
# sample: both answers empty (faulty_qq.py's "K<kind>-").
EMPTY_LOOKUP = "Kempty-%d"


# What a sample counts; the probe writes "unreadable" for a count that it could
# not take, and each is judged at every sample after the warm-up.
COUNTS = ("handles", "gdi", "user", "threads", "wininet", "private", "own", "blocks", "full")
# The counts judged for growth: bounds of their own, and private bytes', which
# grow with the run (growth_bound).
FIXED_BOUNDS = dict(BOUNDS, own=OWN_BYTES_BOUND, blocks=OWN_BLOCKS_BOUND)
JUDGED = tuple(FIXED_BOUNDS) + ("private",)
COUNT_NAMES = {"own": "the heap of the program's own code (bytes)",
               "blocks": "the heap of the program's own code (blocks)", "private": "private bytes"}


def read_sample(answer):
    """The probe's sample line as numbers; None for a count that it could not
    take."""
    words = answer.split()
    return {words[i]: None if words[i + 1] == "unreadable" else int(words[i + 1])
            for i in range(0, len(words) - 1, 2)}


def unread_counts(samples):
    """A failure for each sample that lacks a count: a count that could not be
    read is never taken for one."""
    failures = []
    for number, sample in enumerate(samples, 1):
        unread = [key for key in COUNTS if sample.get(key) is None]
        if unread:
            failures.append("sample %d (after %d lookups): %s could not be read" % (
                number, sample["lookups"], ", ".join(unread)))
    return failures


def growth_bound(key, settled, sample, wine_boxes):
    """What the count may have grown by from the sample after the warm-up to
    this one: private bytes by the lookups and pastes between them, GDI
    objects by what Wine's message boxes between them keep."""
    if key == "private":
        return (PRIVATE_BYTES_PER_LOOKUP * (sample["lookups"] - settled["lookups"]) +
                PRIVATE_BYTES_PER_PASTE * (sample["pastes"] - settled["pastes"]) + PRIVATE_BYTES_SLACK)
    return FIXED_BOUNDS[key] + (GDI_PER_WINE_BOX * wine_boxes if key == "gdi" else 0)


def judge_growth(samples, settled_index, wine_boxes=()):
    """Every count at every sample from the one after the warm-up on, against
    its bound there: the failures, and each count's highest growth. A count
    that some sample could not read is judged where it was read (that sample
    fails by unread_counts). wine_boxes: for each message box of Wine's after
    a hand-off that it could not start, how many samples came before it."""
    settled = samples[settled_index]
    failures, highest = [], {}
    for key in JUDGED:
        worst = None
        for index in range(settled_index, len(samples)):
            sample = samples[index]
            if sample.get(key) is None or settled.get(key) is None:
                continue
            growth = sample[key] - settled[key]
            if key == "threads":
                # The GIF player's thread, while a picture plays.
                growth -= sample["animating"] - settled["animating"]
            boxes = sum(1 for before in wine_boxes if settled_index < before <= index)
            bound = growth_bound(key, settled, sample, boxes)
            highest[key] = max(highest.get(key, growth), growth)
            if growth > bound and (worst is None or growth - bound > worst[0] - worst[1]):
                worst = (growth, bound, sample)
        if worst:
            growth, bound, sample = worst
            text = "%s grew by %d after the warm-up (%d lookups), to the sample after %d lookups (bound %d" % (
                COUNT_NAMES.get(key, key), growth, settled["lookups"], sample["lookups"], bound)
            if key == "private":
                text += " for %d lookups and %d pastes" % (sample["lookups"] - settled["lookups"],
                                                           sample["pastes"] - settled["pastes"])
            failures.append(text + ")")
    if any(sample.get("full") for sample in samples):
        failures.append("the watch's table of heap blocks ran out of room")
    return failures, highest


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def lookup_starts(text):
    return len(text) >= 5


def characters(text):
    return len(text.decode("gbk", "replace"))


def as_sent(text):
    """The typed text as it goes into a request line: from a "#" on nothing
    (the fragment), and every byte that cannot stand there written as %XX."""
    return "".join("%%%02X" % b if b <= 0x20 or b >= 0x7F else chr(b) for b in text.split(b"#")[0])


def contact_address(text, website):
    """What the tencent: handler gets for an Add of the text."""
    return b"tencent://AddContact/?fromId=45&fromSubId=1&subcmd=all&uin=" + text + b"&website=" + website


class Probe:
    """soak_probe.exe, one command and one answer line at a time."""

    def __init__(self, state, exe, env):
        self.process = subprocess.Popen([str(REPO / "scripts/wine/exec.sh"), str(state), str(exe)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.decode("latin-1").rstrip("\r\n"))
        self.lines.put(None)

    def ask(self, command, timeout=PROBE_TIMEOUT):
        """The answer, or None when none came in time (a hang) or the probe ended."""
        self.process.stdin.write((command + "\n").encode("latin-1"))
        self.process.stdin.flush()
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def close(self):
        try:
            self.process.stdin.write(b"quit\n")
            self.process.stdin.flush()
            self.process.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()


def make_pictures(folder):
    """The avatars: every fixture of the picture tests, and larger pictures
    in each format, animated GIFs among them."""
    if (folder / ".complete").exists():
        return
    folder.mkdir(parents=True, exist_ok=True)
    for fixture in (REPO / "tests/picture/fixtures").iterdir():
        if fixture.suffix != ".rgba":
            shutil.copy(fixture, folder / fixture.name)
    run = lambda *args: subprocess.run(["convert", *map(str, args)], check=True)
    source = folder / "source.png"
    run("-seed", "11", "-size", "240x180", "plasma:fractal", "-depth", "8", "-strip", source)
    run(source, "-quality", "80", folder / "large-photo.jpg")
    run(source, "-resize", "96x88!", "-strip", "PNG24:" + str(folder / "box-sized.png"))
    run(source, "-resize", "120x100!", "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel",
        "PNG32:" + str(folder / "translucent.png"))
    run(source, "-resize", "64x64!", "-type", "TrueColor", "BMP3:" + str(folder / "large.bmp"))
    run(source, "-resize", "128x128!", "-colors", "256", "-type", "Palette", folder / "large.pcx")
    run("-delay", "7", "-size", "90x80", "xc:red", "xc:lime", "xc:blue", "-loop", "0", folder / "three-frames.gif")
    run("-delay", "3", source, "-resize", "150x110!", "(", "+clone", "-negate", ")", "-loop", "0",
        folder / "large-animated.gif")
    source.unlink()
    (folder / ".complete").touch()


class Soak:
    def __init__(self, args):
        self.args = args
        self.build = Path(args.build)
        self.state = Path(args.state)
        self.emulated = (self.state / "i386").exists()
        self.work = self.build / "soak"
        self.log_path = self.work / "services.log"
        self.log_offset = 0
        self.rng = random.Random(args.seed * 2 + 1)
        self.lookups = 0
        self.mismatches = []
        self.crashed = self.hung = False
        self.samples = []
        self.kinds = {}
        self.cap_answers = {}
        self.retried_fetches = 0
        self.adds = 0
        self.hand_offs_not_started = []   # after which lookup, and how many samples before, Wine's box came
        self.hand_offs_seen = 0
        self.hand_offs_matched = 0
        self.pending_hand_offs = []   # the addresses of Adds whose hand-off has not arrived yet
        self.actions = {}
        self.texts = {"looked up: five bytes or more in fewer than five characters": 0,
                      "not looked up: under five bytes, a double-byte character among them": 0}
        self.animations_moved = 0
        self.text = b""
        self.shown = ("-", b"")       # the avatar file and nickname that the window shows now
        self.animating = 0            # whether the picture last checked plays (its thread runs)
        self.settled = None           # the index of the sample after the warm-up
        self.website = self.cache_value("TOLLIMER_CONTACT_WEBSITE").encode()

    def cache_value(self, name):
        for line in (self.build / "CMakeCache.txt").read_text().splitlines():
            if line.startswith(name + ":"):
                return line.split("=", 1)[1]
        raise SystemExit("soak: %s is not in the build's cache" % name)

    # Set-up and tear-down.

    def start(self):
        shutil.rmtree(self.work, ignore_errors=True)
        (self.work / "bodies").mkdir(parents=True)
        pictures = self.build / "soak-pictures"
        make_pictures(pictures)
        self.env = dict(os.environ, DISPLAY=(self.state / "display").read_text().strip(), TOLLIMER_WINE_TIMEOUT="0")
        self.hand_offs = self.work / "hand-offs.txt"
        recorder = '"%s" "%s" "%%1"' % (windows_path(self.build / "tests/e2e/e2e_recorder.exe"),
                                         windows_path(self.hand_offs))
        for key, name, value in (("HKCR\\tencent", None, "URL:tencent"), ("HKCR\\tencent", "URL Protocol", ""),
                                 ("HKCR\\tencent\\shell\\open\\command", None, recorder)):
            subprocess.run([str(REPO / "scripts/wine/exec.sh"), str(self.state), "reg", "add", key, "/f", "/d", value]
                           + (["/v", name] if name else ["/ve"]), env=self.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        budget = (self.args.minutes or 600) * 60 + 600
        self.services = subprocess.Popen(
            [sys.executable, str(REPO / "tests/soak/faulty_qq.py"), "--port", str(self.args.port),
             "--seed", str(self.args.seed), "--log", str(self.log_path), "--bodies", str(self.work / "bodies"),
             "--pictures", str(pictures), "--hostile", str(REPO / "fuzz/corpus"),
             "--max-requests", str(self.args.lookups * 4 + 1000 if self.args.lookups else 10 ** 7),
             "--max-seconds", str(budget)]
            + (["--kinds", self.args.kinds] if self.args.kinds else []),
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        first = self.services.stdout.readline().decode().strip()
        print(first, flush=True)
        if not first.startswith("faulty_qq: seed"):
            raise SystemExit("soak: the services did not start: " + self.services.stdout.read().decode()[-2000:])
        self.program = subprocess.Popen([str(REPO / "scripts/wine/exec.sh"), str(self.state),
                                         str(self.build / "tollimer.exe")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        self.probe = Probe(self.state, self.build / "tests/soak/soak_probe.exe", self.env)
        answer = self.probe.ask("attach")
        if not answer or not answer.startswith("attached"):
            raise SystemExit("soak: the probe could not attach to the program: %s" % answer)
        # Before the first lookup, so that every WinINet handle and heap block
        # is seen.
        answer = self.probe.ask("watch " + windows_path(self.build / "tests/soak/soak_watch.dll"))
        if answer != "watching":
            raise SystemExit("soak: the probe could not load its watch into the program: %s" % answer)

    def stop(self):
        exit_code = None
        if not hasattr(self, "probe"):
            for process in ("program", "services"):
                if hasattr(self, process):
                    getattr(self, process).kill()
            return None
        if not self.crashed and not self.hung:
            self.probe.ask("close", timeout=30)
            try:
                exit_code = self.program.wait(timeout=60 * (5 if self.emulated else 1))
            except subprocess.TimeoutExpired:
                pass
        # While the handler is still registered: a hand-off sent late still
        # reaches the recorder.
        self.collect_hand_offs(HAND_OFF_WAIT, HAND_OFF_QUIET)
        self.probe.close()
        if self.program.poll() is None:
            self.program.kill()
        self.services.terminate()
        self.services.wait(timeout=30)
        subprocess.run([str(REPO / "scripts/wine/exec.sh"), str(self.state), "reg", "delete", "HKCR\\tencent", "/f"],
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return exit_code

    # What the services served.

    def new_entries(self):
        with open(self.log_path, encoding="utf-8") as log:
            log.seek(self.log_offset)
            text = log.read()
        complete = text[:text.rfind("\n") + 1]
        self.log_offset += len(complete.encode("utf-8"))
        return [json.loads(line) for line in complete.splitlines()]

    def count_answer(self, entry):
        self.kinds[entry["kind"]] = self.kinds.get(entry["kind"], 0) + 1
        if entry["kind"] in AT_THE_CAP:
            variant = "%s %s" % (entry["what"], entry["content"])
            self.cap_answers[variant] = self.cap_answers.get(variant, 0) + 1

    def answers_of_lookup(self, entries):
        """The answer that each fetch of the lookup of self.text ended with,
        or None and what is wrong with the requests: the avatar's request,
        then the portrait's, each exactly as the typed text gives it, each
        followed by its redirect's target when it was sent one, and again
        only after an answer after which the HTTP client itself may ask
        again; nothing else before, between or after them."""
        sent = as_sent(self.text)
        answers = {}
        at = 0
        for what, line in (("avatar", avatar_request_line(sent)), ("portrait", portrait_request_line(sent))):
            if at >= len(entries) or (entries[at]["what"], entries[at]["line"]) != (what, line):
                return None, "expected the %s request %r, got %r" % (
                    what, line, entries[at]["line"] if at < len(entries) else "none")
            while True:
                final = entries[at]
                at += 1
                self.count_answer(final)
                if final["kind"] == "redirect":
                    # The HTTP client's own request: Wine's WinINet sends it
                    # as HTTP/1.1.
                    targets = ["GET %s HTTP/1.%d" % (final["location"], minor) for minor in (0, 1)]
                    if at >= len(entries) or entries[at]["line"] not in targets:
                        return None, "the %s's redirect was not followed to %r" % (what, targets[0])
                    final = entries[at]
                    at += 1
                    self.count_answer(final)
                if at < len(entries) and (entries[at]["what"], entries[at]["line"]) == (what, line):
                    if not final["retry"]:
                        return None, "the %s was asked for again after a %r answer" % (what, final["kind"])
                    self.retried_fetches += 1
                    continue
                break
            answers[what] = final
        if at < len(entries):
            return None, "requests after the lookup's: %r" % [e["line"] for e in entries[at:]]
        return answers, None

    def drop_large_bodies(self, entries):
        """Bodies of megabytes are kept only while they are needed for a check."""
        for entry in entries:
            for key in ("file", "also"):
                if key in entry and entry.get("length", 0) >= (1 << 20) and entry[key] != (self.shown or "-")[0]:
                    Path(entry[key]).unlink(missing_ok=True)

    # The user's actions.

    def random_number(self):
        rng = self.rng
        if rng.random() < 0.3:
            # Four to six bytes with double-byte characters among them: from
            # five bytes on a lookup, in fewer than five characters.
            size = rng.choice([4, 5, 5, 6])
            wide = rng.randint(1, size // 2)
            pieces = [rng.choice(DOUBLE_BYTE) for _ in range(wide)] + [
                rng.choice("0123456789") for _ in range(size - 2 * wide)]
            rng.shuffle(pieces)
            return "".join(pieces)
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(4, 11)))
        extra = rng.random()
        if extra < 0.05:
            return digits[:3] + " " + digits[3:]
        if extra < 0.1:
            return digits + "号"
        if extra < 0.13:
            return "abc" + digits
        return digits

    def random_character(self):
        return self.rng.choice(DOUBLE_BYTE) if self.rng.random() < 0.25 else self.rng.choice("0123456789")

    def choose(self):
        """One action of the user's: its name and the probe's command (None
        for an Add with an empty box, which the driver does not make: the
        program would ask for a number in a message box)."""
        rng = self.rng
        action = rng.choices(["type", "backspace", "paste", "edit", "clear", "add", "hover"],
                             weights=[35, 15, 22, 18, 3, 2, 5])[0]
        length = characters(self.text)
        if action == "type":
            return action, "char %d" % ord(self.random_character())
        if action == "backspace":
            return action, "char 8"
        if action == "paste":
            return action, "paste " + self.random_number().encode("gbk").hex()
        if action == "edit":
            start = rng.randint(0, length)
            end = rng.randint(start, length)
            text = "".join(self.random_character() for _ in range(rng.randint(0, 3))) or "7"
            return action, "replace %d %d %s" % (start, end, text.encode("gbk").hex())
        if action == "clear":
            return action, "clear"
        if action == "add":
            return action, "add" if self.text else None
        return action, "hover %d" % rng.randrange(3)

    def act(self, action, command):
        """Makes the action and judges what followed: a lookup's requests and
        window, or no request and the window as it was; an Add's hand-off."""
        self.actions[action] = self.actions.get(action, 0) + 1
        before = self.text
        if command is None:
            return
        answer = self.probe.ask(command)
        if answer is None:
            self.hung = True
            return
        if not answer.startswith("done"):
            self.mismatch(action, before, [], "the probe said: " + answer)
            return
        words = answer.split()
        if len(words) > 1:
            self.text = b"" if words[1] == "-" else bytes.fromhex(words[1])
        entries = self.new_entries()
        # A change to a text of five bytes or more looks it up; the edit box
        # may also report a replacement that left the text as it was.
        if lookup_starts(self.text) and (self.text != before or entries):
            self.lookups += 1
            if characters(self.text) < 5:
                self.texts["looked up: five bytes or more in fewer than five characters"] += 1
            self.check_lookup(action, before, entries)
        else:
            if self.text != before and characters(self.text) < len(self.text):
                self.texts["not looked up: under five bytes, a double-byte character among them"] += 1
            if entries:
                self.mismatch(action, before, entries, "requests without a lookup")
            self.check_window(action, before, entries)
        if action == "add":
            self.adds += 1
            self.pending_hand_offs.append({"address": contact_address(self.text, self.website),
                                           "lookup": self.lookups})
            self.collect_hand_offs()

    # The checks.

    def check_lookup(self, action, before, entries):
        if not self.look_for_dialog(action, before, entries):
            return
        answers, wrong = self.answers_of_lookup(entries)
        if wrong:
            self.mismatch(action, before, entries, wrong)
            self.shown = None  # unknown until the next lookup that asked as it should
            return
        avatar, portrait = answers["avatar"], answers["portrait"]
        # What each fetch may have got: the body the rules give, and another
        # where the HTTP client may decide otherwise.
        avatars = [avatar["file"]] + ([avatar["also"]] if "also" in avatar else [])
        nicknames = [nickname.nickname_of_body(Path(f).read_bytes())
                     for f in [portrait["file"]] + ([portrait["also"]] if "also" in portrait else [])]
        answer = None
        for avatar_file in avatars:
            for expected_nickname in nicknames:
                answer = self.probe.ask("check %s %s" % (windows_path(avatar_file), expected_nickname.hex() or "-"))
                if answer is None:
                    self.hung = True
                    return
                if self.judge(answer):
                    self.show(avatar_file, expected_nickname)
                    self.drop_large_bodies(entries)
                    return
        self.show(avatars[0], nicknames[0])
        self.mismatch(action, before, entries, answer)
        self.drop_large_bodies(entries)

    def check_window(self, action, before, entries):
        """The window as the last lookup left it."""
        if not self.look_for_dialog(action, before, entries) or self.shown is None:
            return
        avatar_file, expected_nickname = self.shown
        answer = self.probe.ask("check %s %s" % (windows_path(avatar_file) if avatar_file != "-" else "-",
                                                  expected_nickname.hex() or "-"))
        if answer is None:
            self.hung = True
        elif not self.judge(answer):
            self.mismatch(action, before, entries, "after %s: %s" % (action, answer))

    def judge(self, answer):
        """Whether the probe's check found the picture (moving, for an
        animation that moves), the label's text and its pixels as expected."""
        words = answer.split()
        if len(words) < 6 or (words[0], words[2], words[4]) != ("picture", "label", "drawn"):
            return False
        frames = words[1].split("-")
        self.animating = int(frames[0].split("/")[1] != "1")
        self.animations_moved += len(frames) > 1
        return True

    def show(self, avatar_file, expected_nickname):
        if self.shown and self.shown[0] != avatar_file and self.shown[0] != "-" and Path(self.shown[0]).exists() and \
                Path(self.shown[0]).stat().st_size >= (1 << 20):
            Path(self.shown[0]).unlink()
        self.shown = (avatar_file, expected_nickname)

    def look_for_dialog(self, action, before, entries):
        """A window of the program's shown beside its main one is a mismatch,
        unless it is Wine's own after a hand-off; either is closed. False
        when the probe did not answer."""
        answer = self.probe.ask("dialog")
        if answer is None:
            self.hung = True
            return False
        if answer == "none":
            return True
        caption, text = [bytes.fromhex(word).decode("gbk", "replace") if word != "-" else ""
                         for word in answer.split()[1:3]]
        if self.adds and (caption, text.strip()) == WINE_HAND_OFF_FAILURE:
            self.hand_offs_not_started.append({"lookup": self.lookups, "samples before": len(self.samples)})
            # Its Add's hand-off will not come: the oldest one still awaited.
            if self.pending_hand_offs:
                self.pending_hand_offs.pop(0)
            print("soak: Wine could not start the tencent: handler (its message box closed)", flush=True)
        else:
            self.mismatch(action, before, entries, "a window beside the main one: %r %r" % (caption, text))
        if self.probe.ask("dismiss") != "done":
            self.hung = True
            return False
        return True

    def collect_hand_offs(self, wait=0, quiet=0):
        """Compares the hand-offs recorded since the last look with the Adds
        that await theirs: each must be one of those addresses, once (the
        handler is a process of its own each time, so two may come in either
        order). Waits up to `wait` seconds for the ones still awaited, and
        reads on for at least `quiet` seconds whatever is awaited."""
        deadline = time.monotonic() + wait
        quiet_until = time.monotonic() + quiet
        while True:
            lines = self.hand_offs.read_bytes().split(b"\n")[:-1] if self.hand_offs.exists() else []
            for line in lines[self.hand_offs_seen:]:
                line = line.rstrip(b"\r")
                awaited = [p for p in self.pending_hand_offs if p["address"] == line]
                if awaited:
                    self.pending_hand_offs.remove(awaited[0])
                    self.hand_offs_matched += 1
                else:
                    self.mismatch("add", b"", [], "a hand-off that no Add made: %r (awaited: %r)" % (
                        line, [p["address"] for p in self.pending_hand_offs]))
            self.hand_offs_seen = len(lines)
            now = time.monotonic()
            if (not self.pending_hand_offs or now >= deadline) and now >= quiet_until:
                return
            time.sleep(0.2)

    def mismatch(self, action, before, entries, what):
        self.mismatches.append({"lookup": self.lookups, "action": action, "text before": before.hex(),
                                "text": self.text.hex(), "what": what,
                                "served": [(e["what"], e["kind"], e["content"], e["status"], e["length"])
                                           for e in entries]})
        if len(self.mismatches) <= 10:
            print("soak: MISMATCH %s" % json.dumps(self.mismatches[-1], ensure_ascii=False), flush=True)

    # The run.

    def sample(self, empty_first=True):
        """Samples the process; first, with empty_first, a lookup whose
        answers are both empty, so that every sample finds the window holding
        nothing of a lookup's (no avatar of 16 MiB, say), and waits for the
        hand-offs on their way."""
        if empty_first:
            self.act("empty", "replace 0 -1 " + (EMPTY_LOOKUP % self.lookups).encode().hex())
            self.collect_hand_offs(HAND_OFF_WAIT)
            if self.crashed or self.hung:
                return False
        answer = self.probe.ask("sample", timeout=60)
        if answer is None:
            self.hung = True
            return False
        values = read_sample(answer)
        values["lookups"] = self.lookups
        values["pastes"] = self.actions.get("paste", 0)
        values["animating"] = self.animating
        values["seconds"] = round(time.monotonic() - self.started, 1)
        self.samples.append(values)
        print("soak: sample %s" % json.dumps(values), flush=True)
        if not values.get("alive"):
            self.crashed = True
        elif not values.get("answering"):
            self.hung = True
        return not (self.crashed or self.hung)

    def tell_services_warmed_up(self):
        """From now on the services may send bodies at and past the fetch's cap."""
        connection = http.client.HTTPConnection("127.0.0.1", self.args.port, timeout=30)
        try:
            connection.request("GET", WARMED_UP_PATH)
            if connection.getresponse().status != 200:
                raise SystemExit("soak: the services did not take the end of the warm-up")
        finally:
            connection.close()

    def warm_up(self):
        """What the program makes once and keeps: the browser's windows at the
        first hand-off, the clipboard's at the first paste, the link boxes'
        state, WinINet's internet handle at the first fetch. Judged as every
        other action is."""
        for action, command in (("paste", "paste " + b"10001".hex()), ("add", "add"), ("hover", "hover 0"),
                                ("hover", "hover 1"), ("hover", "hover 2"), ("type", "char 50"),
                                ("backspace", "char 8")):
            self.act(action, command)
            if self.crashed or self.hung:
                return

    def run(self):
        self.started = time.monotonic()
        deadline = self.started + self.args.minutes * 60 if self.args.minutes else None
        warm_up_lookups = min(WARM_UP, self.args.lookups // 4) if self.args.lookups else WARM_UP
        self.sample(empty_first=False)
        self.warm_up()
        next_sample = None
        while not (self.crashed or self.hung):
            if self.settled is None and self.lookups >= warm_up_lookups:
                if not self.sample():
                    break
                self.settled = len(self.samples) - 1
                self.tell_services_warmed_up()
                next_sample = self.lookups + self.args.sample_every
            elif next_sample is not None and self.lookups >= next_sample:
                if not self.sample():
                    break
                next_sample = self.lookups + self.args.sample_every
            if self.args.lookups and self.lookups >= self.args.lookups:
                break
            if deadline and time.monotonic() > deadline:
                break
            if self.program.poll() is not None:
                self.crashed = True
                break
            self.act(*self.choose())
        if not (self.crashed or self.hung):
            # The last sample as every other: after an empty lookup.
            self.sample()
        self.elapsed = time.monotonic() - self.started

    # The report.

    def slope(self, key):
        start = self.samples[self.settled or 0]["lookups"]
        points = [(s["lookups"], s[key]) for s in self.samples if s["lookups"] >= start and s.get(key) is not None]
        if len(points) < 2 or points[-1][0] == points[0][0]:
            return 0.0
        mean_x = sum(x for x, _ in points) / len(points)
        mean_y = sum(y for _, y in points) / len(points)
        return (sum((x - mean_x) * (y - mean_y) for x, y in points) /
                sum((x - mean_x) ** 2 for x, _ in points))

    def paces(self, settled):
        """How long lookups took right after the warm-up and at the end: a
        program that slows down over the run shows it here (reported, not
        judged: a time is a benchmark's business)."""
        later = [sample for sample in self.samples if sample["lookups"] > settled["lookups"]]
        stretches = [(a, b) for a, b in zip([settled] + later, later) if b["lookups"] > a["lookups"]]

        def pace(earlier, later):
            return round((later["seconds"] - earlier["seconds"]) * 1000 / (later["lookups"] - earlier["lookups"]), 1)

        return [pace(*stretches[0]), pace(*stretches[-1])] if stretches else []

    def report(self, exit_code):
        failures = []
        if self.mismatches:
            failures.append("%d mismatches" % len(self.mismatches))
        if self.crashed:
            failures.append("the program died")
        if self.hung:
            failures.append("the program hung")
        if exit_code not in (0, None):
            failures.append("exit code %s" % exit_code)
        if exit_code is None and not (self.crashed or self.hung):
            failures.append("the program did not end when closed")
        if self.pending_hand_offs and not (self.crashed or self.hung):
            failures.append("%d Adds without their hand-off: %r" % (
                len(self.pending_hand_offs), [(p["lookup"], p["address"]) for p in self.pending_hand_offs][:5]))
        first, last = self.samples[0], self.samples[-1]
        # The first lookups, hand-off and paste make what the program keeps
        # from then on (the browser's windows, WinINet's and the clipboard's
        # state): growth counts from the first sample after the warm-up.
        settled_index = self.settled or 0
        settled = self.samples[settled_index]
        failures += unread_counts(self.samples)
        growth_failures, highest = judge_growth(self.samples, settled_index,
                                                [box["samples before"] for box in self.hand_offs_not_started])
        failures += growth_failures
        report = {
            "seed": self.args.seed, "program": "32-bit release, emulated" if self.emulated else "64-bit twin",
            "lookups": self.lookups, "seconds": round(self.elapsed, 1),
            "lookups per second": round(self.lookups / self.elapsed, 2) if self.elapsed else 0,
            "actions": self.actions, "texts": self.texts, "answers by kind": dict(sorted(self.kinds.items())),
            "answers at and past the fetch's cap": dict(sorted(self.cap_answers.items())),
            "fetches asked again by WinINet": self.retried_fetches,
            "animations seen moving": self.animations_moved,
            "adds": self.adds, "hand-offs": self.hand_offs_seen, "hand-offs as their Add gave them":
                self.hand_offs_matched, "hand-offs Wine could not start": len(self.hand_offs_not_started),
            "mismatches": len(self.mismatches), "crashed": self.crashed, "hung": self.hung, "exit code": exit_code,
            "start": first, "after the warm-up": settled, "end": last,
            "highest growth after the warm-up (threads: the GIF player's aside)": highest,
            "own heap bounds": [OWN_BYTES_BOUND, OWN_BLOCKS_BOUND],
            "private bytes bound at the end": growth_bound("private", settled, last, 0),
            "seconds per 1,000 lookups (the first and the last stretch between samples after the warm-up)":
                self.paces(settled),
            "slope per 1,000 lookups (after the warm-up)": {
                key: round(self.slope(key) * 1000, 2)
                for key in ("handles", "gdi", "user", "threads", "wininet", "private", "own", "blocks")},
            "verdict": "FAILED: " + "; ".join(failures) if failures else "passed",
        }
        text = json.dumps(report, indent=1, ensure_ascii=False)
        print(text, flush=True)
        if self.args.report:
            Path(self.args.report).write_text(text + "\n", encoding="utf-8")
        # The samples' empty lookups are actions too: a replay samples as often.
        replay = "scripts/soak.sh%s --seed %d --lookups %d --sample-every %d" % (
            " --release" if self.emulated else "", self.args.seed, self.args.lookups or self.lookups,
            self.args.sample_every)
        if self.args.kinds:
            replay += " --kinds " + self.args.kinds
        line = "soak: seed %d, %d lookups, %d mismatches: %s (replay: %s)" % (
            self.args.seed, self.lookups, len(self.mismatches), report["verdict"], replay)
        print(line, flush=True)
        if self.args.summary:
            Path(self.args.summary).parent.mkdir(parents=True, exist_ok=True)
            Path(self.args.summary).write_text(line + "\n", encoding="utf-8")
        return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--lookups", type=int, default=0)
    parser.add_argument("--minutes", type=float, default=0)
    parser.add_argument("--short", action="store_true", help="the test command's soak")
    parser.add_argument("--sample-every", type=int, default=200)
    parser.add_argument("--report")
    parser.add_argument("--summary", help="write the summary line here too, for the test command's log")
    parser.add_argument("--kinds", help="only these kinds of answer (see faulty_qq.py), to look at one")
    args = parser.parse_args()
    if args.seed is None:
        seed = os.environ.get("TOLLIMER_SOAK_SEED")
        args.seed = int(seed) if seed else random.SystemRandom().randrange(1 << 31)
    emulated = (Path(args.state) / "i386").exists()
    if args.short:
        args.lookups = args.lookups or (500 if emulated else 2000)
        args.sample_every = 100 if emulated else 200
    if not args.lookups and not args.minutes:
        args.lookups = 1000
    print("soak: seed %d" % args.seed, flush=True)
    soak = Soak(args)
    try:
        soak.start()
        soak.run()
    finally:
        exit_code = soak.stop()
    return soak.report(exit_code)


if __name__ == "__main__":
    sys.exit(main())
