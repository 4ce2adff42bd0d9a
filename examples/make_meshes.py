#!/usr/bin/env python3
"""Writes the example meshes as OBJ files next to this script.

Every face lists its points counter-clockwise seen from its front, so that
closed shapes face outwards; faces carry UVs where a map can be baked.

With file names as arguments it writes only those meshes, for example
`python3 make_meshes.py cylinder_fluted.obj`, one of the detailed meshes too
large to keep in git, which scripts/demo makes on every run.

Options: `--out DIR` writes into DIR instead of next to this script;
`--detail F` scales the detailed meshes' resolution (cylinder_fluted.obj,
cylinder_sculpt.obj, sphere_noisy.obj) by F, so that tests can make small
ones; the plain meshes never change.
"""
import argparse
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = HERE
DETAIL = 1.0


def detailed(count, multiple=1):
    """A detailed mesh's resolution scaled by DETAIL, a multiple of `multiple`."""
    return max(multiple, int(round(count * DETAIL / multiple)) * multiple)


def write_obj(name, points, faces, uvs=None, comment=""):
    """faces: lists of point indices; uvs: per face, a list of (u, v) or None."""
    path = os.path.join(OUT, name)
    with open(path, "w") as f:
        f.write("# %s\n" % comment)
        for p in points:
            f.write("v %.6f %.6f %.6f\n" % p)
        uv_ids = {}
        lines = []
        for i, face in enumerate(faces):
            if uvs and uvs[i]:
                refs = []
                for p, (u, v) in zip(face, uvs[i]):
                    key = "%.6f %.6f" % (u, v)
                    if key not in uv_ids:
                        uv_ids[key] = len(uv_ids) + 1
                        f.write("vt %s\n" % key)
                    refs.append("%d/%d" % (p + 1, uv_ids[key]))
            else:
                refs = ["%d" % (p + 1) for p in face]
            lines.append("f " + " ".join(refs) + "\n")
        f.writelines(lines)


def tube_cells(segments, rings):
    """The cells of a tube's grid of points, ring j and segment i, with the
    corners a, b, c, d of each in the order that faces out (around +x the
    angle grows from +y towards +z)."""
    for j in range(rings):
        for i in range(segments):
            i1 = (i + 1) % segments
            yield (j, i, j * segments + i, j * segments + i1, (j + 1) * segments + i1,
                   (j + 1) * segments + i)


def cylinder(segments=32, rings=24, length=4.0, radius=0.5, relief=None):
    """Open tube along x from -length/2 to length/2, UVs u along, v around.

    relief(u, v), when given, moves each point that far along its outward
    normal; the UVs stay those of the plain tube, so a map baked from the
    relief lines up with any plain tube of the same length and radius.
    """
    points, faces, uvs = [], [], []
    for j in range(rings + 1):
        x = -length / 2 + length * j / rings
        for i in range(segments):
            a = 2 * math.pi * i / segments
            r = radius if relief is None else radius + relief(j / rings, i / segments)
            points.append((x, r * math.cos(a), r * math.sin(a)))
    for j, i, a, b, c, d in tube_cells(segments, rings):
        faces.append([a, b, c, d])
        u0, u1 = j / rings, (j + 1) / rings
        v0, v1 = i / segments, (i + 1) / segments
        uvs.append([(u0, v0), (u0, v1), (u1, v1), (u1, v0)])
    return points, faces, uvs


def smooth_bump(x, half_width):
    """1 at x = 0 falling smoothly to 0 at |x| = half_width."""
    if abs(x) >= half_width:
        return 0.0
    return 0.5 + 0.5 * math.cos(math.pi * x / half_width)


def column_relief(u, v, bands=(0.07, 0.36, 0.64, 0.93), band_width=0.03, flutes=14):
    """Raised bands around the tube with lengthwise flutes between them.

    The flutes fade out next to each band so that the bands read as clean
    rings; the tube's two ends keep its plain radius so that its outline
    matches the plain tube there.
    """
    ring = max(smooth_bump(u - b, band_width) for b in bands)
    near_band = min(abs(u - b) for b in bands)
    fade = min(1.0, max(0.0, (near_band - band_width) / 0.02))
    phase = (flutes * v) % 1.0
    groove = math.sin(math.pi * min(1.0, max(0.0, (phase - 0.12) / 0.76)))
    flute = groove * fade if bands[0] < u < bands[-1] else 0.0
    end = min(1.0, u / 0.02, (1 - u) / 0.02)
    return end * (0.045 * ring - 0.03 * flute)


