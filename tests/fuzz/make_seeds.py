#!/usr/bin/env python3
"""Writes the image fuzzer's seed corpus: one small, valid BMP for every bit
depth, compression and header kind the library's loader takes.

Every image has red at its top left pixel and blue at its bottom right one, so
that a test can tell that each loads the right way up and with its colours.

    python3 tests/fuzz/make_seeds.py tests/fuzz/seeds
"""
import argparse
import os
import struct

RED, BLUE, GREEN, WHITE, BLACK, YELLOW = (
    (255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 255), (0, 0, 0), (255, 255, 0))
COLOURS = [RED, BLUE, GREEN, WHITE, BLACK, YELLOW]


def pattern(w, h, ncolours):
    """Palette indices, top row first: runs of equal pixels and single ones,
    red (0) at the top left and blue (1) at the bottom right."""
    rows = []
    for y in range(h):
        row = [((x // 3) + y) % ncolours for x in range(w)]
        if x_single := (y % 2):
            row[w // 2] = (row[w // 2] + x_single) % ncolours
        rows.append(row)
    rows[0][0] = 0
    rows[h - 1][w - 1] = 1
    return rows


def palette(n):
    return [COLOURS[i % len(COLOURS)] for i in range(n)]


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def pack_indices(row, bpp):
    """One row of palette indices packed most significant bits first."""
    out = bytearray()
    per_byte = 8 // bpp
    for i in range(0, len(row), per_byte):
        v = 0
        for j in range(per_byte):
            px = row[i + j] if i + j < len(row) else 0
            v = (v << bpp) | px
        out.append(v)
    return pad4(bytes(out))


def file_header(total, offbits):
    return b"BM" + struct.pack("<IHHI", total, 0, 0, offbits)


def win_info(w, h, bpp, compression=0, image_size=0, colours_used=0):
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, compression, image_size,
                       2835, 2835, colours_used, 0)


def os2_info(w, h, bpp):
    return struct.pack("<IHHHH", 12, w, h, 1, bpp)


def win_palette(cols):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in cols)


def os2_palette(cols):
    return b"".join(bytes((b, g, r)) for r, g, b in cols)


def assemble(info, pal, pixels):
    offbits = 14 + len(info) + len(pal)
    return file_header(offbits + len(pixels), offbits) + info + pal + pixels


def indexed(w, h, bpp, os2=False, colours_used=0):
    n = colours_used or (1 << bpp)
    rows = pattern(w, h, min(n, len(COLOURS)))
    pixels = b"".join(pack_indices(r, bpp) for r in reversed(rows))
    if os2:
        return assemble(os2_info(w, h, bpp), os2_palette(palette(n)), pixels)
    return assemble(win_info(w, h, bpp, 0, len(pixels), colours_used),
                    win_palette(palette(n)), pixels)


def rgb_rows(w, h):
    return [[COLOURS[i] for i in r] for r in pattern(w, h, len(COLOURS))]


def direct(w, h, bpp, os2=False):
    out = bytearray()
    for row in reversed(rgb_rows(w, h)):
        line = bytearray()
        for r, g, b in row:
            if bpp == 16:
                line += struct.pack("<H", ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
            elif bpp == 24:
                line += bytes((b, g, r))
            else:
                line += bytes((b, g, r, 0))
        out += pad4(bytes(line))
    info = os2_info(w, h, bpp) if os2 else win_info(w, h, bpp, 0, len(out))
    return assemble(info, b"", bytes(out))


def bitfields(w, h, bpp, masks, gap=0):
    """gap: bytes of junk between the masks and the pixels, which start at the
    header's offset."""
    red_mask, green_mask, blue_mask = masks
    out = bytearray()
    for row in reversed(rgb_rows(w, h)):
        line = bytearray()
        for r, g, b in row:
            if bpp == 16 and red_mask == 0xF800:
                line += struct.pack("<H", ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
            elif bpp == 16:
                line += struct.pack("<H", ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
            else:
                line += struct.pack("<I", (r << 16) | (g << 8) | b)
        out += pad4(bytes(line))
    info = win_info(w, h, bpp, 3, len(out))
    return assemble(info, struct.pack("<III", *masks) + b"\xa5" * gap, bytes(out))


def rle_row(row, bpp):
    """Encoded runs where pixels repeat, absolute runs of three or more
    differing pixels between them, and an end of line."""
    out = bytearray()
    i = 0
    while i < len(row):
        j = i
        while j < len(row) and row[j] == row[i] and j - i < 255:
            j += 1
        if j - i >= 2 or len(row) - i < 3:
            v = row[i] if bpp == 8 else (row[i] << 4) | row[i]
            out += bytes((j - i, v))
            i = j
            continue
        k = i
        while k < len(row) and k - i < 255 and (k + 1 >= len(row) or row[k + 1] != row[k]):
            k += 1
        k = max(k, i + 3) if len(row) - i >= 3 else k
        k = min(k, len(row))
        run = row[i:k]
        out += bytes((0, len(run)))
        if bpp == 8:
            body = bytes(run)
            out += body + (b"\0" if len(body) % 2 else b"")
        else:
            packed = bytearray()
            for a in range(0, len(run), 2):
                hi = run[a]
                lo = run[a + 1] if a + 1 < len(run) else 0
                packed.append((hi << 4) | lo)
            out += bytes(packed) + b"\0" * (-len(packed) % 2)
        i = k
    return bytes(out)


def rle(w, h, bpp, with_delta=False):
    n = 1 << bpp
    rows = pattern(w, h, len(COLOURS))
    out = bytearray()
    bottom_up = list(reversed(rows))
    y = 0
    while y < h:
        row = bottom_up[y]
        if with_delta and y == 1:
            # Skip two pixels and one row: what is skipped stays index 0.
            out += bytes((0, 2, 2, 1))
            out += rle_row(bottom_up[y + 1][2:], bpp)
            y += 2
        else:
            out += rle_row(row, bpp)
            y += 1
        out += bytes((0, 0)) if y < h else bytes((0, 1))
    compression = 1 if bpp == 8 else 2
    info = win_info(w, h, bpp, compression, len(out))
    return assemble(info, win_palette(palette(n)), bytes(out))


SEEDS = {
    "win-1bpp.bmp": lambda: indexed(33, 3, 1),
    "win-4bpp.bmp": lambda: indexed(9, 3, 4),
    "win-8bpp.bmp": lambda: indexed(5, 3, 8),
    "win-8bpp-6-colours.bmp": lambda: indexed(6, 2, 8, colours_used=6),
    "win-16bpp.bmp": lambda: direct(3, 3, 16),
    "win-24bpp.bmp": lambda: direct(5, 3, 24),
    "win-32bpp.bmp": lambda: direct(4, 2, 32),
    "win-16bpp-565.bmp": lambda: bitfields(3, 2, 16, (0xF800, 0x07E0, 0x001F)),
    "win-16bpp-555.bmp": lambda: bitfields(3, 2, 16, (0x7C00, 0x03E0, 0x001F)),
    "win-32bpp-888.bmp": lambda: bitfields(3, 2, 32, (0xFF0000, 0x00FF00, 0x0000FF)),
    "win-16bpp-565-gap.bmp": lambda: bitfields(3, 2, 16, (0xF800, 0x07E0, 0x001F), gap=6),
    "win-rle8.bmp": lambda: rle(12, 4, 8),
    "win-rle8-delta.bmp": lambda: rle(8, 4, 8, with_delta=True),
    "win-rle4.bmp": lambda: rle(12, 4, 4),
    "win-rle4-delta.bmp": lambda: rle(9, 4, 4, with_delta=True),
    "os2-1bpp.bmp": lambda: indexed(10, 2, 1, os2=True),
    "os2-4bpp.bmp": lambda: indexed(7, 3, 4, os2=True),
    "os2-8bpp.bmp": lambda: indexed(5, 2, 8, os2=True),
    "os2-24bpp.bmp": lambda: direct(3, 2, 24, os2=True),
}


def main():
    # argparse answers --help (exit 0) and refuses unknown options with the
    # usage line (exit 2); an option is never taken for the folder.
    parser = argparse.ArgumentParser(
        description="Writes one small valid BMP per bit depth, compression and header "
                    "kind into DIR.")
    parser.add_argument("dir", metavar="DIR", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds"),
                        help="output folder (default: the seeds folder beside this script)")
    out = parser.parse_args().dir
    os.makedirs(out, exist_ok=True)
    for name, make in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
