"""The whole program as a user meets it.

Runs the real tollimer.exe (built with its service hosts pointed at the
fake services of fake_qq.py) under the test session's Wine (wine64, or the
i386 Wine under qemu's emulation for the 32-bit build) on its virtual
display, drives it only from outside, with xdotool keys and clicks and the X
clipboard, and checks only from outside: the requests the fake services saw,
screenshots of the picture box and the label, the window texts that another
program reads (window_probe.exe), the recorder's file and the exit code.

  python3 session_test.py BUILD_DIR STATE_DIR PORT

The session is the same for the 64-bit build and for the 32-bit release
program under qemu's i386 emulation; there only its waits stretch.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

import fake_qq

REPO = Path(__file__).resolve().parents[2]
BUILD, STATE, PORT = Path(sys.argv[1]), Path(sys.argv[2]), int(sys.argv[3])
# Where the summary line goes as well, for the test command's log.
SUMMARY = Path(sys.argv[4]) if len(sys.argv) > 4 else None
# Under qemu's i386 emulation everything takes several times as long: the
# waits stretch by this much (they bound, they never measure).
SLOWER = 5 if (STATE / "i386").exists() else 1

CONTACT_WEBSITE = "www.qq.com"
NICKNAME_COLOUR = (144, 0, 255)

PICTURE_BOX = (136, 80, 96, 88)  # client x, y, width, height
LABEL = (56, 184, 248, 32)
BUTTON_CENTRE = (152 + 32, 248 + 16)
EDIT_CENTRE = (128 + 56, 224 + 12)

# Where a user would look in each avatar: picture-box points and the colour
# expected there; None is the box's background (the button face).
RED, BLUE, LIME = (255, 0, 0), (0, 0, 255), (0, 255, 0)
PICTURE_POINTS = {
    "bmp": {(5, 5): RED, (30, 5): BLUE, (60, 60): None},
    "jpg": {(5, 5): RED, (30, 5): BLUE, (60, 60): None},
    "png": {(5, 5): RED, (30, 5): None, (60, 60): None},
    "ico": {(5, 5): RED, (25, 5): BLUE, (35, 5): None},
    "cur": {(5, 5): RED, (25, 5): BLUE, (35, 5): None},
    "pcx": {(5, 5): RED, (30, 5): BLUE, (60, 60): None},
    "none": {(5, 5): None, (30, 5): None, (60, 60): None},
}


def wait_for(condition, timeout=20.0, step=0.1):
    """Polls until condition() is truthy; bounded, never a timing assertion."""
    end = time.monotonic() + timeout * SLOWER
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def close(colour, expected, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class Desktop:
    """The wine session: programs, X input and screenshots."""

    def __init__(self):
        self.env = dict(os.environ, DISPLAY=(STATE / "display").read_text().strip())

    def wine(self, *args, **kwargs):
        # The output goes through a file, not a pipe: a helper that Wine starts
        # on demand outlives the command and would hold a pipe open (the i386
        # Wine restarts its crashed services that way under the emulation).
        with tempfile.TemporaryFile() as output:
            result = subprocess.run([str(REPO / "scripts/wine/exec.sh"), str(STATE), *map(str, args)],
                                    stdout=output, stderr=subprocess.DEVNULL, env=self.env, **kwargs)
            output.seek(0)
            result.stdout = output.read()
        return result

    def start(self, exe):
        return subprocess.Popen([str(REPO / "scripts/wine/exec.sh"), str(STATE), str(exe)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], check=True, env=self.env)

    def keys(self, *keys, delay=60):
        self.xdotool("key", "--delay", delay, *keys)

    def click(self, x, y):
        self.xdotool("mousemove", x, y, "click", 1)

    def set_clipboard(self, text):
        # The X clipboard carries Unicode; Wine hands it to the edit box, which
        # gives it back in the ANSI code page.
        # xclip stays behind to serve the clipboard: it must not hold on to the
        # test's output, or whoever reads that output waits for it.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode("utf-8"), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)

    def pixels(self, x, y, width, height):
        raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                              "+repage", "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             env=self.env).stdout
        return [[tuple(raw[(row * width + col) * 3:(row * width + col) * 3 + 3]) for col in range(width)]
                for row in range(height)]


class Probe:
    """What window_probe.exe sees of the running program."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.exe = BUILD / "tests/e2e/window_probe.exe"

    def lines(self, what):
        result = self.desktop.wine(self.exe, what)
        return result.stdout.decode().splitlines() if result.returncode == 0 else []

    def window(self):
        facts = {"children": {}}
        for line in self.lines("window"):
            parts = line.split()
            if parts[0] == "window":
                facts["rect"] = tuple(map(int, parts[1:5]))
                facts["client"] = (int(parts[6]), int(parts[7]))
            elif parts[0] == "focus":
                facts["focus"] = parts[2]
            elif parts[0] == "child":
                text = b"" if parts[8] == "-" else bytes.fromhex(parts[8])
                facts["children"][parts[2]] = text
        return facts if "rect" in facts else None

    def message_box(self):
        box = {"texts": []}
        for line in self.lines("messagebox"):
            key, _, value = line.partition(" ")
            if key == "none":
                return None
            if key in ("caption", "text", "button"):
                value = b"" if value == "-" else bytes.fromhex(value)
            if key == "text":
                box["texts"].append(value)
            else:
                box[key] = value
        return box if "caption" in box else None

    def resources(self):
        return {key: int(value) for key, value in (line.split() for line in self.lines("resources"))}


