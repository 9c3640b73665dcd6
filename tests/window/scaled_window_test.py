#!/usr/bin/env python3
"""The release program's window at a scaled display (144 DPI, 150 %), as a
tester sets it (a fresh prefix, LogPixels 144), under Wine 10, which like
Windows gives a program that declares no DPI awareness 96 DPI and enlarges
its window as a picture. The window must be whole: every control where the
fixed layout puts it, only 1.5 times as large, the Add button's visible part
as at 96 DPI, and the captions of the button and of the link boxes inside
their controls and inside the window.

It reads the window from outside: window_probe.exe gives the places of the
window and its controls as the program sees them and, declared DPI-aware
itself, in the screen's pixels; the screen's pixels come from the X display.

  scaled_window_test.py BUILD_DIR STATE_DIR SUMMARY_FILE [--i386=SUITE]

The suite is Debian 13's (Wine 10) unless another is named: Debian 12's
Wine 8 gives the program 144 DPI instead and does not enlarge it, and the
test fails there (tried).
"""
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD, STATE, SUMMARY = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
SUITE = sys.argv[4] if len(sys.argv) > 4 else "--i386=trixie"
SCALE = 1.5
FONTS_KEY = r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"


def wine(*args, timeout=600):
    with open(STATE / "wine-output.txt", "wb") as output:  # a file: Wine's helpers may outlive the command
        result = subprocess.run([str(REPO / "scripts/wine/exec.sh"), str(STATE), *map(str, args)],
                                stdout=output, stderr=subprocess.DEVNULL, timeout=timeout)
    return result.returncode, (STATE / "wine-output.txt").read_bytes().decode(errors="replace")


def session(action, *options):
    subprocess.run([str(REPO / "scripts/wine/session.sh"), action, str(STATE), *options], check=True,
                   stdout=subprocess.DEVNULL)


def probe(*how):
    """The window and its controls: {"window": (l, t, r, b), "client": (x, y, w, h), id: (class, l, t, r, b)}."""
    code, text = wine(BUILD / "tests/window/window_probe.exe", "window", *how, timeout=120)
    facts = {}
    for parts in (line.split() for line in text.splitlines() if code == 0):
        if parts and parts[0] == "window":
            facts["window"] = tuple(map(int, parts[1:5]))
            facts["client"] = (int(parts[6]), int(parts[7]), int(parts[9]), int(parts[10]))
        elif parts and parts[0] == "child" and parts[3] == "1":
            facts[int(parts[1])] = (parts[2], *map(int, parts[4:8]))
    return facts


def screen(x, y, width, height):
    """The display's pixels of a rectangle, rows of (r, g, b)."""
    display = (STATE / "display").read_text().strip()
    raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True,
                         env={"DISPLAY": display, "PATH": "/usr/bin:/bin"}).stdout
    return [[tuple(raw[(row * width + col) * 3:(row * width + col) * 3 + 3]) for col in range(width)]
            for row in range(height)]


def ink(pixels, is_ink, left, top, right, bottom):
    """The bounding box of the pixels within a rectangle that is_ink takes for a caption's, or None."""
    found = None
    for y in range(max(top, 0), min(bottom, len(pixels))):
        for x in range(max(left, 0), min(right, len(pixels[0]))):
            if is_ink(pixels[y][x]):
                found = (x, y, x + 1, y + 1) if not found else (
                    min(found[0], x), min(found[1], y), max(found[2], x + 1), max(found[3], y + 1))
    return found


# The button's caption is black; the link boxes' are red, green and blue.
# Neither takes the greys of the button's edges or of the lines that Wine 10
# leaves beside child windows (tests/wine/scaled_repaint.cpp).
def dark(colour):
    return sum(colour) < 240


def coloured(colour):
    return max(colour) - min(colour) > 80


