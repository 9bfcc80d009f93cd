#!/usr/bin/python3
"""Finishes the web site that build_site lays out: the web app manifest (with
the game's icon, and its maskable form, when build_site made them), the service worker keyed by the
build (every file's SHA-256 written into it), and beside every file its
precompressed .br and .gz, for a server to send to browsers that take them.

    web_site.py WORKER-TEMPLATE SITE
Needs Debian's python3-brotli.
"""
import gzip
import hashlib
import json
import sys
from pathlib import Path

import brotli

WORKER = "sw.js"


def manifest(site: Path) -> dict:
    icons = []
    for name, size, purpose in (("yanqing-192", 192, "any"), ("yanqing-512", 512, "any"),
                                ("yanqing-maskable-512", 512, "maskable")):
        png = site / f"icons/{name}.png"
        if png.exists():
            icons.append({"src": png.relative_to(site).as_posix(), "sizes": f"{size}x{size}",
                          "type": "image/png", "purpose": purpose})
    if (site / "icons/yanqing.svg").exists():
        icons.append({"src": "icons/yanqing.svg", "sizes": "any", "type": "image/svg+xml"})
    m = {
        "name": "新·砚青棠梨坊",
        "short_name": "砚青棠梨坊",
        "description": "一个文字控制台迷宫游戏 / a text-console maze game",
        "lang": "zh-CN",
        "start_url": "./",
        "scope": "./",
        "display": "standalone",
        "background_color": "#1b1b1b",
        "theme_color": "#1b1b1b",
    }
    if icons:
        m["icons"] = icons
    return m


def site_files(site: Path) -> list[Path]:
    return sorted(p for p in site.rglob("*")
                  if p.is_file() and p.suffix not in (".br", ".gz") and p.name != WORKER)


def worker(template: str, site: Path) -> str:
    digests = {p.relative_to(site).as_posix(): hashlib.sha256(p.read_bytes()).hexdigest()
               for p in site_files(site)}
    build = hashlib.sha256(json.dumps(digests, sort_keys=True).encode()).hexdigest()[:16]
    listed = json.dumps(digests, indent=2, sort_keys=True)
    out = template.replace("'@BUILD@'", json.dumps(build)).replace("/* @FILES@ */ {}", listed)
    if "@BUILD@" in out or "@FILES@" in out:
        raise SystemExit("web_site.py: the worker's template lost its marks")
    return out


def compress(site: Path) -> int:
    total = 0
    for p in sorted(p for p in site.rglob("*") if p.is_file() and p.suffix not in (".br", ".gz")):
        data = p.read_bytes()
        br = brotli.compress(data, quality=11)
        Path(f"{p}.br").write_bytes(br)
        Path(f"{p}.gz").write_bytes(gzip.compress(data, compresslevel=9, mtime=0))
        total += min(len(br), len(data))
    return total


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 64
    template, site = Path(sys.argv[1]), Path(sys.argv[2])
    (site / "manifest.webmanifest").write_text(
        json.dumps(manifest(site), ensure_ascii=False, indent=2) + "\n", "utf-8")
    (site / WORKER).write_text(worker(template.read_text("utf-8"), site), "utf-8")
    total = compress(site)
    print(f"site: {len(site_files(site)) + 1} files, {total} bytes with brotli")
    return 0


if __name__ == "__main__":
    sys.exit(main())