def sphere(segments=32, rings=16, radius=1.0):
    points, faces, uvs = [(0.0, radius, 0.0)], [], []
    for j in range(1, rings):
        t = math.pi * j / rings
        for i in range(segments):
            a = 2 * math.pi * i / segments
            points.append((radius * math.sin(t) * math.cos(a), radius * math.cos(t),
                           radius * math.sin(t) * math.sin(a)))
    points.append((0.0, -radius, 0.0))
    bottom = len(points) - 1

    def ring(j, i):
        return 1 + (j - 1) * segments + (i % segments)

    for i in range(segments):
        u0, u1 = i / segments, (i + 1) / segments
        faces.append([0, ring(1, i + 1), ring(1, i)])
        uvs.append([((u0 + u1) / 2, 1.0), (u1, 1 - 1 / rings), (u0, 1 - 1 / rings)])
        for j in range(1, rings - 1):
            v0, v1 = 1 - j / rings, 1 - (j + 1) / rings
            faces.append([ring(j, i), ring(j, i + 1), ring(j + 1, i + 1), ring(j + 1, i)])
            uvs.append([(u0, v0), (u1, v0), (u1, v1), (u0, v1)])
        faces.append([bottom, ring(rings - 1, i), ring(rings - 1, i + 1)])
        uvs.append([((u0 + u1) / 2, 0.0), (u0, 1 / rings), (u1, 1 / rings)])
    return points, faces, uvs


def sculpted_tube(segments=300, rings=280, length=4.0, radius=0.5, relief=column_relief):
    """The plain tube's shape with the relief, as a sculpt would be: triangles
    of its own layout (another count around and along, each ring turned by
    half a step), and no UVs. The relief is that of cylinder_fluted.obj, found
    from each point's place along and around the tube."""
    points, faces = [], []
    for j in range(rings + 1):
        u = j / rings
        x = -length / 2 + length * u
        for i in range(segments):
            v = (i + 0.5 * (j % 2)) / segments
            a = 2 * math.pi * v
            r = radius + relief(u, v)
            points.append((x, r * math.cos(a), r * math.sin(a)))
    for j, i, a, b, c, d in tube_cells(segments, rings):
        # Rings alternate their half-step offset, so the diagonal alternates too.
        if j % 2 == 0:
            faces += [[a, b, d], [b, c, d]]
        else:
            faces += [[a, b, c], [a, c, d]]
    return points, faces


