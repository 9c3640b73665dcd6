"""A long day of lookups on a bad network, in minutes.

Runs the real tollimer.exe of an end-to-end build (its service hosts point at
127.0.0.1:PORT) under the build's Wine session, against faulty_qq.py on that
port, and drives it through lookups as a user makes them (digits typed and
deleted, numbers pasted and edited, the box cleared, Add pressed now and
then, the link boxes hovered) through the resident probe soak_probe.exe. After
every lookup it checks the window against what the services served: the
picture box shows exactly what the avatar body shows when decoded and drawn
as the box draws it (or the bare background), and the label's text is
exactly the nickname cut from the portrait body, both as the fetch's own rules
say it got them (faulty_qq.py logs that). Every SAMPLE lookups it samples the
process: alive, answering, kernel handles, GDI and USER objects, threads,
private bytes. At the end it prints a report and fails on any mismatch,
crash or hang, or on growth past the bounds below.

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
from faulty_qq import WARMED_UP_PATH  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
PROBE_TIMEOUT = 240  # seconds for one probe command: two fetches at WinINet's own time-outs, and more

# Growth that the process may show after the warm-up (see docs/soak.md,
# What fails it): one of each action (a paste, Add, the link boxes, a lookup of each
# picture format that the first lookups met), then a quarter of the run's
# lookups, at most WARM_UP. Handles, objects and threads: none beyond these,
# whatever the length (the animation's thread, while a GIF plays, aside).
BOUNDS = {"handles": 8, "gdi": 4, "user": 0, "threads": 0, "wininet": 0}
# Private bytes: Wine's WinINet keeps about 170 bytes of every request it
# sends and about 230 more for every address it has not seen before, so
# 800 to 900 bytes a lookup of a new number (a bare WinINet loop keeps as
# much: bench/wininet_growth.cpp); Wine's edit box keeps about 1,060 bytes of
# every paste (a bare edit box as much: bare_edit.cpp); our code keeps
# nothing. Plus one allowance for the heap's high-water mark, which rises
# once when a larger picture or body than the warm-up met comes later: 3.8 MB
# in a short run of the release program (seed 2142442887, between lookups
# 125 and 200, flat after). The services send no body past the fetch's cap
# before the warm-up ends, so one kept for good (16 MiB, as the picture box
# once did) comes after it and exceeds the allowance.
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


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def lookup_starts(text):
    return len(text) >= 5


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
        self.retried_fetches = 0
        self.adds = 0
        self.hand_offs_not_started = 0
        self.actions = {}
        self.text = b""
        self.animating = 0        # whether the picture last checked plays (its thread runs)
        self.settled = None       # the sample after the warm-up
        self.last_avatar_length = 0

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
        # Before the first lookup, so that every WinINet handle is seen.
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

    def fetches(self, entries):
        """The entries of one lookup as its two fetches: what each fetch got
        is the body of the last answer it met (after a redirect, the one it
        led to)."""
        groups = {"avatar": [], "portrait": []}
        current = None
        for entry in entries:
            if entry["what"] in groups:
                current = entry["what"]
                if groups[current]:
                    self.retried_fetches += 1
            if current:
                groups[current].append(entry)
        return groups

    # The user's actions.

    def random_number(self):
        rng = self.rng
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(4, 11)))
        extra = rng.random()
        if extra < 0.05:
            return digits[:3] + " " + digits[3:]
        if extra < 0.1:
            return digits + "号"
        if extra < 0.13:
            return "abc" + digits
        return digits

    def act(self):
        """One action of the user's; its name and the probe's answer."""
        rng = self.rng
        action = rng.choices(["type", "backspace", "paste", "edit", "clear", "add", "hover"],
                             weights=[35, 15, 22, 18, 3, 2, 5])[0]
        length = len(self.text)
        if action == "type":
            answer = self.probe.ask("char %d" % ord(rng.choice("0123456789")))
        elif action == "backspace":
            answer = self.probe.ask("char 8")
        elif action == "paste":
            answer = self.probe.ask("paste " + self.random_number().encode("gbk").hex())
        elif action == "edit":
            start = rng.randint(0, length)
            end = rng.randint(start, length)
            text = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 3))) or "7"
            answer = self.probe.ask("replace %d %d %s" % (start, end, text.encode().hex()))
        elif action == "clear":
            answer = self.probe.ask("clear")
        elif action == "add":
            if not self.text:
                return "add", "done " + "-"
            self.adds += 1
            answer = self.probe.ask("add")
            if answer == "done":
                answer = "done " + (self.text.hex() or "-")
        else:
            answer = self.probe.ask("hover %d" % rng.randrange(3))
            if answer == "done":
                answer = "done " + (self.text.hex() or "-")
        return action, answer

    # The run.

    def sample(self):
        answer = self.probe.ask("sample", timeout=60)
        if answer is None:
            self.hung = True
            return False
        words = answer.split()
        values = {words[i]: int(words[i + 1]) for i in range(0, len(words) - 1, 2)}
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
        """From now on the services may send bodies past the fetch's cap."""
        connection = http.client.HTTPConnection("127.0.0.1", self.args.port, timeout=30)
        try:
            connection.request("GET", WARMED_UP_PATH)
            if connection.getresponse().status != 200:
                raise SystemExit("soak: the services did not take the end of the warm-up")
        finally:
            connection.close()

    def look_for_dialog(self, action, before, entries):
        """A window of the program's shown beside its main one is a mismatch,
        unless it is Wine's own after a hand-off; either is closed."""
        answer = self.probe.ask("dialog")
        if answer is None:
            self.hung = True
            return
        if answer == "none":
            return
        caption, text = [bytes.fromhex(word).decode("gbk", "replace") if word != "-" else ""
                         for word in answer.split()[1:3]]
        if self.adds and (caption, text.strip()) == WINE_HAND_OFF_FAILURE:
            self.hand_offs_not_started += 1
            print("soak: Wine could not start the tencent: handler (its message box closed)", flush=True)
        else:
            self.mismatch(action, before, entries, "a window beside the main one: %r %r" % (caption, text))
        if self.probe.ask("dismiss") != "done":
            self.hung = True

    def check(self, action, before, entries):
        self.look_for_dialog(action, before, entries)
        if self.hung:
            return
        groups = self.fetches(entries)
        if not groups["avatar"] or not groups["portrait"]:
            self.mismatch(action, before, entries, "the lookup did not fetch both: %s" %
                          [e["line"] for e in entries])
            return
        avatar, portrait = groups["avatar"][-1], groups["portrait"][-1]
        for entry in groups["avatar"] + groups["portrait"]:
            self.kinds[entry["kind"]] = self.kinds.get(entry["kind"], 0) + 1
        # What each fetch may have got: the body the rules give, and another
        # where the HTTP client may decide otherwise.
        avatars = [avatar["file"]] + ([avatar["also"]] if "also" in avatar else [])
        nicknames = [nickname.nickname_of_body(Path(f).read_bytes())
                     for f in [portrait["file"]] + ([portrait["also"]] if "also" in portrait else [])]
        for avatar_file in avatars:
            for expected_nickname in nicknames:
                answer = self.probe.ask("check %s %s" % (windows_path(avatar_file), expected_nickname.hex() or "-"))
                if answer is None:
                    self.hung = True
                    return
                words = answer.split()
                if words[0] == "picture" and words[2] == "label":
                    self.animating = int(words[1].split("/")[1] != "1")
                    self.last_avatar_length = avatar["length"]
                    return
        self.mismatch(action, before, entries, answer)

    def mismatch(self, action, before, entries, what):
        self.mismatches.append({"lookup": self.lookups, "action": action, "text before": before.hex(),
                                "text": self.text.hex(), "what": what,
                                "served": [(e["what"], e["kind"], e["content"], e["status"], e["length"])
                                           for e in entries]})
        if len(self.mismatches) <= 10:
            print("soak: MISMATCH %s" % json.dumps(self.mismatches[-1], ensure_ascii=False), flush=True)

    def warm_up(self):
        """What the program makes once and keeps: the browser's windows at the
        first hand-off, the clipboard's at the first paste, the link boxes'
        state, WinINet's internet handle at the first fetch."""
        for command in ("paste " + b"10001".hex(), "add", "hover 0", "hover 1", "hover 2", "char 50", "char 8"):
            answer = self.probe.ask(command)
            if answer is None or answer.startswith("error"):
                raise SystemExit("soak: the warm-up's %r got %r" % (command, answer))
        self.adds += 1
        self.new_entries()
        self.text = bytes.fromhex(answer.split()[1])

    def run(self):
        self.started = time.monotonic()
        deadline = self.started + self.args.minutes * 60 if self.args.minutes else None
        warm_up_lookups = min(WARM_UP, self.args.lookups // 4) if self.args.lookups else WARM_UP
        self.sample()
        self.warm_up()
        due = False
        while True:
            if self.settled is None and self.lookups >= warm_up_lookups:
                if not self.sample():
                    break
                self.settled = self.samples[-1]
                self.tell_services_warmed_up()
            if self.args.lookups and self.lookups >= self.args.lookups:
                break
            if deadline and time.monotonic() > deadline:
                break
            if self.program.poll() is not None:
                self.crashed = True
                break
            before = self.text
            action, answer = self.act()
            self.actions[action] = self.actions.get(action, 0) + 1
            if answer is None:
                self.hung = True
                break
            if not answer.startswith("done"):
                self.mismatch(action, before, [], "the probe said: " + answer)
                continue
            self.text = b"" if answer.split()[1] == "-" else bytes.fromhex(answer.split()[1])
            entries = self.new_entries()
            # A change to a text of five bytes or more looks it up; the edit
            # box may also report a replacement that left the text as it was.
            if lookup_starts(self.text) and (self.text != before or entries):
                self.lookups += 1
                self.check(action, before, entries)
                due = due or self.lookups % self.args.sample_every == 0
                # The box keeps a copy of the bytes it shows: not while it
                # holds a body of many megabytes.
                if due and self.last_avatar_length < (1 << 20):
                    due = False
                    if not self.sample():
                        break
            elif entries:
                self.mismatch(action, before, entries, "requests without a lookup")
            if self.crashed or self.hung:
                break
        self.sample()
        self.elapsed = time.monotonic() - self.started

    # The report.

    def slope(self, key):
        start = self.settled["lookups"] if self.settled else 0
        points = [(s["lookups"], s[key]) for s in self.samples if s["lookups"] >= start and key in s]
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
        first, last = self.samples[0], self.samples[-1]
        # The first lookups, hand-off and paste make what the program keeps
        # from then on (the browser's windows, WinINet's and the clipboard's
        # state): growth counts from the first sample after the warm-up.
        settled = self.settled or first
        for key, bound in BOUNDS.items():
            growth = last.get(key, 0) - settled.get(key, 0)
            if key == "threads":
                growth -= last["animating"] - settled["animating"]
            if growth > bound:
                failures.append("%s grew by %d after %d lookups (bound %d)" % (key, growth, settled["lookups"],
                                                                               bound))
        private_growth = last.get("private", 0) - settled.get("private", 0)
        private_bound = (PRIVATE_BYTES_PER_LOOKUP * (last["lookups"] - settled["lookups"]) +
                         PRIVATE_BYTES_PER_PASTE * (last["pastes"] - settled["pastes"]) + PRIVATE_BYTES_SLACK)
        if private_growth > private_bound:
            failures.append("private bytes grew by %d after %d lookups (bound %d for %d lookups and %d pastes)" % (
                private_growth, settled["lookups"], private_bound, last["lookups"] - settled["lookups"],
                last["pastes"] - settled["pastes"]))
        hand_offs = self.hand_offs.read_bytes().count(b"\n") if self.hand_offs.exists() else 0
        report = {
            "seed": self.args.seed, "program": "32-bit release, emulated" if self.emulated else "64-bit twin",
            "lookups": self.lookups, "seconds": round(self.elapsed, 1),
            "lookups per second": round(self.lookups / self.elapsed, 2) if self.elapsed else 0,
            "actions": self.actions, "answers by kind": dict(sorted(self.kinds.items())),
            "fetches asked again by WinINet": self.retried_fetches, "adds": self.adds, "hand-offs": hand_offs,
            "hand-offs Wine could not start": self.hand_offs_not_started,
            "mismatches": len(self.mismatches), "crashed": self.crashed, "hung": self.hung, "exit code": exit_code,
            "start": first, "after the warm-up": settled, "end": last,
            "private bytes bound after the warm-up": private_bound,
            "seconds per 1,000 lookups (the first and the last stretch between samples after the warm-up)":
                self.paces(settled),
            "slope per 1,000 lookups (after the warm-up)": {
                key: round(self.slope(key) * 1000, 2)
                for key in ("handles", "gdi", "user", "threads", "wininet", "private")},
            "verdict": "FAILED: " + "; ".join(failures) if failures else "passed",
        }
        text = json.dumps(report, indent=1, ensure_ascii=False)
        print(text, flush=True)
        if self.args.report:
            Path(self.args.report).write_text(text + "\n", encoding="utf-8")
        replay = "scripts/soak.sh%s --seed %d --lookups %d" % (" --release" if self.emulated else "",
                                                             self.args.seed, self.lookups)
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
