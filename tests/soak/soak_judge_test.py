"""The soak's verdict on made-up runs: the counts of every sample against
their bounds (soak.py's judge_growth and unread_counts), the probe's sample
line as it reads it, and the hand-offs read until a quiet time has passed
(Soak.collect_hand_offs, on a clock of its own). Natively, in seconds:

    python3 tests/soak/soak_judge_test.py
"""
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import soak  # noqa: E402

MB = 1024 * 1024
# A sample of a program that keeps what it has: the counts of the long runs
# in docs/soak.md.
STEADY = {"alive": 1, "answering": 1, "handles": 47, "gdi": 121, "user": 17, "threads": 1, "wininet": 1,
          "private": 55 * MB, "own": 167, "blocks": 1, "full": 0, "pastes": 0, "animating": 0, "seconds": 0}


MISSING = object()


def run(*changes):
    """Samples 200 lookups apart, each STEADY with its changes (MISSING: the
    sample lacks that count)."""
    samples = [dict(STEADY, lookups=200 * number, **change) for number, change in enumerate(changes)]
    return [{key: value for key, value in sample.items() if value is not MISSING} for sample in samples]


def verdict(samples, settled=1, wine_boxes=()):
    failures, _ = soak.judge_growth(samples, settled, wine_boxes)
    return soak.unread_counts(samples) + failures


class Growth(unittest.TestCase):
    def test_every_count_at_every_sample(self):
        # (what, samples, index of the sample after the warm-up, Wine's boxes as the samples before each,
        # texts the verdict must hold, none for a run that passes)
        cases = [
            ("flat after the warm-up", run({}, {}, {}, {}), 1, (), []),
            ("what the warm-up makes is not growth", run({"handles": 40, "user": 13, "private": 44 * MB, "own": 0,
                                                          "blocks": 0}, {}, {}, {}), 1, (), []),
            ("a leak given back before the last sample",
             run({}, {}, {"handles": 67}, {}), 1, (), ["handles grew by 20 after the warm-up (200 lookups), to the "
                                                       "sample after 400 lookups (bound 8)"]),
            ("the highest of the samples, not the last",
             run({}, {}, {"gdi": 900}, {"gdi": 200}), 1, (),
             ["gdi grew by 779 after the warm-up (200 lookups), to the sample after 400 lookups (bound 4)"]),
            ("a middle sample's growth, the last sample unread (the stand-ins that passed)",
             run({}, {}, {"gdi": 900, "handles": 300, "private": 115 * MB}, {"gdi": None, "own": None, "handles": None,
                                                                             "private": None}), 1, (),
             ["sample 4 (after 600 lookups): handles, gdi, private, own could not be read", "gdi grew by 779",
              "handles grew by 253", "private bytes grew by 62914560"]),
            ("an unread count in the sample after the warm-up",
             run({}, {"wininet": None}, {}, {}), 1, (), ["sample 2 (after 200 lookups): wininet could not be read"]),
            ("a count that the sample lacks", run({}, {}, {"user": MISSING}), 1, (),
             ["sample 3 (after 400 lookups): user could not be read"]),
            ("the GIF player's thread while a picture plays", run({}, {}, {"threads": 2, "animating": 1}, {}), 1, (),
             []),
            ("a thread more with no picture playing", run({}, {}, {"threads": 2}, {}), 1, (),
             ["threads grew by 1"]),
            ("USER objects and WinINet handles: none", run({}, {}, {}, {"user": 18, "wininet": 2}), 1, (),
             ["user grew by 1", "wininet grew by 1"]),
            ("Wine's message box keeps its GDI objects", run({}, {}, {"gdi": 151}, {"gdi": 151}), 1, (2,), []),
            ("a box in the warm-up allows nothing after it", run({}, {}, {}, {"gdi": 151}), 1, (1,),
             ["gdi grew by 30"]),
            ("a sample before the box has no allowance", run({}, {}, {"gdi": 151}, {"gdi": 151}), 1, (4,),
             ["gdi grew by 30 after the warm-up (200 lookups), to the sample after 400 lookups (bound 4)"]),
            ("one box's allowance and no more", run({}, {}, {}, {"gdi": 171}), 1, (2,),
             ["gdi grew by 50 after the warm-up (200 lookups), to the sample after 600 lookups (bound 44)"]),
            ("the own heap at every sample", run({}, {}, {"own": 167 + 5000, "blocks": 10}, {}), 1, (),
             ["the heap of the program's own code (bytes) grew by 5000", "(blocks) grew by 9"]),
            ("private bytes within their allowance", run({}, {}, {"private": 55 * MB + 8 * MB + 200 * 1000}, {}),
             1, (), []),
            ("private bytes by the lookups and pastes up to each sample",
             run({}, {}, {"private": 55 * MB + 8 * MB + 200 * 1000 + 1}, {"private": 55 * MB + 8 * MB + 400 * 1000,
                                                                         "pastes": 100}), 1, (),
             ["private bytes grew by 8588609 after the warm-up (200 lookups), to the sample after 400 lookups "
              "(bound 8588608 for 200 lookups and 0 pastes)"]),
            ("the watch's table full", run({}, {}, {"full": 1}, {}), 1, (),
             ["the watch's table of heap blocks ran out of room"]),
            ("a run that ended in its warm-up judges from its first sample", run({}, {"handles": 60}), 0, (),
             ["handles grew by 13"]),
        ]
        for what, samples, settled, boxes, expected in cases:
            with self.subTest(what):
                failures = verdict(samples, settled, boxes)
                if not expected:
                    self.assertEqual(failures, [])
                for text in expected:
                    self.assertTrue(any(text in failure for failure in failures), (text, failures))
                self.assertEqual(len(failures), len(expected), failures)

    def test_the_highest_growth_is_reported(self):
        _, highest = soak.judge_growth(run({}, {}, {"handles": 50, "private": 60 * MB}, {"handles": 48}), 1)
        self.assertEqual(highest["handles"], 3)
        self.assertEqual(highest["private"], 5 * MB)


