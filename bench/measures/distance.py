"""Distance: a plane with a fine normal map (make_plane.py) receding from
the camera over 24 frames, rendered with one sample a pixel and each
texture filter, against a reference of 256 samples a pixel (rendered at 16
times the width and height with bilinear lookups and box-filtered down).

Flicker of a sequence: the mean absolute difference of the high-pass
images (luminance less its 3 x 3 box mean) of consecutive frames, over the
pixels whose 5 x 5 neighbourhood lies on the plane in both frames. Against
the reference: the mean absolute difference between a sequence's
frame-to-frame changes of the high-pass image and the reference's, the
flicker that the reference does not have.

    python3 bench/measures/distance.py build/release/ondle-render [WIDTH HEIGHT [SCALE]]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import images  # noqa: E402
import make_plane  # noqa: E402

FRAMES = 24


def scene(width, height):
    return {
        "fps": 24,
        "camera": {"position": [0, 1.2, [{"frame": 0, "value": 0}, {"frame": FRAMES - 1,
                                                                     "value": -8}]],
                   "rotation": [0, 14, 0], "fov": 40, "width": width, "height": height},
        "ambient": {"color": [1, 1, 1], "intensity": 0.05},
        "lights": [{"name": "Key", "type": "distant", "rotation": [30, 35, 0]}],
        "images": [{"name": "ripples", "file": "ripples.png"}],
        "objects": [{"name": "Floor", "mesh": "plane.obj"}],
        "surfaces": [{"name": "Default", "object": "Floor", "color": [0.7, 0.7, 0.7],
                      "specular": 0.4, "glossiness": 0.6, "smoothingAngle": 89.5,
                      "shaders": [{"server": "Ondle_NormalMap", "mode": "Do normal mapping",
                                   "percentage": 100,
                                   "layers": [{"type": "image", "image": "ripples",
                                               "projection": "uv"}]}]}],
    }


def luminance_and_mask(rows):
    lum = [[0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2] for p in row] for row in rows]
    alpha = [[p[3] > 0.999 for p in row] for row in rows]
    return lum, alpha


def high_pass(lum):
    h, w = len(lum), len(lum[0])
    out = [[0.0] * w for _ in range(h)]
    for y in range(1, h - 1):
        a, b, c = lum[y - 1], lum[y], lum[y + 1]
        for x in range(1, w - 1):
            s = (a[x - 1] + a[x] + a[x + 1] + b[x - 1] + b[x] + b[x + 1] + c[x - 1] + c[x] +
                 c[x + 1])
            out[y][x] = b[x] - s / 9.0
    return out


def inner(alpha):
    """Pixels whose 5 x 5 neighbourhood is all on the plane."""
    h, w = len(alpha), len(alpha[0])
    out = [[False] * w for _ in range(h)]
    for y in range(2, h - 2):
        for x in range(2, w - 2):
            out[y][x] = all(alpha[y + dy][x + dx] for dy in range(-2, 3) for dx in range(-2, 3))
    return out


def sequence(paths, resize=None):
    frames = []
    for p in paths:
        _, _, rows = images.read(p, resize)
        lum, alpha = luminance_and_mask(rows)
        frames.append((high_pass(lum), inner(alpha)))
    return frames


def changes(frames, masks):
    """Per consecutive pair, the high-pass change at each pixel of the mask."""
    out = []
    for i in range(len(frames) - 1):
        a, b = frames[i][0], frames[i + 1][0]
        m = masks[i]
        out.append([b[y][x] - a[y][x] for y in range(len(a)) for x in range(len(a[0])) if m[y][x]])
    return out


def main():
    render = os.path.abspath(sys.argv[1])
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 320
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 180
    scale = int(sys.argv[4]) if len(sys.argv) > 4 else 16
    tmp = tempfile.mkdtemp(prefix="ondle-distance-")
    try:
        make_plane.plane(os.path.join(tmp, "plane.obj"))
        make_plane.ripples(os.path.join(tmp, "ripples.png"))
        with open(os.path.join(tmp, "scene.json"), "w") as f:
            json.dump(scene(width, height), f)

        def frames(name, filt, size=()):
            os.makedirs(os.path.join(tmp, name), exist_ok=True)
            start = time.time()
            # Linear colour: the reference is averaged down from its file.
            subprocess.run([render, "-q", "--colour", "linear", "--texture-filter", filt,
                            "render", "scene.json",
                            "--frames", f"0-{FRAMES - 1}", "-o", f"{name}/f_##.png", "--depth",
                            "16", "--samples", "1", *size], check=True, cwd=tmp)
            took = time.time() - start
            return [os.path.join(tmp, name, f"f_{i:02d}.png") for i in range(FRAMES)], took

        reuse = os.environ.get("REFERENCE")  # a kept run's folder: its reference frames
        if reuse:
            shutil.copytree(os.path.join(reuse, "reference"), os.path.join(tmp, "reference"))
            ref_paths = [os.path.join(tmp, "reference", f"f_{i:02d}.png") for i in range(FRAMES)]
            ref_time = 0.0
        else:
            ref_paths, ref_time = frames("reference", "bilinear",
                                         ("--width", str(width * scale), "--height",
                                          str(height * scale)))
        reference = sequence(ref_paths, f"{width}x{height}")
        results = {}
        for filt in ("bilinear", "trilinear", "anisotropic"):
            paths, took = frames(filt, filt)
            results[filt] = (sequence(paths), took)
        masks = []
        for i in range(FRAMES - 1):
            ms = [results[f][0][i][1] for f in results] + [results[f][0][i + 1][1] for f in results]
            masks.append([[all(m[y][x] for m in ms) for x in range(width)] for y in range(height)])
        ref_changes = changes(reference, masks)
        ref_flicker = sum(sum(abs(d) for d in c) / len(c) for c in ref_changes) / len(ref_changes)
        print(f"{width} x {height}, {FRAMES} frames, {len(ref_changes[0])} pixels measured in "
              f"the first pair; reference {scale * scale} samples a pixel ({ref_time:.1f} s)")
        print(f"reference flicker {ref_flicker:.5f}")
        excess = {}
        for filt, (seq, took) in results.items():
            ch = changes(seq, masks)
            flicker = sum(sum(abs(d) for d in c) / len(c) for c in ch) / len(ch)
            err = sum(sum(abs(d - r) for d, r in zip(c, rc)) / len(c)
                      for c, rc in zip(ch, ref_changes)) / len(ch)
            excess[filt] = err
            print(f"{filt:11s}: flicker {flicker:.5f} ({flicker / ref_flicker:.2f}x the "
                  f"reference's), against the reference {err:.5f}; {took:.2f} s for the frames")
        for filt in ("trilinear", "anisotropic"):
            print(f"bilinear / {filt} flicker against the reference: "
                  f"{excess['bilinear'] / excess[filt]:.2f}x")
        if os.environ.get("KEEP"):
            print("kept", tmp)
    finally:
        if not os.environ.get("KEEP"):
            shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
