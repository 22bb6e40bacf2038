#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the pixel formats page's picture of dithering: a slow gradient decoded to RGB565 by the
bmpdec tool, truncated and dithered, a crop of each zoomed so the pixels show, side by side.

usage: make_dither_crop.py BMPDEC OUT.png        (needs python3-pil; BMPDEC is the built tool,
                                                  for instance build/default/tools/bmpdec)"""
import pathlib
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 256, 64                 # the gradient
CROP_X, CROP_W, CROP_H, ZOOM = 40, 96, 32, 4
PAD, LABEL_H = 10, 18
BACKGROUND, INK = (246, 246, 246), (40, 40, 40)


def gradient_bmp():
    """A top-down 24-bit BMP of a sky-like ramp: every channel changes slowly along the row."""
    rows = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            t = x / (WIDTH - 1)
            r, g, b = 20 + 60 * t, 60 + 90 * t + y / 8, 140 + 80 * t
            rows += bytes((int(b), int(g), int(r)))
        rows += bytes((-3 * WIDTH) % 4)
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, -HEIGHT, 1, 24, 0, len(rows), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 54) + header + rows


def rgb565_picture(bmpdec, bmp, dither):
    """The tool's raw RGB565 rows, widened to 8 bits a channel by repeating the top bits."""
    args = [bmpdec, "--raw", "--format=rgb565"] + (["--dither"] if dither else []) + [bmp, "-"]
    raw = subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout
    im = Image.new("RGB", (WIDTH, HEIGHT))
    px = im.load()
    for i in range(WIDTH * HEIGHT):
        w = raw[2 * i] | raw[2 * i + 1] << 8
        r, g, b = w >> 11, w >> 5 & 0x3F, w & 0x1F
        px[i % WIDTH, i // WIDTH] = (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)
    return im


def main(bmpdec, out):
    with tempfile.TemporaryDirectory() as tmp:
        bmp = pathlib.Path(tmp) / "gradient.bmp"
        bmp.write_bytes(gradient_bmp())
        pictures = [("truncated", rgb565_picture(bmpdec, str(bmp), False)),
                    ("dithered", rgb565_picture(bmpdec, str(bmp), True))]
    font = ImageFont.load_default()
    cell_w, cell_h = CROP_W * ZOOM, CROP_H * ZOOM
    sheet = Image.new("RGB", (PAD + 2 * (cell_w + PAD), PAD + cell_h + LABEL_H + PAD), BACKGROUND)
    draw = ImageDraw.Draw(sheet)
    for i, (name, im) in enumerate(pictures):
        crop = im.crop((CROP_X, 0, CROP_X + CROP_W, CROP_H)).resize((cell_w, cell_h), Image.NEAREST)
        x = PAD + i * (cell_w + PAD)
        sheet.paste(crop, (x, PAD))
        label = f"RGB565, {name}"
        draw.text((x + (cell_w - draw.textlength(label, font=font)) / 2, PAD + cell_h + 3), label,
                  fill=INK, font=font)
    sheet.save(out, optimize=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
