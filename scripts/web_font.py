#!/usr/bin/python3
"""The web page's own font: Noto Sans Mono CJK SC cut down to the characters
the game can show, as woff2, with its licence beside it.

The face's Chinese glyphs are exactly one em wide and its ASCII half an em,
so in the terminal every glyph fills its two cells ("·" and "…" included,
centred in them). Kept: ASCII and every character of the game's own texts
(the string literals of src/, read as UTF-8) and of its notice file (GBK).
A player's own notice may hold others: the page falls back to the system's
fonts for those.

    web_font.py ROOT OUT.woff2 OUT-LICENCE.txt
Needs Debian's fonts-noto-cjk, python3-fonttools and python3-brotli.
"""
import re
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTCollection

COLLECTION = Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
FACE = 7  # Noto Sans Mono CJK SC
DEBIAN_COPYRIGHT = Path("/usr/share/doc/fonts-noto-cjk/copyright")

# C++ tokens that may hold a quote: comments, string and character literals.
TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)


def game_texts(root: Path) -> set[str]:
    chars = {chr(c) for c in range(0x20, 0x7F)}
    sources = sorted(root.glob("src/**/*.cpp")) + sorted(root.glob("src/**/*.hpp"))
    for source in sources:
        for token in TOKENS.findall(source.read_text("utf-8")):
            if token.startswith('"'):
                chars.update(token[1:-1])
    notice = root / "game/strings/notice1.rtq"
    chars.update(notice.read_bytes().decode("gbk"))
    return {c for c in chars if c >= " "}


# The line box, in font units (1000 an em): 1.25 em, the Chinese glyphs'
# em box (-120 to 880) in its middle, room for "g" and "j" below. The face's
# own box is 1.448 em, which spaces a level's map rows far apart.
ASCENT, DESCENT = 1000, 250


def fit_lines(face) -> None:
    hhea, os2 = face["hhea"], face["OS/2"]
    hhea.ascent, hhea.descent, hhea.lineGap = ASCENT, -DESCENT, 0
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ASCENT, -DESCENT, 0
    os2.usWinAscent, os2.usWinDescent = ASCENT, DESCENT
    os2.version = max(os2.version, 4)  # the first to define the flag below
    os2.fsSelection |= 1 << 7  # USE_TYPO_METRICS: every platform takes the box above


def licence(face) -> str:
    """The face's own copyright line and the OFL's text, as Debian ships it."""
    text = DEBIAN_COPYRIGHT.read_text("utf-8")
    ofl = text.split("License: SIL-1.1\n", 2)[2].split("\nLicense:", 1)[0]
    lines = [line[1:] if line.startswith(" ") else line for line in ofl.splitlines()]
    body = "\n".join("" if line == "." else line for line in lines).strip()
    name = face["name"]
    return (
        f"{name.getDebugName(4)}, cut down to the characters of 新·砚青棠梨坊 (yanqing.woff2).\n"
        f"{name.getDebugName(0)}\n\n{body}\n"
    )


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 64
    root, out, licence_out = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    chars = game_texts(root)
    face = TTCollection(str(COLLECTION)).fonts[FACE]
    licence_text = licence(face)
    missing = sorted(c for c in chars if ord(c) not in face.getBestCmap())
    if missing:
        print(f"web_font.py: the font has no glyph for {''.join(missing)!r}", file=sys.stderr)
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = []
    options.hinting = False
    options.desubroutinize = True
    options.name_languages = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes={ord(c) for c in chars})
    subsetter.subset(face)
    fit_lines(face)
    subset.save_font(face, str(out), options)
    licence_out.write_text(licence_text, "utf-8")
    print(f"{out.name}: {len(chars)} characters, {out.stat().st_size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