def icosphere(levels):
    """Unit sphere made by splitting an icosahedron's faces `levels` times."""
    t = (1 + math.sqrt(5)) / 2
    points = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t),
              (0, -1, -t), (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    points = [tuple(c / math.sqrt(t * t + 1) for c in p) for p in points]
    faces = [[0, 11, 5], [0, 5, 1], [0, 1, 7], [0, 7, 10], [0, 10, 11], [1, 5, 9], [5, 11, 4],
             [11, 10, 2], [10, 7, 6], [7, 1, 8], [3, 9, 4], [3, 4, 2], [3, 2, 6], [3, 6, 8],
             [3, 8, 9], [4, 9, 5], [2, 4, 11], [6, 2, 10], [8, 6, 7], [9, 8, 1]]
    for _ in range(levels):
        middle = {}

        def mid(a, b):
            key = (min(a, b), max(a, b))
            if key not in middle:
                m = [(points[a][k] + points[b][k]) / 2 for k in range(3)]
                n = math.sqrt(sum(c * c for c in m))
                points.append(tuple(c / n for c in m))
                middle[key] = len(points) - 1
            return middle[key]

        split = []
        for a, b, c in faces:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            split += [[a, ab, ca], [b, bc, ab], [c, ca, bc], [ab, bc, ca]]
        faces = split
    return points, faces


def noisy_sphere(levels=6, radius=1.0, amplitude=0.04, waves=12, frequency=10.0, seed=7):
    """A detailed sphere of its own topology and no UVs: an icosphere whose
    points move along their normals by a smooth noise (a sum of plane waves
    in random directions), within +-amplitude of the radius."""
    rng = random.Random(seed)
    wave_list = []
    for _ in range(waves):
        d = [rng.gauss(0, 1) for _ in range(3)]
        n = math.sqrt(sum(c * c for c in d))
        k = frequency * rng.uniform(0.6, 1.4)
        wave_list.append(([c / n * k for c in d], rng.uniform(0, 2 * math.pi)))
    points, faces = icosphere(levels)
    moved = []
    for p in points:
        h = sum(math.sin(sum(k[c] * p[c] for c in range(3)) + phase) for k, phase in wave_list)
        # h / sqrt(waves / 2) has unit spread; tanh keeps the heights within
        # the amplitude without the kinks of a clamp.
        r = radius + amplitude * math.tanh(h / math.sqrt(waves / 2))
        moved.append(tuple(r * c for c in p))
    return moved, faces


def box(size=1.0):
    """A cube standing on y = 0, centred on x and z."""
    h = size / 2
    p = [(-h, 0, -h), (h, 0, -h), (h, 0, h), (-h, 0, h),
         (-h, size, -h), (h, size, -h), (h, size, h), (-h, size, h)]
    faces = [[0, 1, 2, 3], [4, 7, 6, 5], [0, 4, 5, 1], [1, 5, 6, 2], [2, 6, 7, 3], [3, 7, 4, 0]]
    return p, faces


def floor(cells=8, size=8.0):
    points, faces = [], []
    for j in range(cells + 1):
        for i in range(cells + 1):
            points.append((-size / 2 + size * i / cells, 0.0, -size / 2 + size * j / cells))
    for j in range(cells):
        for i in range(cells):
            a = j * (cells + 1) + i
            faces.append([a, a + cells + 1, a + cells + 2, a + 1])  # faces +y
    return points, faces


MESHES = {
    "cylinder.obj": lambda: write_obj("cylinder.obj", *cylinder(),
                                      comment="smooth open tube along x with UVs"),
    # 8 times the plain tube's segments and 10 times its rings: the plain tube's UV grid is
    # part of this one's, and the faces are small enough to carry the relief's edges.
    "cylinder_fluted.obj": lambda: write_obj(
        "cylinder_fluted.obj",
        *cylinder(segments=detailed(256, 32), rings=detailed(240, 24), relief=column_relief),
        comment="open tube along x with raised bands and flutes, the plain tube's UVs"),
    # The same relief on a layout of its own, as a sculpt: for baking with --from.
    "cylinder_sculpt.obj": lambda: write_obj(
        "cylinder_sculpt.obj", *sculpted_tube(segments=detailed(300), rings=detailed(280)),
        comment="the fluted tube's shape in triangles of its own layout, no UVs"),
    "sphere_noisy.obj": lambda: write_obj(
        "sphere_noisy.obj",
        *noisy_sphere(levels=max(1, 6 + int(round(math.log2(max(DETAIL, 1e-3)))))),
        comment="bumpy sphere of radius 1 +- 0.04, split icosahedron, no UVs"),
    "sphere.obj": lambda: write_obj("sphere.obj", *sphere(), comment="UV sphere of radius 1"),
    "box.obj": lambda: write_obj("box.obj", *box(), comment="unit cube standing on y = 0"),
    "floor.obj": lambda: write_obj("floor.obj", *floor(), comment="8 x 8 floor in y = 0 facing +y"),
}

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Writes the example meshes as OBJ files.")
    parser.add_argument("names", nargs="*", help="the meshes to write (default: all)")
    parser.add_argument("--out", default=HERE, help="the folder to write into")
    parser.add_argument("--detail", type=float, default=1.0,
                        help="scale of the detailed meshes' resolution")
    args = parser.parse_args()
    if not args.detail > 0:
        sys.exit("make_meshes.py: --detail must be positive")
    OUT, DETAIL = args.out, args.detail
    # With file names, writes only those; without, every mesh.
    names = args.names or list(MESHES)
    unknown = [n for n in names if n not in MESHES]
    if unknown:
        sys.exit("make_meshes.py: no mesh called %s (there are %s)"
                 % (", ".join(unknown), ", ".join(MESHES)))
    for n in names:
        MESHES[n]()
