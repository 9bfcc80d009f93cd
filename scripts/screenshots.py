"""Draws the screens that yanqing_screenshots took (NAME.cells) as PNG
pictures, in the console's sixteen colours on black, a half-width cell
12x24 pixels (large enough to read on a screen that doubles a page) and a
Chinese glyph two cells wide.

Usage: screenshots.py FONT CELLS_FOLDER PNG_FOLDER NAME...

The pictures depend on the cells and the font alone: no time, no metadata,
so the same screens and the same font give the same bytes.
"""

import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

CELL_W, CELL_H = 12, 24
PADDING = 16
FONT_SIZE = 22
BACKGROUND = (0, 0, 0)

# The classic Windows console, by attribute: bit 0 blue, bit 1 green, bit 2
# red, bit 3 intensity.
CONSOLE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
RESTING = 7  # the colour of text written before any change


def console_colour(index):
    """The colour of a terminal palette index (red first, as SGR orders
    them): the console's red and blue bits swap back."""
    if index < 0:
        return CONSOLE[RESTING]
    attribute = (index & 8) | ((index & 1) << 2) | (index & 2) | ((index & 4) >> 2)
    return CONSOLE[attribute]


def read_cells(path):
    cursor = None
    cells = []
    for line in path.read_text(encoding="ascii").splitlines():
        word = line.split()
        if word[0] == "cursor" and word[1] != "hidden":
            cursor = (int(word[1]), int(word[2]))
        elif word[0] == "cell":
            row, col, width, fg = (int(w) for w in word[1:5])
            text = "".join(chr(int(c, 16)) for c in word[5].split("+"))
            cells.append((row, col, width, fg, text))
    return cells, cursor


def draw(cells, cursor, font):
    # The picture holds what the screen shows, down to its last line.
    rows = max([r for r, *_ in cells] + [cursor[0] if cursor else 0]) + 1
    cols = max([c + w for _, c, w, *_ in cells] + [cursor[1] + 1 if cursor else 0])
    size = (cols * CELL_W + 2 * PADDING, rows * CELL_H + 2 * PADDING)
    image = Image.new("RGB", size, BACKGROUND)
    pen = ImageDraw.Draw(image)
    ascent, descent = font.getmetrics()
    baseline = (CELL_H + ascent - descent) // 2
    for row, col, width, fg, text in cells:
        x = PADDING + col * CELL_W + width * CELL_W // 2
        y = PADDING + row * CELL_H + baseline
        pen.text((x, y), text, font=font, fill=console_colour(fg), anchor="ms")
    if cursor:
        # The console's cursor: a low bar under the cell.
        x = PADDING + cursor[1] * CELL_W
        y = PADDING + (cursor[0] + 1) * CELL_H
        pen.rectangle((x, y - 3, x + CELL_W - 1, y - 1), fill=CONSOLE[RESTING])
    return image


def main(font_path, cells_folder, png_folder, *names):
    font = ImageFont.truetype(font_path, FONT_SIZE)
    for name in names:
        cells, cursor = read_cells(Path(cells_folder) / f"{name}.cells")
        image = draw(cells, cursor, font)
        image.save(Path(png_folder) / f"{name}.png", format="PNG", optimize=True)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
