#!/usr/bin/env python3
"""Writes the example meshes as OBJ files next to this script.

Every face lists its points counter-clockwise seen from its front, so that
closed shapes face outwards; faces carry UVs where a map can be baked.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write_obj(name, points, faces, uvs=None, comment=""):
    """faces: lists of point indices; uvs: per face, a list of (u, v) or None."""
    path = os.path.join(HERE, name)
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


def cylinder(segments=32, rings=24, length=4.0, radius=0.5):
    """Open tube along x from -length/2 to length/2, UVs u along, v around."""
    points, faces, uvs = [], [], []
    for j in range(rings + 1):
        x = -length / 2 + length * j / rings
        for i in range(segments):
            a = 2 * math.pi * i / segments
            points.append((x, radius * math.cos(a), radius * math.sin(a)))
    for j in range(rings):
        for i in range(segments):
            i1 = (i + 1) % segments
            a, b = j * segments + i, j * segments + i1
            c, d = (j + 1) * segments + i1, (j + 1) * segments + i
            # Around +x the angle grows from +y towards +z; this order faces out.
            faces.append([a, b, c, d])
            u0, u1 = j / rings, (j + 1) / rings
            v0, v1 = i / segments, (i + 1) / segments
            uvs.append([(u0, v0), (u0, v1), (u1, v1), (u1, v0)])
    return points, faces, uvs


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


if __name__ == "__main__":
    write_obj("cylinder.obj", *cylinder(), comment="smooth open tube along x with UVs")
    write_obj("sphere.obj", *sphere(), comment="UV sphere of radius 1")
    bp, bf = box()
    write_obj("box.obj", bp, bf, comment="unit cube standing on y = 0")
    fp, ff = floor()
    write_obj("floor.obj", fp, ff, comment="8 x 8 floor in y = 0 facing +y")
