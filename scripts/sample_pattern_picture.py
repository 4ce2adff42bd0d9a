#!/usr/bin/env python3
"""Draws the sample pattern of antialiased pixels for docs/image-quality.md:
a block of 4 x 4 pixels with one sample each (left) and 16 each (right), the
cells of one pixel's 4 x 4 grid drawn in. The pattern is the renderer's
(hostsim/render/pixel_samples.cpp), worked out again here in 32-bit words.

    scripts/sample_pattern_picture.py docs/images/sample_pattern.png
"""
import math
import struct
import sys
import zlib

M32 = 0xFFFFFFFF


def permute(i, l, p):
    w = l - 1
    for s in (1, 2, 4, 8, 16):
        w |= w >> s
    while True:
        i ^= p; i = (i * 0xe170893d) & M32
        i ^= p >> 16
        i ^= (i & w) >> 4
        i ^= p >> 8; i = (i * 0x0929eb3f) & M32
        i ^= p >> 23
        i ^= (i & w) >> 1; i = (i * (1 | p >> 27)) & M32
        i = (i * 0x6935fa69) & M32
        i ^= (i & w) >> 11; i = (i * 0x74dcb303) & M32
        i ^= (i & w) >> 2; i = (i * 0x9e501cc3) & M32
        i ^= (i & w) >> 2; i = (i * 0xc860a3df) & M32
        i &= w
        i ^= i >> 5
        if i < l:
            return (i + p) % l


def jitter(i, p):
    i ^= p
    i ^= i >> 17; i ^= i >> 10; i = (i * 0xb36534e5) & M32
    i ^= i >> 12; i ^= i >> 21; i = (i * 0x93fc4795) & M32
    i ^= 0xdf6e307f; i ^= i >> 17; i = (i * (1 | p >> 18)) & M32
    return i / 4294967296.0


def seed(px, py):
    h = ((px * 0x8da6b343) & M32) ^ ((py * 0xd8163841) & M32)
    h ^= h >> 16; h = (h * 0x7feb352d) & M32
    h ^= h >> 15; h = (h * 0x846ca68b) & M32
    h ^= h >> 16
    return h


def samples(px, py, count):
    if count == 1:
        return [(0.5, 0.5)]
    n = next(m for m in range(int(math.sqrt(count)), 0, -1) if count % m == 0)
    m = count // n
    p = seed(px, py)
    out = []
    for i in range(count):
        sx = permute(i % m, m, (p * 0xa511e9b3) & M32)
        sy = permute(i // m, n, (p * 0x63d83595) & M32)
        jx = jitter(i, (p * 0xa399d265) & M32)
        jy = jitter(i, (p * 0x711ad6a5) & M32)
        out.append((((i % m) + (sy + jx) / n) / m, ((i // m) + (sx + jy) / m) / n))
    return out


def main(path):
    cell, block, gap = 64, 4, 24
    width = 2 * block * cell + 3 * gap
    height = block * cell + 2 * gap
    img = [[(250, 250, 250)] * width for _ in range(height)]

    def dot(x, y, colour, r=3):
        for dy in range(-r, r + 1):
            for dx in range(-r, r + 1):
                if dx * dx + dy * dy <= r * r and 0 <= y + dy < height and 0 <= x + dx < width:
                    img[y + dy][x + dx] = colour

    for panel, count in enumerate((1, 16)):
        x0 = gap + panel * (block * cell + gap)
        y0 = gap
        for k in range(block * cell + 1):
            for j in range(block + 1):
                img[y0 + j * cell][min(x0 + k, width - 1)] = (90, 90, 90)
                img[y0 + k][x0 + j * cell] = (90, 90, 90)
        if count > 1:  # one pixel's 4 x 4 cells
            for k in range(cell):
                for j in range(1, 4):
                    img[y0 + cell + j * cell // 4][x0 + cell + k] = (200, 200, 215)
                    img[y0 + cell + k][x0 + cell + j * cell // 4] = (200, 200, 215)
        for py in range(block):
            for px in range(block):
                for (sx, sy) in samples(px, py, count):
                    dot(x0 + int((px + sx) * cell), y0 + int((py + sy) * cell), (200, 40, 30))
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in img)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & M32)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main(sys.argv[1])
