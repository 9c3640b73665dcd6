"""The nickname that the program must show for a portrait body, worked out
from the rules over byte texts on their own: the body is cut at its first
zero byte, and the nickname stands between the first double quote after the
record's first comma and its last double quote, as the GBK-aware search
finds them (a byte of 0x80 or above starts a character of two bytes)."""


import re

HIGH_BYTE = re.compile(rb"[\x80-\xff]")


def find(text, needle, last=False):
    """1-based position of the first (or, with last, the last) occurrence
    that the scan lands on, or -1."""
    if len(needle) == 1 and needle[0] < 0x80:
        return find_ascii_byte(text, needle, last)
    return find_by_scan(text, needle, last)


def find_ascii_byte(text, needle, last):
    """find for one ASCII byte, in runs: only a byte of 0x80 or above moves
    the scan off the bytes one by one, so a record of megabytes of ASCII is
    searched at the speed of bytes.find."""
    found, at = -1, 0
    while at < len(text):
        # A long rest without any such byte (the blanks of a record at the
        # fetch's cap) needs no search for one.
        high = None if len(text) - at > 4096 and text[at:].isascii() else HIGH_BYTE.search(text, at)
        end = high.start() if high else len(text)
        hit = text.rfind(needle, at, end) if last else text.find(needle, at, end)
        if hit >= 0:
            if not last:
                return hit + 1
            found = hit + 1
        # The scan steps over a lead byte and the byte after it; a lead byte
        # at the end ends it.
        if not high or end + 1 >= len(text):
            break
        at = end + 2
    return found


def find_by_scan(text, needle, last=False):
    """The scan itself, byte by byte."""
    found, at = -1, 0
    if not text or not needle:
        return -1
    while at + len(needle) <= len(text):
        if text[at:at + len(needle)] == needle:
            if not last:
                return at + 1
            found = at + 1
        if text[at] >= 0x80:
            if at + 1 >= len(text):
                break
            at += 2
        else:
            at += 1
    return found


def mid(text, start, count):
    if start < 1 or start > len(text) or count <= 0:
        return b""
    return text[start - 1:start - 1 + count]


def right(text, count):
    if count <= 0:
        return b""
    return text[-count:] if count < len(text) else text


def bytes_to_text(body):
    return body.split(b"\0", 1)[0]


def extract_nickname(record):
    b = find(record, b",")
    e = find(record, b'"', last=True)
    s = mid(record, b, e - b)
    c = find(s, b'"')
    p = mid(s, c, e - c)
    return right(p, len(p) - 1)


def nickname_of_body(body):
    return extract_nickname(bytes_to_text(body))


if __name__ == "__main__":
    # The worked examples of the rule.
    examples = [
        (b'f("12345",7,"Nick",0)', b"Nick"), (b',"Nick"', b"Nick"),
        (b'f("1",2,"\xc7\xe0\xcb\xc9",0)', b"\xc7\xe0\xcb\xc9"), (b'f(1,"A","B")', b'A","B'),
        (b'f(1,"a"b")', b'a"b'), (b'f(1,"")', b""), (b'f(1,"A)', b""), (b'f("A",1)', b""),
        (b'f("Nick")', b""), (b"f(1,2)", b""), (b"", b""), (b'f("1",2,"Z\xc3",0)', b""),
        (b'f(1,"Nick",0)\0"x"', b"Nick"),
    ]
    for record, expected in examples:
        got = nickname_of_body(record)
        assert got == expected, (record, got, expected)
    # The search in runs lands where the scan does.
    import random
    rng = random.Random(7)
    for _ in range(20000):
        text = bytes(rng.choice(b'a,"\x81\xa3\xff ') for _ in range(rng.randrange(12)))
        for needle in (b",", b'"'):
            for last in (False, True):
                assert find_ascii_byte(text, needle, last) == find_by_scan(text, needle, last), (text, needle, last)
    print("ok")
