"""Images for the quality measures, read from PNG with the standard library
alone (no numpy or image module for Python on the machines): rows from the
top of tuples of floats in 0..1, alpha included. Anything else goes
through oiiotool into a 16-bit PNG first."""
import os
import struct
import subprocess
import tempfile
import zlib


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    out = bytearray(stride * height)
    prev = bytearray(stride)
    at = 0
    for y in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return out


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    at, idat = 8, b""
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    if interlace:
        raise ValueError(path + ": interlaced PNG")
    comps = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    size = depth // 8
    pix = _unfilter(zlib.decompress(idat), w, h, comps * size)
    top = (1 << depth) - 1
    rows = []
    stride = w * comps * size
    fmt = ">" + ("H" if size == 2 else "B") * (w * comps)
    for y in range(h):
        vals = struct.unpack_from(fmt, pix, y * stride)
        rows.append([tuple(v / top for v in vals[x * comps:(x + 1) * comps]) for x in range(w)])
    return w, h, rows


def read(path, resize=None):
    """Any image oiiotool reads, optionally box-filtered down to `resize`
    (\"WxH\"), as (width, height, rows)."""
    if path.endswith(".png") and not resize:
        return read_png(path)
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "i.png")
        cmd = ["oiiotool", path]
        if resize:
            cmd += ["--resize:filter=box", resize]
        subprocess.run(cmd + ["-d", "uint16", "-o", png], check=True)
        return read_png(png)