class SampleLine(unittest.TestCase):
    def test_an_unreadable_count_is_none_never_a_number(self):
        cases = [
            ("alive 1 answering 1 handles 42 gdi 121 user 13 threads 1 wininet 0 private 46235648 own 0 blocks 0 "
             "full 0", {"handles": 42, "gdi": 121, "private": 46235648, "own": 0}),
            ("alive 1 answering 1 handles unreadable gdi unreadable user 13 threads unreadable wininet 0 "
             "private unreadable own unreadable blocks unreadable full unreadable",
             {"handles": None, "gdi": None, "threads": None, "private": None, "own": None, "full": None, "user": 13}),
            ("alive 0 answering 0 handles unreadable gdi unreadable user unreadable threads unreadable wininet "
             "unreadable private unreadable own unreadable blocks unreadable full unreadable",
             {"alive": 0, "user": None, "wininet": None}),
        ]
        for line, expected in cases:
            with self.subTest(line):
                sample = soak.read_sample(line)
                self.assertEqual(set(sample), {"alive", "answering"} | set(soak.COUNTS))
                for key, value in expected.items():
                    self.assertIs(type(sample[key]), type(value))
                    self.assertEqual(sample[key], value)


class Clock:
    """time.monotonic and time.sleep for collect_hand_offs: each sleep moves
    the clock on and writes the lines due by then."""

    def __init__(self, file, due):
        self.now, self.file, self.due = 1000.0, file, sorted(due)

    def monotonic(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds
        while self.due and self.due[0][0] <= self.now - 1000.0:
            with open(self.file, "ab") as log:
                log.write(self.due.pop(0)[1] + b"\r\n")


class HandOffs(unittest.TestCase):
    ADDRESS = soak.contact_address(b"10001", b"q")

    def collect(self, due, wait, quiet):
        """One Add of 10001 awaits its hand-off; the recorder writes the lines
        of `due` (seconds after the collection begins, line) as they fall due.
        The mismatches and the Adds still awaited, after one collection."""
        with tempfile.TemporaryDirectory() as folder:
            run = soak.Soak.__new__(soak.Soak)
            run.hand_offs = Path(folder) / "hand-offs.txt"
            run.pending_hand_offs = [{"address": self.ADDRESS, "lookup": 7}]
            run.hand_offs_seen = run.hand_offs_matched = run.lookups = 0
            run.mismatches, run.text = [], b"10001"
            clock = Clock(run.hand_offs, due)
            real = soak.time
            soak.time = clock
            try:
                run.collect_hand_offs(wait, quiet)
            finally:
                soak.time = real
            return [m["what"] for m in run.mismatches], run.pending_hand_offs

    def test_read_until_the_quiet_time_has_passed(self):
        duplicate = [(2, self.ADDRESS), (12, self.ADDRESS)]
        cases = [
            # (what, lines and when, wait, quiet, a mismatch expected, still awaited)
            ("the hand-off in time", [(2, self.ADDRESS)], 60, 30, False, 0),
            ("a second one, late: read in the quiet time", duplicate, 60, 30, True, 0),
            ("without the quiet time it would go unread", duplicate, 60, 0, False, 0),
            ("one that no Add made", [(1, b"tencent://AddContact/?uin=1")], 60, 30, True, 1),
            ("none came", [], 60, 30, False, 1),
        ]
        for what, due, wait, quiet, mismatch, awaited in cases:
            with self.subTest(what):
                mismatches, pending = self.collect(due, wait, quiet)
                self.assertEqual(bool(mismatches), mismatch, mismatches)
                if mismatch:
                    self.assertIn("a hand-off that no Add made", mismatches[0])
                self.assertEqual(len(pending), awaited)


if __name__ == "__main__":
    unittest.main(verbosity=2)
