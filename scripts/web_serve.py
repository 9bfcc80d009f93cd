#!/usr/bin/env python3
"""Serves the web site that scripts/web builds, as a static host should: the
right types (wasm is compiled as it arrives only as application/wasm), the
precompressed .br or .gz beside a file sent with its Content-Encoding to a
browser that takes it, validators, so that a browser (and the game's
service worker) asks again cheaply, and the page's safety headers: its own
Content-Security-Policy (the one index.html carries, with frame-ancestors
added, which only a header can carry), nosniff and no referrer. Standard
library only.

    web_serve.py SITE [PORT [ADDRESS]]
PORT 0 takes a free port. Prints "serving http://ADDRESS:PORT/" once ready.
"""
from __future__ import annotations

import email.utils
import html
import http.server
import os
import re
import sys
import urllib.parse
from pathlib import Path

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".woff2": "font/woff2",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
    ".play": "text/plain; charset=utf-8",
}
# Best first.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))

POLICY_META = re.compile(
    r'<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"', re.IGNORECASE)


def safety_headers(site: Path) -> dict[str, str]:
    """The headers every answer carries: the page's policy as index.html
    states it, with the page framed only by itself; types never guessed;
    no address sent to another site."""
    found = POLICY_META.search((site / "index.html").read_text("utf-8"))
    if not found:
        raise SystemExit(f"web_serve.py: {site / 'index.html'} states no Content-Security-Policy")
    policy = html.unescape(found.group(1)).strip().rstrip(";")
    return {
        "Content-Security-Policy": f"{policy}; frame-ancestors 'self'",
        "X-Content-Type-Options": "nosniff",
        "Referrer-Policy": "no-referrer",
    }


def accepted(header: str) -> set[str]:
    """The encodings an Accept-Encoding header takes (q=0 refuses one)."""
    taken = set()
    for part in header.split(","):
        name, _, params = part.strip().partition(";")
        q = params.strip()
        if q.startswith("q="):
            try:
                if float(q[2:]) == 0:
                    continue
            except ValueError:
                continue
        if name:
            taken.add(name.strip().lower())
    return taken


class SiteHandler(http.server.BaseHTTPRequestHandler):
    site: Path
    safety: dict[str, str]
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def file_for(self, url_path: str) -> Path | None:
        name = urllib.parse.unquote(url_path)
        if name.endswith("/"):
            name += "index.html"
        path = (self.site / name.lstrip("/")).resolve()
        if self.site not in path.parents or not path.is_file():
            return None
        if path.suffix in (".br", ".gz"):
            return None  # served only as an encoding of their file
        return path

    def end_headers(self):
        for k, v in self.safety.items():
            self.send_header(k, v)
        super().end_headers()

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def answer(self, body: bool):
        path = self.file_for(urllib.parse.urlsplit(self.path).path)
        if path is None:
            self.send_error(404)
            return
        sent, encoding = path, None
        taken = accepted(self.headers.get("Accept-Encoding", ""))
        for name, suffix in ENCODINGS:
            candidate = path.with_name(path.name + suffix)
            if name in taken and candidate.is_file():
                sent, encoding = candidate, name
                break
        stat = sent.stat()
        etag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}{"-" + encoding if encoding else ""}"'
        headers = {
            "Content-Type": TYPES.get(path.suffix, "application/octet-stream"),
            "Cache-Control": "no-cache",
            "ETag": etag,
            "Last-Modified": email.utils.formatdate(stat.st_mtime, usegmt=True),
            "Vary": "Accept-Encoding",
        }
        if encoding:
            headers["Content-Encoding"] = encoding
        if etag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            for k, v in headers.items():
                if k != "Content-Type":
                    self.send_header(k, v)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = sent.read_bytes()
        self.send_response(200)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if body:
            self.wfile.write(data)


def main() -> int:
    if not 2 <= len(sys.argv) <= 4:
        print(__doc__, file=sys.stderr)
        return 64
    site = Path(sys.argv[1]).resolve()
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    address = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
    handler = type("Handler", (SiteHandler,), {"site": site, "safety": safety_headers(site)})
    server = http.server.ThreadingHTTPServer((address, port), handler)
    host, port = server.server_address[:2]
    print(f"serving http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    os.umask(0o022)
    sys.exit(main())
