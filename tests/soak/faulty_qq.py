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
- a connection closed before the headers gives nothing;
- a body past the fetch's cap of 16 MiB is cut there.

A number that starts with "K<kind>-" asks for that kind of answer (for trying
one kind on purpose). Bodies past the cap come only after a request for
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
import sys
import threading
import time
import urllib.parse
from pathlib import Path

AVATAR_PATH = "/headimg_dl"
PORTRAIT_PATH = "/fcg-bin/cgi_get_portrait.fcg"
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
    "past-cap": 0.3,
}
# What the body is, for an answer that carries one.
CONTENT_WEIGHTS = {"good": 70, "cut": 10, "flipped": 10, "hostile": 10}

NICKNAMES = ["Nick", "tollimer user", "A&B", "a,b", "", "青松", "小明同学", "测试&昵称", "x" * 40,
             "引号\"内", "1", "中文English混合"]


def portrait_record(number, nickname):
    return ('portraitCallBack({"%s":["http://qlogo1.store.qq.com/qzone/%s/%s/100",0,0,0,0,0,0,"%s",0]})'
            % (number, number, number, nickname)).encode("gbk", errors="replace")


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
        content = draw(rng, CONTENT_WEIGHTS)
        if what == "avatar":
            good = rng.choice(self.pictures)
            hostile = self.hostile_pictures
        else:
            good = portrait_record(number, rng.choice(NICKNAMES))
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
            what, number = "avatar", urllib.parse.parse_qs(query).get("dst_uin", [""])[0]
        elif path == PORTRAIT_PATH:
            what = "portrait"
            number = urllib.parse.unquote(query.partition("=")[2], encoding="gbk", errors="replace").strip()
        else:
            return "other", Plan("unknown-path", "none", 404, b"not here", b"not here")
        forced = None
        if number.startswith("K") and "-" in number:
            forced = number[1:number.rindex("-")]
            if forced not in DELIVERY_WEIGHTS:
                forced = None
        kind = forced or draw(self.rng, self.weights)
        if kind == "past-cap" and not forced and not self.warmed_up:
            kind = "whole"  # the same draws either way: a seed replays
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
        elif kind == "past-cap":
            filler = b"\0" * (BODY_CAP + 65536 - len(body))
            plan.body = body + filler
            plan.expected = plan.body[:BODY_CAP]
        return what, plan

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
                 "status": plan.status, "length": len(plan.expected)}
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