def main():
    problems = []
    session("stop")
    session("start", SUITE, "--bare")
    program = None
    try:
        code, _ = wine("reg", "add", FONTS_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f")
        assert code == 0, "could not set the display to 144 DPI"
        # The display's DPI is read when Wine's session starts.
        session("stop")
        session("start", SUITE, "--bare")
        program = subprocess.Popen([str(REPO / "scripts/wine/exec.sh"), str(STATE), str(BUILD / "tollimer.exe")],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 180
        while time.time() < deadline and 1 not in probe():
            time.sleep(2)
        # Wine 10 may lose what a window paints in the moment it appears
        # (docs/testing.md): the window paints itself once more, as after
        # being covered, before it is read.
        time.sleep(2)
        wine(BUILD / "tests/window/window_probe.exe", "repaint", timeout=120)
        time.sleep(3)
        logical, physical = probe(), probe("physical")
        assert 1 in logical and 1 in physical, "the window did not appear"

        # Every place 1.5 times the program's, counted from the client area.
        def scaled(rect):
            return tuple(round(value * SCALE) for value in rect)
        lx, ly, lw, lh = logical["client"]
        px, py, pw, ph = physical["client"]
        if (pw, ph) != scaled((lw, lh)):
            problems.append("the client area is %dx%d on the screen for %dx%d in the program, not %s times as large"
                            % (pw, ph, lw, lh, SCALE))
        window_size = lambda facts: (facts["window"][2] - facts["window"][0], facts["window"][3] - facts["window"][1])
        if window_size(physical) != scaled(window_size(logical)):
            problems.append("the window is %dx%d on the screen for %dx%d in the program"
                            % (*window_size(physical), *window_size(logical)))
        for control in sorted(key for key in logical if isinstance(key, int)):
            kind, *rect = logical[control]
            inside = scaled((rect[0] - lx, rect[1] - ly, rect[2] - lx, rect[3] - ly))
            _, *shown = physical.get(control, (None, 0, 0, 0, 0))
            shown = (shown[0] - px, shown[1] - py, shown[2] - px, shown[3] - py)
            if shown != inside:
                problems.append("control %d (%s) lies at %s on the screen, not at %s" % (control, kind, shown, inside))

        # The pixels: the button drawn up to the client area's edge, its
        # caption and the link boxes' captions inside their controls and
        # inside the window.
        pixels = screen(px, py, pw, ph)
        face = max(set(p for row in pixels[::7] for p in row[::7]), key=lambda c: sum(
            row[::7].count(c) for row in pixels[::7]))
        _, bl, bt, br, bb = physical[1]
        bl, bt, br, bb = bl - px, bt - py, br - px, bb - py
        visible = min(bb, ph) - bt
        if visible != round((min(logical[1][4] - ly, lh) - (logical[1][2] - ly)) * SCALE):
            problems.append("the Add button shows %d of its rows, not 1.5 times as many as at 96 DPI" % visible)
        edge = sum(1 for y in range(bt, min(bb, ph)) if max(abs(a - b) for a, b in zip(pixels[y][bl], face)) > 20)
        if edge < visible * 3 // 4:
            problems.append("the Add button's left edge is drawn in %d of its %d visible rows" % (edge, visible))
        margin = round(4 * SCALE)
        caption = ink(pixels, dark, bl + margin, bt + margin, br - margin, min(bb, ph))
        if not caption or caption[3] >= min(bb, ph) - 1:
            problems.append("the Add button's caption is not whole inside it: %s" % (caption,))
        for control in (6, 7, 8):
            _, left, top, right, bottom = physical[control]
            box = (left - px, top - py, right - px, bottom - py)
            text = ink(pixels, coloured, *box)
            if not text or text[0] <= box[0] or text[1] <= box[1] or text[2] >= min(box[2], pw) or text[3] >= box[3]:
                problems.append("link box %d's caption is not whole inside it and the window: ink %s in %s"
                                % (control, text, box))
    except (AssertionError, subprocess.SubprocessError, KeyError) as error:
        problems.append(str(error) or repr(error))
    finally:
        if program:
            program.kill()
        session("stop")
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    line = "window: the release program at 144 DPI (%s): %s" % (
        SUITE.partition("=")[2] or "bookworm", "whole, 1.5 times as large: passed" if not problems else "FAILED")
    print(line)
    SUMMARY.parent.mkdir(parents=True, exist_ok=True)
    SUMMARY.write_text(line + "\n")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
