"""Draws the frames yanqing_cast_frames took from an asciicast as one
animated GIF, each frame shown for as long as the cast shows it, every
frame drawn as scripts/screenshots.py draws a screen.

Usage: cast_render.py FONT FRAMES_FOLDER OUT.gif
"""

import sys
from pathlib import Path

from PIL import Image, ImageFont

sys.path.insert(0, str(Path(__file__).resolve().parent))
import screenshots  # noqa: E402  (the same cells, colours and font as the screenshots)

END_HOLD_MS = 3000   # the last frame stays a while before the loop begins again
SHORTEST_MS = 20     # what browsers show a GIF frame for at the least


def main(font_path, frames_folder, out):
    font = ImageFont.truetype(font_path, screenshots.FONT_SIZE)
    folder = Path(frames_folder)
    listed = [line.split() for line in (folder / "frames").read_text().splitlines()]
    frames = [(name, float(t)) for name, t in listed]
    # Frames of one instant: only the last is seen.
    kept = []
    for name, t in frames:
        if kept and t - kept[-1][1] < SHORTEST_MS / 1000:
            kept[-1] = (name, kept[-1][1])
        else:
            kept.append((name, t))
    screens = [screenshots.read_cells(folder / f"{name}.cells") for name, _ in kept]
    rows = max([r for cells, _ in screens for r, *_ in cells] + [0]) + 1
    cols = max([c + w for cells, _ in screens for _, c, w, *_ in cells] + [1])
    size = (cols * screenshots.CELL_W + 2 * screenshots.PADDING,
            rows * screenshots.CELL_H + 2 * screenshots.PADDING)
    drawn = []
    for cells, cursor in screens:
        canvas = Image.new("RGB", size, screenshots.BACKGROUND)
        if cells:
            canvas.paste(screenshots.draw(cells, cursor, font), (0, 0))
        drawn.append(canvas)
    # One palette for every frame, so that each frame after the first
    # stores only what changed: the console's colours on black, each also
    # in the shades a glyph's smoothed edges take.
    shades = [tuple(round(v * k / 5) for v in colour)
              for colour in screenshots.CONSOLE[1:] for k in range(1, 6)]
    entries = [screenshots.BACKGROUND] + shades
    palette = Image.new("P", (1, 1))
    palette.putpalette([v for colour in entries for v in colour] + [0] * 3 * (256 - len(entries)))
    images = [image.quantize(palette=palette, dither=Image.Dither.NONE) for image in drawn]
    durations = [max(SHORTEST_MS, round((b[1] - a[1]) * 1000)) for a, b in zip(kept, kept[1:])]
    durations.append(END_HOLD_MS)
    images[0].save(out, format="GIF", save_all=True, append_images=images[1:],
                   duration=durations, loop=0, optimize=True, disposal=1)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
