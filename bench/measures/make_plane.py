"""The receding plane of the distance measure: a floor of 4 x 4 quads, 200
units square, in y = 0 facing +y, its UVs repeating a map every 2 units
(0..100 across), and that map: an object-space normal map (512 x 512, 8-bit
RGB) of fine ripples, a sum of waves of 7 to 60 periods across the tile (9
to 70 texels a period), whose normals lean up to some 35 degrees.

    python3 make_plane.py OUT_FOLDER
writes OUT_FOLDER/plane.obj and OUT_FOLDER/ripples.png."""
import math
import os
import struct
import sys
import zlib

WAVES = [(7, 3, 0.010), (-11, 17, 0.006), (23, -13, 0.004), (31, 29, 0.0025),
         (-47, 19, 0.0018), (53, -41, 0.0012), (60, 7, 0.0010)]


def plane(path, quads=4, half=100.0, repeats=100.0):
    with open(path, "w") as f:
        f.write("# 200 x 200 floor in y = 0 facing +y, UVs 0..100\n")
        n = quads + 1
        for j in range(n):
            for i in range(n):
                x = -half + 2 * half * i / quads
                z = -half + 2 * half * j / quads
                f.write(f"v {x:.6f} 0 {z:.6f}\n")
        for j in range(n):
            for i in range(n):
                f.write(f"vt {repeats * i / quads:.6f} {repeats * j / quads:.6f}\n")
        for j in range(quads):
            for i in range(quads):
                a = j * n + i + 1
                b, c, d = a + 1, a + n + 1, a + n
                # Counter-clockwise seen from +y.
                f.write(f"f {a}/{a} {d}/{d} {c}/{c} {b}/{b}\n")


def png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(r) for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def ripples(path, size=512):
    rows = []
    for y in range(size):
        v = 1.0 - (y + 0.5) / size
        row = []
        for x in range(size):
            u = (x + 0.5) / size
            # Height over the tile's 2 x 2 units; its slopes along x (u) and z (v).
            dx = dz = 0.0
            for fu, fv, a in WAVES:
                k = 2 * math.pi * (fu * u + fv * v)
                c = math.cos(k) * a * 2 * math.pi / 2.0
                dx += c * fu
                dz += c * fv
            n = (-dx, 1.0, -dz)
            ln = math.sqrt(sum(c * c for c in n))
            row += [max(0, min(255, round(255 * (c / ln + 1) / 2))) for c in n]
        rows.append(row)
    png(path, size, size, rows)


if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    plane(os.path.join(out, "plane.obj"))
    ripples(os.path.join(out, "ripples.png"))
