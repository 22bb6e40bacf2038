#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fuzzer's seed corpus: small generated BMP streams of every depth and compression,
and copies of the third-party corpus files when that corpus is present, each behind a few
settings prefixes (see bmp_fuzzer.cpp for the prefix layout).

usage: make_seeds.py OUT_DIR [CORPUS_DIR]
"""
import os
import struct
import sys


def file_header(total, offset):
    return b"BM" + struct.pack("<IhhI", total, 0, 0, offset)


def info_header(size, width, height, bits, compression=0, planes=1, masks=None):
    if size == 12:
        return struct.pack("<IhhHH", 12, width, height, planes, bits)
    body = struct.pack("<IiiHHIIIIII", size, width, height, planes, bits, compression,
                       0, 2835, 2835, 0, 0)
    if masks is not None and size >= 52:
        body += struct.pack("<III", *masks)
    return body + bytes(size - len(body))


def bmp(width, height, bits, pixels, compression=0, hsize=40, palette=None, masks=None,
        masks_after=False, planes=1):
    """pixels: the pixel data bytes as stored."""
    info = info_header(hsize, width, height, bits, compression, planes,
                       masks if not masks_after else None)
    extra = b""
    if palette is not None:
        entry = 3 if hsize == 12 else 4
        extra = b"".join(bytes(c[:3]) + (b"\0" if entry == 4 else b"") for c in palette)
    if masks_after:
        extra += struct.pack("<III", *masks)
    offset = 14 + len(info) + len(extra)
    total = offset + len(pixels)
    return file_header(total, offset) + info + extra + pixels


def palette(n):
    return [((i * 37) & 255, (i * 91 + 17) & 255, (255 - i * 53) & 255) for i in range(n)]


def rows(width, height, bits, seed=1):
    """Uncompressed pixel rows with padding to 4 bytes, a simple varied pattern."""
    out = bytearray()
    per_row = (width * bits + 7) // 8
    pad = (4 - per_row % 4) % 4
    for y in range(abs(height)):
        out += bytes(((x * 29 + y * 71 + seed * 13) & 255) for x in range(per_row))
        out += bytes(pad)
    return bytes(out)


def images():
    yield "pal1", bmp(10, 3, 1, rows(10, 3, 1), palette=palette(2))
    yield "pal1core", bmp(9, -2, 1, rows(9, 2, 1), hsize=12, palette=palette(2))
    yield "pal4", bmp(5, 3, 4, rows(5, 3, 4), palette=palette(16))
    yield "pal4short", bmp(6, 2, 4, rows(6, 2, 4), palette=palette(2))
    yield "pal8", bmp(7, -3, 8, rows(7, 3, 8), palette=palette(256))
    yield "pal8core", bmp(3, 2, 8, rows(3, 2, 8), hsize=12, palette=palette(256))
    yield "rgb16", bmp(3, 2, 16, rows(3, 2, 16))
    yield "rgb16bf565", bmp(5, 2, 16, rows(5, 2, 16), compression=3,
                            masks=(0xF800, 0x07E0, 0x001F), masks_after=True)
    yield "rgb16bf555v4", bmp(4, -2, 16, rows(4, 2, 16), compression=3, hsize=108,
                              masks=(0x7C00, 0x03E0, 0x001F))
    yield "rgb16bfgaps", bmp(2, 2, 16, rows(2, 2, 16), compression=3, hsize=56,
                             masks=(0xA00F, 0x1FF0, 0x4000))
    yield "rgb24", bmp(7, 4, 24, rows(7, 4, 24))
    yield "rgb24big", bmp(41, 30, 24, rows(41, 30, 24))
    yield "rgb32", bmp(3, 2, 32, rows(3, 2, 32))
    yield "rgb32v5", bmp(2, -2, 32, rows(2, 2, 32), hsize=124)
    yield "planes0", bmp(4, 2, 8, rows(4, 2, 8), planes=0, palette=palette(1))
    # 8-bit codes: runs, absolute runs with and without a pad byte, delta, end of line and bitmap.
    rle8 = bytes([3, 5, 0, 3, 1, 2, 3, 0, 2, 1, 0, 0,
                  0, 4, 9, 8, 7, 6, 2, 1, 0, 0,
                  2, 7, 0, 2, 3, 1, 2, 9, 0, 0,
                  8, 4, 0, 1])
    yield "rle8", bmp(8, 5, 8, rle8, compression=1, palette=palette(256))
    yield "rle8odd", bmp(7, -2, 8, bytes([8, 4, 0, 0, 7, 1, 1, 5, 0, 1]), compression=1,
                         palette=palette(256))
    # 4-bit codes: nibble runs, absolute runs with each pad rule, delta across rows.
    rle4 = bytes([3, 0x12, 5, 0x34, 0, 0,
                  1, 0x77, 0, 4, 0x12, 0x34, 0, 0,
                  0, 5, 0x12, 0x34, 0x50, 0, 0, 0,
                  0, 3, 0x12, 0x30, 0, 2, 2, 2, 0, 0,
                  8, 0xAB, 0, 1])
    yield "rle4", bmp(8, 6, 4, rle4, compression=2, palette=palette(16))
    yield "rle4in8", bmp(6, 2, 8, bytes([6, 0x21, 0, 0, 2, 0x43, 0, 1]), compression=2,
                         palette=palette(256))


# Headers that claim far more pixels than the file holds, fit to 320 x 240: the work of a whole
# decode must follow the bytes supplied and the output, not the claimed size.
def huge_headers():
    yield "huge24", bmp(65535, 32767, 24, b"")                            # 54 bytes
    yield "huge32core", bmp(8195, 10754, 32, bytes(4), hsize=12)         # 30 bytes
    yield "huge-rle8", bmp(65535, 32767, 8, bytes([0, 0]), compression=1,  # 1080 bytes
                           palette=palette(256))


# Settings prefixes: format flags, max_width, max_height, four delivery sizes, failure point.
def prefix(flags, mw, mh, chunks, fail):
    return bytes([flags]) + struct.pack("<HH", mw, mh) + bytes(chunks) + struct.pack("<H", fail)


PREFIXES = [
    prefix(0, 320, 240, (0, 0, 0, 0), 0),
    prefix(1 | 4, 2, 2, (1, 3, 7, 0), 0),
    prefix(2 | 8, 16, 16, (5, 1, 64, 2), 0),
    prefix(3 | 4, 3, 1, (2, 2, 2, 2), 9),
    prefix(0x20 | 8, 65535, 65535, (4, 0, 0, 0), 0),
    prefix(0x40 | 1 | 4, 4, 4, (3, 0, 0, 0), 0),
    # Keep going after every failure, and reuse the record (bit 7).
    prefix(0x80 | 4, 3, 2, (0, 0, 0, 0), 0),
    prefix(0x80 | 0x40 | 1, 320, 240, (3, 1, 0, 0), 40),
]
# The prefixes the suite's files and the huge headers go behind.
SUITE_PREFIXES = [PREFIXES[0], PREFIXES[1], PREFIXES[6]]
HUGE_PREFIXES = [prefix(4, 320, 240, (0, 0, 0, 0), 0), prefix(0x80 | 1 | 4, 320, 240, (0, 0, 0, 0), 0)]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    count = 0
    for name, data in images():
        for i, p in enumerate(PREFIXES):
            with open(os.path.join(out, f"{name}-{i}"), "wb") as f:
                f.write(p + data)
            count += 1
    for name, data in huge_headers():
        for i, p in enumerate(HUGE_PREFIXES):
            with open(os.path.join(out, f"{name}-{i}"), "wb") as f:
                f.write(p + data)
            count += 1
    if len(sys.argv) > 2 and os.path.isdir(sys.argv[2]):
        for root, _, files in os.walk(sys.argv[2]):
            for fn in sorted(files):
                if not fn.endswith(".bmp"):
                    continue
                with open(os.path.join(root, fn), "rb") as f:
                    data = f.read()
                if len(data) > 65536:  # keep the corpus small; big files add little
                    continue
                sub = os.path.basename(root)
                for i, p in enumerate(SUITE_PREFIXES):
                    with open(os.path.join(out, f"suite-{sub}-{fn[:-4]}-{i}"), "wb") as f:
                        f.write(p + data)
                    count += 1
    print(f"wrote {count} seeds to {out}")


if __name__ == "__main__":
    main()
