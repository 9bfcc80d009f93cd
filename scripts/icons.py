"""Draws the game's icon, dist/icons/yanqing.svg: the player's glyph 我 in
white, as the maze draws it, inside a wall of the maze's bright green, on
the console's black, in a rounded square. The glyph is a real outline,
taken from Noto Sans CJK SC Bold (Debian's fonts-noto-cjk, SIL Open Font
License 1.1) with fontTools, so that the icon needs no font to be shown.

And its maskable form, for a phone's home screen, which cuts icons to its
own shape: the black fills the whole square, and the wall and the glyph lie
inside the middle circle of 80 % of the side that every shape keeps.

Usage: icons.py FONT.ttc OUT.svg MASKABLE.svg

The same font gives the same bytes.
"""

import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTCollection

SIZE = 512
BLACK = "#000000"        # the console's background
BRIGHT_GREEN = "#00FF00"  # attribute 10, the maze's walls
WHITE = "#FFFFFF"         # the player's glyph, at its brightest
GLYPH_SHARE = 0.58        # of the square, for the glyph's larger side


def chinese_face(path):
    """The Simplified Chinese face of the collection."""
    for font in TTCollection(path).fonts:
        names = {record.toUnicode() for record in font["name"].names if record.nameID == 1}
        if any(name.endswith("CJK SC") for name in names):
            return font, sorted(names)[0]
    sys.exit(f"{path}: no Simplified Chinese face")


def outline(font, char):
    """The glyph's outline as SVG path data in a SIZE square, centred."""
    glyphs = font.getGlyphSet()
    name = font.getBestCmap()[ord(char)]
    bounds = BoundsPen(glyphs)
    glyphs[name].draw(bounds)
    x0, y0, x1, y1 = bounds.bounds
    scale = SIZE * GLYPH_SHARE / max(x1 - x0, y1 - y0)
    # Font units point up, SVG's down: flip, then centre the glyph's box.
    dx = SIZE / 2 - scale * (x0 + x1) / 2
    dy = SIZE / 2 + scale * (y0 + y1) / 2
    pen = SVGPathPen(glyphs, ntos=lambda v: f"{v:.2f}".rstrip("0").rstrip("."))
    glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, dx, dy)))
    return pen.getCommands()


# The maskable icon's drawing, scaled about the middle: the wall's outer
# corner (its rounded corner included) then lies within the safe circle,
# 0.4 of the side from the middle.
MASKABLE_SCALE = 0.7

HEADER = """<?xml version="1.0" encoding="UTF-8"?>
<!-- 新·砚青棠梨坊 (yanqing): the player's glyph 我 in the maze's wall, on the
     console's black{what}. The outline of 我 is from {face} Bold
     (Debian's fonts-noto-cjk, SIL Open Font License 1.1), taken with
     fontTools by scripts/icons; the rest is the game's own. -->
<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">
"""


def drawing(path):
    return f"""<rect x="48" y="48" width="416" height="416" rx="56" fill="none" stroke="{BRIGHT_GREEN}" stroke-width="24"/>
  <path fill="{WHITE}" d="{path}"/>"""


def write(out, svg):
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(svg)


def main(font_path, out, maskable_out):
    font, face = chinese_face(font_path)
    path = outline(font, "我")
    write(out, HEADER.format(what="", face=face, size=SIZE) + f"""  <rect x="8" y="8" width="496" height="496" rx="96" fill="{BLACK}"/>
  {drawing(path)}
</svg>
""")
    half = SIZE / 2
    write(maskable_out, HEADER.format(what=", maskable (the whole square black, the drawing in its safe circle)",
                                      face=face, size=SIZE) + f"""  <rect width="{SIZE}" height="{SIZE}" fill="{BLACK}"/>
  <g transform="translate({half} {half}) scale({MASKABLE_SCALE}) translate({-half} {-half})">
  {drawing(path)}
  </g>
</svg>
""")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
