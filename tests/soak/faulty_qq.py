"""A fault-injecting stand-in for QQ's avatar and portrait services.

Listens on 127.0.0.1 only, in a process of its own, and answers every
request with one answer drawn from a random sequence fixed by the seed that
it prints: a whole good answer, an HTTP failure that the fetch must survive,
a stall or a slow trickle, or a damaged or hostile body. The program asks
one thing at a time, so the same seed and the same requests give the same
answers.

For each request it writes one JSON line to the log: the request line, what
was asked (avatar, portrait, or the target of one of its redirects), the
kind of answer, and the body that the fetch must return by its own rules
(its SHA-256 and length; for avatars the bytes too, in the bodies folder):

- the status is never examined: the body of a 404 or a 500 is the result;
- a read that fails part-way keeps what arrived: a connection closed in the
  middle of the body, or a chunked body that turns bad, gives the bytes
  before the break;
- a Content-Length smaller than the body: the HTTP client may end the body
  there or read on to the end of the connection (Wine's does), and the fetch
  takes what the client gives; both are logged, the second as "also";
- a redirect is followed: the result is the body of the last answer;
- a connection closed before the headers gives nothing, and is the one
  answer after which the HTTP client itself may send the request again
  (logged as "retry");
- a body past the fetch's cap of 16 MiB is cut there. The bodies at and just
  past the cap show differently for every other cap: a picture of exactly
  16 MiB (shown) and one a byte longer (cut inside its pixels: nothing), a
  record whose nickname's closing quote is the cap's last byte, with or
  without another quoted field past the cap (the nickname shows), and one
  whose closing quote is the first byte past it (no nickname).

Answers depend on the number asked for: the picture, its colour for the
pictures at the cap, and the nickname are drawn with the number mixed in, and
the record carries the number, so that a request for another number than the
one typed gets another answer. The log has the number as it arrived.

A number that starts with "K<kind>-" asks for that kind of answer (for trying
one kind on purpose). Bodies at or past the cap come only after a request for
/soak/warmed-up (the driver's warm-up is over; until then such a draw gives
a whole answer), so that a body at the cap kept for good shows as growth
after the warm-up. Every run is bounded: it stops after --max-requests
requests or --max-seconds seconds, whichever comes first.

    python3 faulty_qq.py --port P --seed S --log FILE --bodies DIR --pictures DIR [--hostile DIR]
"""

import argparse
import hashlib
import json
import os
import random
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
import zlib
from pathlib import Path

AVATAR_PATH = "/headimg_dl"
AVATAR_QUERY = "bs=qq&dst_uin=%s&src_uin=*&fid=*&spec=100&url_enc=0&referer=bu_interface&term_type=PC"
PORTRAIT_PATH = "/fcg-bin/cgi_get_portrait.fcg"
# The blank after "uins=" is the program's own; it arrives escaped.
PORTRAIT_QUERY = "uins=%%20%s"
REDIRECTED_PATH = "/moved/"
WARMED_UP_PATH = "/soak/warmed-up"
BODY_CAP = 16 * 1024 * 1024
PICTURE_EXTENSIONS = (".bmp", ".gif", ".ico", ".cur", ".pcx", ".png", ".jpg")

# How a body goes out. Each kind with its weight in the random draw.
DELIVERY_WEIGHTS = {
    "whole": 60,
    "error-status": 6,       # 4xx or 5xx, with a body of its own or a picture
    "redirect": 4,
    "close-before-headers": 3,
    "close-after-headers": 3,
    "close-mid-body": 4,
    "length-larger": 3,
    "length-smaller": 3,
    "no-length": 3,
    "bad-chunk": 3,
    "empty": 3,
    "stall": 2,
    "trickle": 2,
    "at-cap": 0.3,           # a body of exactly the cap that shows
    "past-cap": 0.3,         # a body longer than the cap, whose cut shows
}
# Held back until the warm-up is over: bodies of the cap's size.
AT_THE_CAP = ("at-cap", "past-cap")
# After this answer the HTTP client may send the same request again by
# itself (WinINet does, on Windows, for a connection closed before any
# answer); after any other, a second request is the program's.
CLIENT_MAY_ASK_AGAIN = ("close-before-headers",)
# What the body is, for an answer that carries one.
CONTENT_WEIGHTS = {"good": 70, "cut": 10, "flipped": 10, "hostile": 10}

NICKNAMES = ["Nick", "tollimer user", "A&B", "a,b", "", "青松", "小明同学", "测试&昵称", "x" * 40,
             "引号\"内", "1", "中文English混合"]


def portrait_record(number, nickname):
    """A record as the service writes it, in GBK: number and nickname are bytes."""
    return (b'portraitCallBack({"%s":["http://qlogo1.store.qq.com/qzone/%s/%s/100",0,0,0,0,0,0,"%s",0]})'
            % (number, number, number, nickname))