class Session(unittest.TestCase):
    """One program run, from start to Esc; the tests run in their order."""

    @classmethod
    def setUpClass(cls):
        fixtures = BUILD / "tests/e2e/fixtures"
        fake_qq.make_fixtures(fixtures)
        cls.services = fake_qq.Services(PORT, fixtures).__enter__()
        cls.desktop = Desktop()
        cls.probe = Probe(cls.desktop)
        cls.hand_offs = BUILD / "tests/e2e/hand-offs.txt"
        cls.hand_offs.unlink(missing_ok=True)
        recorder = '"%s" "%s" "%%1"' % (windows_path(BUILD / "tests/e2e/e2e_recorder.exe"), windows_path(cls.hand_offs))
        for key, name, value in (("HKCR\\tencent", None, "URL:tencent"), ("HKCR\\tencent", "URL Protocol", ""),
                                 ("HKCR\\tencent\\shell\\open\\command", None, recorder)):
            args = ["reg", "add", key, "/f", "/d", value] + (["/v", name] if name else ["/ve"])
            assert cls.desktop.wine(*args).returncode == 0, "could not register the recorder"
        cls.program = cls.desktop.start(BUILD / "tollimer.exe")
        # Shown, and the focus passed on from the window to a control.
        def started():
            facts = cls.probe.window()
            return facts if facts and facts["focus"] not in ("-", "TollimerMainWindow") else None

        assert wait_for(cls.probe.window, timeout=60), "the window did not appear"
        cls.facts = wait_for(started, timeout=10) or cls.probe.window()
        cls.client = cls.facts["client"]

    @classmethod
    def tearDownClass(cls):
        if cls.program.poll() is None:
            cls.program.kill()
        cls.services.__exit__(None, None, None)
        cls.desktop.wine("reg", "delete", "HKCR\\tencent", "/f")

    # Helpers in the user's terms.

    def screen(self, client_x, client_y):
        return self.client[0] + client_x, self.client[1] + client_y

    def background(self):
        return self.desktop.pixels(*self.screen(10, 10), 1, 1)[0][0]

    def requests_after(self, count, expected_new, timeout=30.0):
        wait_for(lambda: len(self.services.request_lines()) >= count + expected_new, timeout)
        time.sleep(0.3 * SLOWER)  # anything beyond the expected requests would arrive now
        return self.services.request_lines()[count:]

    def settle(self):
        """Waits until the program has made every request it is going to."""
        count = -1
        while count != len(self.services.request_lines()):
            count = len(self.services.request_lines())
            time.sleep(0.5 * SLOWER)
        return count

    def replace_text(self, text):
        """Selects the edit box's whole text and pastes text over it: one change."""
        self.desktop.set_clipboard(text)
        self.desktop.click(*self.screen(*EDIT_CENTRE))
        self.desktop.keys("End", "shift+Home", "ctrl+v")

    def lookup(self, number):
        before = len(self.services.request_lines())
        self.replace_text(number)
        return self.requests_after(before, 2)

    def label_text(self):
        return wait_for(self.probe.window)["children"]["TollimerTransLabel"]

    def assert_picture(self, kind, message=""):
        x, y, width, height = PICTURE_BOX
        time.sleep(0.3)  # the box repaints once the handler has returned
        pixels = self.desktop.pixels(*self.screen(x, y), width, height)
        background = self.background()
        for (px, py), colour in PICTURE_POINTS[kind].items():
            expected = background if colour is None else colour
            self.assertTrue(close(pixels[py][px], expected), "%s %s: (%d,%d) is %s, expected %s" %
                            (kind, message, px, py, pixels[py][px], expected))

    def label_shows_nickname(self):
        x, y, width, height = LABEL
        pixels = self.desktop.pixels(*self.screen(x, y), width, height)
        return any(close(p, NICKNAME_COLOUR, 40) for row in pixels for p in row)

    def expected_lookup(self, sent):
        return [fake_qq.request_line(fake_qq.avatar_target(sent)),
                fake_qq.request_line(fake_qq.portrait_target(sent))]

    # The session.

    def test_01_starts_centred_with_the_focus_on_the_button(self):
        self.assertEqual(self.facts["rect"], (322, 230, 702, 538))
        self.assertEqual(self.facts["focus"], "Button")
        self.assertEqual(self.services.request_lines(), [])

    def test_02_tab_moves_the_focus_into_the_edit_box(self):
        self.desktop.keys("Tab")
        self.assertEqual(wait_for(lambda: self.probe.window()["focus"] == "Edit", 5), True)

    def test_03_typing_a_number_key_by_key_runs_a_lookup_per_change_from_five_on(self):
        self.desktop.xdotool("type", "--delay", 150, "123456789")
        lines = self.requests_after(0, 10)
        expected = []
        for end in range(5, 10):
            expected += self.expected_lookup("123456789"[:end])
        self.assertEqual(lines, expected)
        self.assert_picture("bmp")
        self.assertEqual(self.label_text(), b"Nick89")
        self.assertTrue(self.label_shows_nickname())

    def test_04_each_avatar_and_record_shows_as_it_should(self):
        cases = [  # number, picture, label text
            ("10001", "bmp", b"Nick01"),
            ("10002", "jpg", "青松".encode("gbk")),
            ("10003", "png", b""),
            ("10006", "pcx", b"Nick06"),
            ("10005", "ico", b"A&&B"),
            ("10010", "cur", b"Nick10"),
            ("10007", "none", b"Nick07"),  # an HTML 404 clears the box; the nickname still comes
            ("10008", "none", b"Nick08"),  # empty body
            ("10009", "none", b"Nick09"),  # truncated PNG
            ("10004", None, b""),  # GIF (checked below); malformed record
        ]
        for number, picture, nickname in cases:
            with self.subTest(number=number):
                self.assertEqual(self.lookup(number), self.expected_lookup(number))
                if picture:
                    self.assert_picture(picture, number)
                self.assertEqual(self.label_text(), nickname)
                self.assertEqual(self.label_shows_nickname(), bool(nickname), number)

    def test_05_an_animated_gif_plays_and_stops_when_replaced(self):
        self.lookup("10004")
        x, y, _, _ = PICTURE_BOX
        seen = set()
        for _ in range(30):
            colour = self.desktop.pixels(*self.screen(x + 5, y + 5), 1, 1)[0][0]
            seen.update(name for name, c in (("red", RED), ("lime", LIME)) if close(colour, c))
            if len(seen) == 2:
                break
            time.sleep(0.1)
        self.assertEqual(seen, {"red", "lime"}, "both frames of the GIF are shown in turn")
        self.lookup("10007")
        for _ in range(5):
            self.assert_picture("none", "after the GIF was replaced")
            time.sleep(0.1)

    def test_06_the_add_button_hands_the_number_to_the_tencent_handler(self):
        self.lookup("12345")
        self.desktop.click(*self.screen(*BUTTON_CENTRE))
        self.desktop.click(*self.screen(*BUTTON_CENTRE))
        address = "tencent://AddContact/?fromId=45&fromSubId=1&subcmd=all&uin=12345&website=" + CONTACT_WEBSITE
        wait_for(lambda: self.hand_offs.exists() and self.hand_offs.read_bytes().count(b"\n") >= 2)
        self.assertEqual(self.hand_offs.read_bytes().decode().splitlines(), [address, address])

    def test_07_odd_texts_go_into_the_addresses_as_typed(self):
        before = len(self.services.request_lines())
        self.replace_text("12 3&4青#5")
        # The blank and the GBK bytes reach the wire escaped; "&" passes
        # unchanged; "#" starts the fragment, which is never sent.
        sent = "12%203&4%C7%E0"
        expected = [fake_qq.request_line(fake_qq.AVATAR_PATH + "?bs=qq&dst_uin=" + sent),
                    fake_qq.request_line(fake_qq.portrait_target(sent))]
        self.assertEqual(self.requests_after(before, 2), expected)

    def test_08_a_pasted_text_of_30000_characters_is_taken_without_harm(self):
        before = len(self.services.request_lines())
        self.replace_text("7" * 30000)
        # Both addresses are longer than a request target may be: no request.
        self.assertEqual(self.requests_after(before, 0, timeout=2), [])
        facts = wait_for(self.probe.window)
        self.assertEqual(facts["children"]["Edit"], b"7" * 30000)
        self.assert_picture("none")
        self.assertEqual(self.program.poll(), None)

    def test_09_an_empty_box_gives_the_message_and_no_hand_off(self):
        before = len(self.services.request_lines())
        self.desktop.click(*self.screen(*EDIT_CENTRE))
        self.desktop.keys("End", "shift+Home", "Delete")
        self.desktop.click(*self.screen(*BUTTON_CENTRE))
        box = wait_for(self.probe.message_box, 10)
        self.assertIsNotNone(box, "the message box did not appear")
        self.assertEqual(box["caption"], "信息：".encode("gbk"))
        self.assertEqual(box["texts"], ["请输入QQ！".encode("gbk")])
        self.assertEqual(box["owner"], "0")
        self.desktop.keys("Return")
        self.assertTrue(wait_for(lambda: self.probe.message_box() is None, 10))
        self.assertEqual(self.hand_offs.read_bytes().count(b"\n"), 2, "no hand-off for an empty box")
        self.assertEqual(self.services.request_lines()[before:], [], "clearing the box looks nothing up")

    def test_10_a_thousand_lookups_leave_no_growth(self):
        # Alternating 10004 (an animated GIF, so the animation starts and
        # stops each time) and 100046 (a bitmap): one lookup per key.
        self.lookup("10004")
        self.desktop.keys(*["6", "BackSpace"] * 25, delay=5)  # warm-up
        before = self.settle()
        start = self.probe.resources()
        for _ in range(10):
            self.desktop.keys(*["6", "BackSpace"] * 50, delay=5)
        self.assertEqual(len(self.requests_after(before, 2000, timeout=300)), 2000)
        end = self.probe.resources()
        print("resources at the start %s, at the end %s" % (start, end), file=sys.stderr)
        self.assertLessEqual(end["handles"] - start["handles"], 8)
        self.assertLessEqual(end["threads"] - start["threads"], 0)
        self.assertLessEqual(end["private"] - start["private"], 4 << 20)
        # Wine's GetGuiResources always answers 0, so GDI objects can only be
        # compared where the system counts them.
        self.assertLessEqual(end["gdi"] - start["gdi"], 8)

    def test_11_esc_ends_the_program_with_exit_code_0(self):
        # After the message box closed, Wine leaves no window active; a click
        # gives the window the keyboard again.
        self.desktop.click(*self.screen(*EDIT_CENTRE))
        self.desktop.keys("Escape")
        self.assertEqual(self.program.wait(timeout=20 * SLOWER), 0)


def main():
    """Runs the session and says, as the test programs' runner does, how many
    cases it listed, ran, passed and skipped: a case that skips fails it."""
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(Session)
    listed = suite.countTestCases()
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    passed = result.testsRun - failed - len(result.skipped) - len(result.expectedFailures)
    ok = passed == listed and result.testsRun == listed
    line = "e2e: session: listed %d, ran %d, passed %d, failed %d, skipped %d: %s" % (
        listed, result.testsRun, passed, failed, len(result.skipped), "passed" if ok else "FAILED")
    print(line)
    if SUMMARY:
        SUMMARY.parent.mkdir(parents=True, exist_ok=True)
        SUMMARY.write_text(line + "\n")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
