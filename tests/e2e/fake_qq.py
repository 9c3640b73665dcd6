"""A local stand-in for QQ's avatar and portrait services.

Serves avatars and portrait records by number on one loopback port and
records every request line exactly as it arrived. The avatar of a number is
chosen from a table of fixtures; numbers without an entry get the default
avatar. Portrait records are GBK bytes in the form the tool cuts the
nickname from.
"""

import http.server
import re
import subprocess
import threading
import urllib.parse
from pathlib import Path

AVATAR_PATH = "/headimg_dl"
PORTRAIT_PATH = "/fcg-bin/cgi_get_portrait.fcg"

# Avatars: number -> (fixture name, or a special answer).
AVATARS = {
    "10001": "avatar.bmp",
    "10002": "avatar.jpg",
    "10003": "avatar.png",
    "10004": "avatar.gif",
    "10005": "avatar.ico",
    "10006": "avatar.pcx",
    "10007": "404",
    "10008": "empty",
    "10009": "truncated",
    "10010": "avatar.cur",
}
DEFAULT_AVATAR = "avatar.bmp"

# Nicknames: number -> record text (GBK). The default record carries "Nick".
RECORDS = {
    "10002": 'f("10002",7,"青松",0)',
    "10003": 'f("10003",7,"",0)',
    "10004": "f(10004 broken",
    "10005": 'f("10005",7,"A&&B",0)',
}


def default_record(number):
    return 'f("%s",7,"Nick%s",0)' % (number, number[-2:])


def make_fixtures(folder):
    """Draws the avatars with ImageMagick: a 40x40 picture, red on its left
    half and blue on its right, in each format (the GIF has a second, green
    frame; the PNG is transparent on its right; the icons are 32x32)."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    base = folder / "base.png"
    run = lambda *args: subprocess.run(["convert", *map(str, args)], check=True)
    run("-size", "40x40", "xc:red", "-fill", "blue", "-draw", "rectangle 20,0 39,39", base)
    run(base, "-type", "TrueColor", "BMP3:" + str(folder / "avatar.bmp"))
    run(base, "-quality", "100", folder / "avatar.jpg")
    run(base, "-alpha", "set", "-channel", "A", "-fx", "i<20?1:0", "+channel", "PNG32:" + str(folder / "avatar.png"))
    run("-delay", "20", "-size", "40x40", base, "xc:lime", "-loop", "0", folder / "avatar.gif")
    run(base, "-define", "icon:auto-resize=32", folder / "avatar.ico")
    run(base, "-define", "icon:auto-resize=32", folder / "avatar.cur")
    run(base, "-type", "Palette", "-colors", "256", folder / "avatar.pcx")


class Services:
    """The fake services on 127.0.0.1:port, in a thread of the driver."""

    def __init__(self, port, fixtures):
        self.fixtures = Path(fixtures)
        self.requests = []
        self.lock = threading.Lock()
        services = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def do_GET(self):
                with services.lock:
                    services.requests.append(self.requestline)
                status, body, kind = services.answer(self.path)
                self.send_response(status)
                self.send_header("Content-Type", kind)
                if body is not None:
                    self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()

    def request_lines(self):
        with self.lock:
            return list(self.requests)

    def answer(self, target):
        path, _, query = target.partition("?")
        if path == AVATAR_PATH:
            number = urllib.parse.parse_qs(query).get("dst_uin", [""])[0]
            return self.avatar(AVATARS.get(number, DEFAULT_AVATAR))
        if path == PORTRAIT_PATH:
            number = urllib.parse.unquote(query.partition("=")[2], encoding="gbk", errors="replace").strip()
            record = RECORDS.get(number, default_record(number))
            return 200, record.encode("gbk", errors="replace"), "text/html; charset=GBK"
        return 404, b"<html>not found</html>", "text/html"

    def avatar(self, fixture):
        if fixture == "404":
            return 404, b"<html><body><h1>404 Not Found</h1></body></html>", "text/html"
        if fixture == "empty":
            return 200, b"", "image/jpeg"
        if fixture == "truncated":
            return 200, (self.fixtures / "avatar.png").read_bytes()[:60], "image/png"
        return 200, (self.fixtures / fixture).read_bytes(), "image/*"


def avatar_target(number_as_sent):
    return "%s?bs=qq&dst_uin=%s&src_uin=*&fid=*&spec=100&url_enc=0&referer=bu_interface&term_type=PC" % (
        AVATAR_PATH, number_as_sent)


def portrait_target(number_as_sent):
    return "%s?uins=%%20%s" % (PORTRAIT_PATH, number_as_sent)


def request_line(target):
    return "GET %s HTTP/1.0" % target


__all__ = ["Services", "make_fixtures", "avatar_target", "portrait_target", "request_line", "re"]