def record_head(number):
    """A record up to the opening quote of its nickname, without that quote."""
    return b'portraitCallBack({"%s":["http://qlogo1.store.qq.com/qzone/%s/%s/100",0,0,0,0,0,0,' % (
        number, number, number)


def record_at_cap(number, nickname, variant):
    """A record whose nickname's closing quote lies at the cap: "at-cap" ends
    with that quote as the cap's last byte; "quote-inside" goes on past the
    cap with another quoted field (a larger cap would show more); "quote-past"
    has the quote as the first byte past the cap (the cut record has no
    nickname). Blanks between the fields fill it up; they are no zero bytes,
    so the record is not cut before the cap."""
    head = record_head(number)
    if variant == "quote-past":
        fill = BODY_CAP - len(head) - len(nickname) - 1
        return head + b" " * fill + b'"' + nickname + b'","Tail",0]})'
    fill = BODY_CAP - len(head) - len(nickname) - 2
    record = head + b" " * fill + b'"' + nickname + b'"'
    return record if variant == "at-cap" else record + b',"Tail",0]})'


def picture_at_cap(number, extra):
    """A 32-bit BMP of BODY_CAP + extra bytes, its last byte a pixel's, in a
    colour that the number gives: whole at the cap, cut inside its pixels a
    byte past it. The rows start where the file's own offset says, after a gap."""
    width, height = 2048, 2047
    pixels = width * height * 4
    offset = BODY_CAP + extra - pixels
    crc = zlib.crc32(number)
    colour = bytes([crc & 0xFF, (crc >> 8) & 0xFF, (crc >> 16) & 0xFF, 255])
    head = b"BM" + struct.pack("<IHHI", offset + pixels, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, pixels, 2835, 2835, 0, 0)
    # Every row stripes the number's colour with white, so that the box shows
    # a picture that another number does not.
    stripe = (colour * 8 + b"\xff\xff\xff\xff" * 8) * (width // 16)
    return head + info + b"\0" * (offset - len(head) - len(info)) + stripe * height


class Catalogue:
    """The bodies the server draws from."""

    def __init__(self, pictures, hostile):
        self.pictures = [p.read_bytes() for p in sorted(Path(pictures).iterdir())
                         if p.suffix.lower() in PICTURE_EXTENSIONS]
        if not self.pictures:
            raise SystemExit("no pictures in %s" % pictures)
        self.hostile_pictures, self.hostile_records = [], []
        if hostile:
            for folder in sorted(Path(hostile).iterdir()):
                files = [p.read_bytes() for p in sorted(folder.iterdir()) if p.is_file()]
                (self.hostile_records if folder.name == "nickname" else self.hostile_pictures).extend(files)
        self.hostile_pictures = self.hostile_pictures or self.pictures
        self.hostile_records = self.hostile_records or [b'f(1,"x")']

    def body(self, rng, what, number):
        """A body drawn for the number: the same draw gives another number
        another picture or nickname."""
        content = draw(rng, CONTENT_WEIGHTS)
        mixed = zlib.crc32(number)
        if what == "avatar":
            good = self.pictures[(rng.randrange(len(self.pictures)) + mixed) % len(self.pictures)]
            hostile = self.hostile_pictures
        else:
            good = portrait_record(number, nickname_for(rng, number))
            hostile = self.hostile_records
        if content == "good":
            return content, good
        if content == "cut":
            return content, good[:rng.randrange(0, len(good))]
        if content == "flipped":
            damaged = bytearray(good)
            for _ in range(rng.randint(1, 8)):
                damaged[rng.randrange(len(damaged))] ^= 1 << rng.randrange(8)
            return content, bytes(damaged)
        return content, rng.choice(hostile)


def nickname_for(rng, number, shown_only=False):
    """One of the nicknames, or the number itself, drawn with the number
    mixed in (GBK bytes); with shown_only, never an empty one."""
    choices = [name.encode("gbk") for name in NICKNAMES if name or not shown_only] + [number]
    return choices[(rng.randrange(len(choices)) + zlib.crc32(number)) % len(choices)]


def number_in(query, form):
    """The number in a query of the given form, as the bytes that were typed
    (escapes undone); for a query of another form, the whole query."""
    before, _, after = form.partition("%s")
    before = before.replace("%%", "%")
    if query.startswith(before) and query.endswith(after):
        return urllib.parse.unquote_to_bytes(query[len(before):len(query) - len(after)])
    return urllib.parse.unquote_to_bytes(query)


def avatar_request_line(sent):
    """The request line of the avatar of a number as it goes on the wire."""
    return "GET %s?%s HTTP/1.0" % (AVATAR_PATH, AVATAR_QUERY % sent)


def portrait_request_line(sent):
    return "GET %s?%s HTTP/1.0" % (PORTRAIT_PATH, PORTRAIT_QUERY % sent)


def draw(rng, weights):
    return rng.choices(list(weights), weights=list(weights.values()))[0]


class Plan:
    """One answer: what goes on the wire, and what the fetch must return."""

    def __init__(self, kind, content, status=200, body=b"", expected=b""):
        self.kind, self.content, self.status, self.body, self.expected = kind, content, status, body, expected
        self.cut = None           # bytes of the body sent before the connection closes
        self.length = None        # the Content-Length sent, when not the body's
        self.with_length = True
        self.stall = 0.0
        self.trickle = None       # (piece size, pause)
        self.location = None
        self.chunked_until = None
        self.also = None          # another result that the HTTP client may give
        self.number = b""


REASONS = {200: "OK", 302: "Found", 403: "Forbidden", 404: "Not Found", 500: "Internal Server Error",
           503: "Service Unavailable"}


class Server:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.catalogue = Catalogue(args.pictures, args.hostile)
        self.lock = threading.Lock()
        self.requests = 0
        self.redirects = {}
        self.bodies = Path(args.bodies)
        self.bodies.mkdir(parents=True, exist_ok=True)
        self.log = open(args.log, "a", encoding="utf-8")
        self.started = time.monotonic()
        self.weights = DELIVERY_WEIGHTS
        self.warmed_up = False
        if args.kinds:
            self.weights = {kind: DELIVERY_WEIGHTS[kind] or 1 for kind in args.kinds.split(",")}

    def plan(self, target):
        """Draws the answer for one request target (under the lock)."""
        path, _, query = target.partition("?")
        if path.startswith(REDIRECTED_PATH):
            plan = self.redirects.pop(path[len(REDIRECTED_PATH):], None)
            return "redirected", plan or Plan("unknown-redirect", "none", 404)
        if path == AVATAR_PATH:
            what, number = "avatar", number_in(query, AVATAR_QUERY)
        elif path == PORTRAIT_PATH:
            what, number = "portrait", number_in(query, PORTRAIT_QUERY)
        else:
            return "other", Plan("unknown-path", "none", 404, b"not here", b"not here")
        forced = None
        text = number.decode("latin-1")
        if text.startswith("K") and "-" in text:
            forced = text[1:text.rindex("-")]
            if forced not in DELIVERY_WEIGHTS:
                forced = None
        kind = forced or draw(self.rng, self.weights)
        if kind in AT_THE_CAP and not forced and not self.warmed_up:
            kind = "whole"  # the same draws either way: a seed replays
        plan = self.plan_of_kind(kind, what, number)
        plan.number = number
        return what, plan

    def plan_of_kind(self, kind, what, number):
        content, body = self.catalogue.body(self.rng, what, number)
        plan = Plan(kind, content, 200, body, body)
        rng = self.rng
        if kind == "error-status":
            plan.status = rng.choice([403, 404, 500, 503])
            if rng.random() < 0.5:
                plan.body = plan.expected = b"<html><body><h1>%d</h1></body></html>" % plan.status
        elif kind == "redirect":
            token = "%d-%d" % (self.requests, rng.randrange(1 << 30))
            plan.status = 302
            plan.location = "http://127.0.0.1:%d%s%s" % (self.args.port, REDIRECTED_PATH, token)
            target_plan = Plan("redirect-target", content, 200, body, body)
            self.redirects[token] = target_plan
            plan.body = b"<html>moved</html>"
            # The fetch returns the body of the answer the redirect leads to.
            plan.expected = body
        elif kind == "close-before-headers":
            plan.expected = b""
        elif kind == "close-after-headers":
            plan.cut, plan.expected = 0, b""
        elif kind == "close-mid-body":
            plan.cut = rng.randrange(0, len(body)) if body else 0
            plan.expected = body[:plan.cut]
        elif kind == "length-larger":
            plan.length = len(body) + rng.randint(1, 5000)
        elif kind == "length-smaller":
            plan.length = rng.randrange(0, len(body)) if body else 0
            plan.expected = body[:plan.length]
            plan.also = body
        elif kind == "no-length":
            plan.with_length = False
        elif kind == "bad-chunk":
            plan.chunked_until = rng.randrange(0, len(body) + 1)
            plan.expected = body[:plan.chunked_until]
        elif kind == "empty":
            plan.body = plan.expected = b""
        elif kind == "stall":
            plan.stall = rng.uniform(0.2, 1.5)
        elif kind == "trickle":
            plan.trickle = (rng.randint(1, 256), rng.uniform(0.001, 0.01))
            if len(body) > 4096:
                plan.trickle = (max(plan.trickle[0], len(body) // 200), plan.trickle[1])
        elif kind in AT_THE_CAP:
            variant = rng.choice(["at-cap"] if kind == "at-cap" else
                                 ["byte-past", "zeros"] if what == "avatar" else ["quote-inside", "quote-past", "zeros"])
            plan.content = variant
            if variant == "zeros":
                # The picture or record, then zero bytes to past the cap.
                plan.body = body + b"\0" * (BODY_CAP + 65536 - len(body))
            elif what == "avatar":
                plan.body = picture_at_cap(number, 0 if variant == "at-cap" else 1)
            else:
                plan.body = record_at_cap(number, nickname_for(rng, number, shown_only=True), variant)
            plan.expected = plan.body[:BODY_CAP]
        return plan

    def body_file(self, body):
        digest = hashlib.sha256(body).hexdigest()
        body_file = self.bodies / (digest + ".bin")
        if not body_file.exists():
            temporary = body_file.with_suffix(".partial")
            temporary.write_bytes(body)
            temporary.replace(body_file)
        return digest, str(body_file)

    def record(self, line, what, plan):
        entry = {"n": self.requests, "line": line, "what": what, "kind": plan.kind, "content": plan.content,
                 "status": plan.status, "length": len(plan.expected), "number": plan.number.hex(),
                 "retry": plan.kind in CLIENT_MAY_ASK_AGAIN}
        if plan.location:
            entry["location"] = urllib.parse.urlsplit(plan.location).path
        if what in ("avatar", "portrait", "redirected"):
            entry["expected"], entry["file"] = self.body_file(plan.expected)
            if plan.also is not None:
                entry["also"] = self.body_file(plan.also)[1]
        self.log.write(json.dumps(entry) + "\n")
        self.log.flush()

    def answer(self, connection):
        head = b""
        connection.settimeout(30)
        while b"\r\n\r\n" not in head and len(head) < 65536:
            piece = connection.recv(4096)
            if not piece:
                return
            head += piece
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = line.split(" ")
        target = parts[1] if len(parts) == 3 else ""
        with self.lock:
            if target == WARMED_UP_PATH:
                self.warmed_up = True
                plan = Plan("control", "none", 200, b"ok", b"ok")
            else:
                self.requests += 1
                what, plan = self.plan(target)
                self.record(line, what, plan)
        self.deliver(connection, plan)

    def deliver(self, connection, plan):
        if plan.kind == "close-before-headers":
            return
        if plan.stall:
            time.sleep(plan.stall)
        headers = ["HTTP/1.1 %d %s" % (plan.status, REASONS.get(plan.status, "Status")),
                   "Content-Type: application/octet-stream", "Connection: close"]
        if plan.location:
            headers.append("Location: " + plan.location)
        if plan.chunked_until is not None:
            headers.append("Transfer-Encoding: chunked")
        elif plan.with_length:
            headers.append("Content-Length: %d" % (plan.length if plan.length is not None else len(plan.body)))
        connection.sendall(("\r\n".join(headers) + "\r\n\r\n").encode("latin-1"))
        body = plan.body
        if plan.chunked_until is not None:
            good = body[:plan.chunked_until]
            out = b""
            for at in range(0, len(good), 1000):
                piece = good[at:at + 1000]
                out += b"%x\r\n%s\r\n" % (len(piece), piece)
            # A chunk size that is no number, then what would have followed.
            out += b"zz\r\n" + body[plan.chunked_until:plan.chunked_until + 100]
            connection.sendall(out)
            return
        if plan.cut is not None:
            body = body[:plan.cut]
        if plan.trickle:
            size, pause = plan.trickle
            for at in range(0, len(body), size):
                connection.sendall(body[at:at + size])
                time.sleep(pause)
        else:
            connection.sendall(body)

    def out_of_bounds(self):
        return (self.requests >= self.args.max_requests or
                time.monotonic() - self.started > self.args.max_seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--bodies", required=True)
    parser.add_argument("--pictures", required=True)
    parser.add_argument("--hostile")
    parser.add_argument("--kinds", help="draw only these kinds of answer (names joined by commas)")
    parser.add_argument("--max-requests", type=int, default=200000)
    parser.add_argument("--max-seconds", type=float, default=3 * 3600)
    args = parser.parse_args()
    server = Server(args)

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            try:
                server.answer(self.request)
            except OSError:
                pass  # the client went away
            finally:
                try:
                    self.request.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    class Listener(socketserver.ThreadingTCPServer):
        allow_reuse_address = True
        daemon_threads = True

    with Listener(("127.0.0.1", args.port), Handler) as listener:
        print("faulty_qq: seed %d on 127.0.0.1:%d" % (args.seed, args.port), flush=True)

        def watch():
            while not server.out_of_bounds():
                time.sleep(0.5)
            listener.shutdown()

        threading.Thread(target=watch, daemon=True).start()
        listener.serve_forever(poll_interval=0.2)
    print("faulty_qq: stopped after %d requests" % server.requests, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
