#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the README's picture of the sample previews: every PNG the demo wrote
(`cmake --build --preset default --target bmpdec_demo` puts them in build/default/previews), each
in a cell of its own with its name under it, on a grid.

usage: make_montage.py PREVIEW_DIR OUT.png        (needs python3-pil)"""
import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

CELL_W, CELL_H, LABEL_H, PAD, COLUMNS = 200, 150, 18, 10, 4
BACKGROUND, INK = (246, 246, 246), (40, 40, 40)


def cell(path, font):
    """One preview, shrunk only when larger than the cell, centred above its file name."""
    tile = Image.new("RGB", (CELL_W, CELL_H + LABEL_H), BACKGROUND)
    with Image.open(path) as im:
        im = im.convert("RGB")
        scale = min(1.0, CELL_W / im.width, CELL_H / im.height)
        if scale < 1.0:
            im = im.resize((max(1, round(im.width * scale)), max(1, round(im.height * scale))), Image.LANCZOS)
        tile.paste(im, ((CELL_W - im.width) // 2, (CELL_H - im.height) // 2))
        size = f"{path.stem}.bmp"
    draw = ImageDraw.Draw(tile)
    width = draw.textlength(size, font=font)
    draw.text(((CELL_W - width) / 2, CELL_H + 3), size, fill=INK, font=font)
    return tile


def main(preview_dir, out):
    paths = sorted(pathlib.Path(preview_dir).glob("*.png"))
    if not paths:
        sys.exit(f"{preview_dir}: no previews; run the demo first")
    font = ImageFont.load_default()
    rows = (len(paths) + COLUMNS - 1) // COLUMNS
    sheet = Image.new("RGB", (PAD + COLUMNS * (CELL_W + PAD), PAD + rows * (CELL_H + LABEL_H + PAD)), BACKGROUND)
    for i, path in enumerate(paths):
        x = PAD + (i % COLUMNS) * (CELL_W + PAD)
        y = PAD + (i // COLUMNS) * (CELL_H + LABEL_H + PAD)
        sheet.paste(cell(path, font), (x, y))
    sheet.save(out, optimize=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
