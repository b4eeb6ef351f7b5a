#!/usr/bin/env python3
"""Draws the product icon: three rising white bars (the loading page's motif) on a rounded
blue square. Writes every icon file the bundle lists. Pure Python so that regenerating the
icons needs nothing beyond the standard library: python3 make_icons.py
"""
import struct
import zlib

TOP, BOTTOM = (0x3B, 0x82, 0xF6), (0x1D, 0x4E, 0xD8)
# Shapes on a 512-unit canvas: (x, y, width, height, radius, colour or None for gradient, alpha)
SHAPES = [
    (32, 32, 448, 448, 104, None, 1.0),
    (136, 212, 56, 168, 14, (255, 255, 255), 0.75),
    (228, 156, 56, 224, 14, (255, 255, 255), 0.88),
    (320, 132, 56, 248, 14, (255, 255, 255), 1.0),
]
SAMPLES = 4  # per axis, for antialiasing


def inside(px, py, x, y, w, h, r):
    if not (x <= px <= x + w and y <= py <= y + h):
        return False
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def render(size):
    scale = 512 / size
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    px = (i + (si + 0.5) / SAMPLES) * scale
                    py = (j + (sj + 0.5) / SAMPLES) * scale
                    r = g = b = a = 0.0
                    for x, y, w, h, rad, colour, alpha in SHAPES:
                        if inside(px, py, x, y, w, h, rad):
                            if colour is None:
                                t = (py - y) / h
                                colour = tuple(TOP[k] + (BOTTOM[k] - TOP[k]) * t for k in range(3))
                            r = colour[0] * alpha + r * (1 - alpha)
                            g = colour[1] * alpha + g * (1 - alpha)
                            b = colour[2] * alpha + b * (1 - alpha)
                            a = alpha + a * (1 - alpha)
                    acc[0] += r; acc[1] += g; acc[2] += b; acc[3] += a
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if a > 0:
                row += bytes(round(min(255, acc[k] / n / a)) for k in range(3)) + bytes([round(a * 255)])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(rows, size):
    raw = b"".join(b"\0" + r for r in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    # PNG-compressed entries, as every current reader accepts.
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def icns(images):
    kinds = {128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(kinds[s] + struct.pack(">I", len(b) + 8) + b for s, b in images if s in kinds)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    pngs = {size: png(render(size), size) for size in (32, 128, 256, 512)}
    for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256), ("icon.png", 512)):
        open(name, "wb").write(pngs[size])
    open("icon.ico", "wb").write(ico([(s, pngs[s]) for s in (32, 128, 256)]))
    open("icon.icns", "wb").write(icns([(s, pngs[s]) for s in (128, 256, 512)]))


main()
