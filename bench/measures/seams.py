"""Seams: the example UV sphere with its layout drawn in to 90% of the map
(so that its seam has padding on both sides, as in a layout with margins,
rather than on the map's own edges, where the lookups wrap); its normal map, baked with each padding mode, applied
back to the sphere and rendered with filtered lookups, seen with its seam
(the meridian at +x) facing the camera. The jump of the shaded normal across
the seam is the angle between the two pixels beside the seam's line, less
the same angle in the sphere's own normals (no map), largest over the rows
away from the poles.

    python3 bench/measures/seams.py build/release/ondle-render [SIZE]
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import images  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def angle(a, b):
    la = math.sqrt(sum(c * c for c in a))
    lb = math.sqrt(sum(c * c for c in b))
    d = sum(x * y for x, y in zip(a, b)) / (la * lb)
    return math.degrees(math.acos(max(-1.0, min(1.0, d))))


def normals(path):
    w, h, rows = images.read(path)
    return w, h, [[tuple(2 * c - 1 for c in p[:3]) for p in row] for row in rows]


def scene(mapped, image=None, filt=None):
    s = {
        "camera": {"position": [4, 0, 0], "rotation": [-90, 0, 0], "fov": 36,
                   "width": 400, "height": 400},
        "lights": [{"name": "Key", "type": "distant", "rotation": [30, 30, 0]}],
        "objects": [{"name": "Sphere", "mesh": "sphere_margins.obj"}],
        "surfaces": [{"name": "Default", "object": "Sphere", "smoothingAngle": 89.5}],
    }
    if mapped:
        s["images"] = [{"name": "map", "file": image}]
        s["surfaces"][0]["shaders"] = [{
            "server": "Ondle_NormalMap", "mode": "Do normal mapping", "percentage": 100,
            "layers": [{"type": "image", "image": "map", "projection": "uv"}]}]
    else:
        s["surfaces"][0]["shaders"] = []
    return s


def main():
    render = os.path.abspath(sys.argv[1])
    size = sys.argv[2] if len(sys.argv) > 2 else "256"
    tmp = tempfile.mkdtemp(prefix="ondle-seams-")
    try:
        def run(*args):
            subprocess.run([render, "-q", *args], check=True, cwd=tmp)

        with open(os.path.join(ROOT, "examples", "sphere.obj")) as f, \
                open(os.path.join(tmp, "sphere_margins.obj"), "w") as out:
            for line in f:
                if line.startswith("vt "):
                    u, v = map(float, line.split()[1:3])
                    line = f"vt {0.05 + 0.9 * u:.6f} {0.05 + 0.9 * v:.6f}\n"
                out.write(line)
        bake = dict(scene(False))
        bake["surfaces"][0]["shaders"] = [{"server": "Ondle_NormalMap",
                                           "mode": "Create normal map"}]
        with open(os.path.join(tmp, "bake.json"), "w") as f:
            json.dump(bake, f)
        with open(os.path.join(tmp, "plain.json"), "w") as f:
            json.dump(scene(False), f)
        run("render", "plain.json", "--samples", "1", "--pass", "normal", "--depth", "16", "-o", "plain.png")
        _, _, ref = normals(os.path.join(tmp, "plain.png"))
        results = {}
        for mode in ("edge", "adjacent"):
            m = os.path.join(tmp, f"map_{mode}.png")
            run("bake", "bake.json", "--object", "Sphere", "--size", size, "--depth", "16",
                "--padding-mode", mode, "-o", m)
            with open(os.path.join(tmp, f"mapped_{mode}.json"), "w") as f:
                json.dump(scene(True, m), f)
            for filt in ("bilinear", "trilinear", "anisotropic"):
                out = os.path.join(tmp, f"r_{mode}_{filt}.png")
                run("--texture-filter", filt, "render", f"mapped_{mode}.json", "--samples", "1",
                    "--pass", "normal",
                    "--depth", "16", "-o", out)
                w, h, got = normals(out)
                cx = w // 2
                worst, worst_off = 0.0, 0.0
                for y in range(h // 5, h - h // 5):
                    if got[y][cx - 1] == (-1, -1, -1) or got[y][cx] == (-1, -1, -1):
                        continue
                    jump = angle(got[y][cx - 1], got[y][cx]) - angle(ref[y][cx - 1], ref[y][cx])
                    off = angle(got[y][cx - 3], got[y][cx - 2]) - angle(ref[y][cx - 3], ref[y][cx - 2])
                    worst = max(worst, jump)
                    worst_off = max(worst_off, off)
                results[(mode, filt)] = (worst, worst_off)
                print(f"padding {mode:8s} lookups {filt:11s}: largest jump across the seam "
                      f"{worst:.4f} deg (beside it, two pixels off: {worst_off:.4f} deg)")
        for filt in ("bilinear", "trilinear", "anisotropic"):
            e, a = results[("edge", filt)][0], results[("adjacent", filt)][0]
            print(f"{filt}: edge / adjacent = {e / a if a > 0 else float('inf'):.2f}x")
        if os.environ.get("KEEP"):
            print("kept", tmp)
    finally:
        if not os.environ.get("KEEP"):
            shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
