"""Renders on a real Slurm cluster of the test's own (tests/farm/slurm_cluster.py):
a 12-frame range as a job array of 4 tasks with its preview and sheet made
by the dependent assemble step, and a still as 4 tiles joined by it. The
files must be byte for byte those of one ondle-render process.

    slurm_render_test.py --render ONDLE-RENDER --module MODULE --source SOURCE-DIR

Exits 77 (skipped) when Slurm or MUNGE is not installed (scripts/setup
installs them).
"""

import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import slurm_cluster  # noqa: E402

ARGS = None
SKIPPED = 77


def scene(tube, fps):
    """The bending tube with its baked map, as the frame tests render it."""
    return """{
  "fps": %d,
  "camera": { "position": [-0.35, 4.91, -2.44], "rotation": [0, 55, 0], "fov": 38,
              "width": 96, "height": 54 },
  "lights": [ { "type": "distant", "rotation": [35, 30, 0] } ],
  "images": [ { "name": "map", "file": "map.png" } ],
  "objects": [ { "name": "Tube", "mesh": "%s",
                 "deformed": { "deformer": "bend",
                   "angle": [ { "frame": 0, "value": 0 }, { "frame": 11, "value": 90 } ] } } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,
                  "specular": 0.3, "glossiness": 0.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping",
                                 "layers": [ { "type": "image", "image": "map" } ] } ] } ]
}
""" % (fps, tube)


class SlurmRenderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="ondle-farm-")
        tube = os.path.join(ARGS.source, "examples", "cylinder.obj")
        with open(cls.path("bake.json"), "w") as f:
            f.write('{ "objects": [ { "name": "Tube", "mesh": "%s" } ],\n'
                    '  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,\n'
                    '    "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ] }\n'
                    % tube)
        cls.render(["bake", cls.path("bake.json"), "--object", "Tube", "--size", "64",
                    "-o", cls.path("map.png")])
        with open(cls.path("shot.json"), "w") as f:
            f.write(scene(tube, 12))
        os.mkdir(cls.path("one"))
        os.mkdir(cls.path("farm"))
        cls.cluster = slurm_cluster.SlurmCluster(cpus=4)
        try:
            cls.cluster.start()
        except BaseException:
            cls.cluster.remove()
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        cls.cluster.remove()
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def path(cls, *parts):
        return os.path.join(cls.dir, *parts)

    @classmethod
    def render(cls, args):
        r = subprocess.run([ARGS.render, "--module", ARGS.module, "--quiet"] + args,
                           capture_output=True, text=True, cwd=cls.dir)
        assert r.returncode == 0, f"ondle-render {' '.join(args)} failed:\n{r.stderr}"

    def submit(self, logs, args):
        """scripts/slurm-render with --wait, started now, its jobs' logs in
        the folder `logs`; finished() waits for it."""
        command = [sys.executable, os.path.join(ARGS.source, "scripts", "slurm-render"),
                   "--render", ARGS.render, "--module", ARGS.module, "--cpus-per-task", "1",
                   "--log-dir", self.path(logs), "--poll", "0.2", "--wait"] + args
        job = subprocess.Popen(command, env=self.cluster.env, cwd=self.dir, text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        job.logs = self.path(logs)
        return job

    def finished(self, job, what):
        out, err = job.communicate(timeout=120)
        logs = ""
        if job.returncode != 0 and os.path.isdir(job.logs):
            for name in sorted(os.listdir(job.logs)):
                with open(os.path.join(job.logs, name), errors="replace") as f:
                    logs += f"--- {name}\n{f.read()}"
        self.assertEqual(job.returncode, 0, f"{what}:\n{err}\n{logs}\n{self.cluster.logs()}")
        return out.strip()

    def test_range_and_still_match_one_process(self):
        # Both go to the cluster at once, as two users' jobs would.
        frames = self.submit("range-logs", ["shot.json", "--frames", "0-11", "--tasks", "4",
                              "-o", "farm/frame_##.png", "--sheet", "farm/sheet.png"])
        still = self.submit("still-logs", ["shot.json", "--width", "150", "--height", "84", "--depth", "16",
                             "--tasks", "4", "-o", "farm/still.png"])
        self.render(["render", "shot.json", "--frames", "0-11", "-o", "one/frame_##.png"])
        self.render(["render", "shot.json", "--width", "150", "--height", "84", "--depth", "16",
                     "-o", "one/still.png"])
        self.assertTrue(self.finished(frames, "the range").isdigit())
        self.assertTrue(self.finished(still, "the still").isdigit())

        for f in range(12):
            name = "frame_%02d.png" % f
            self.assertTrue(filecmp.cmp(self.path("one", name), self.path("farm", name),
                                        shallow=False), name)
        self.assertTrue(filecmp.cmp(self.path("one", "still.png"), self.path("farm", "still.png"),
                                    shallow=False), "the still joined from its 4 tiles")
        parts = sorted(os.listdir(self.path("farm", "still.png.parts")))
        self.assertEqual(parts, ["part_1.png", "part_2.png", "part_3.png", "part_4.png"])
        self.assertGreater(os.path.getsize(self.path("farm", "sheet.png")), 0)
        # Each array task wrote a log of its own: the range ran as 4 tasks.
        logs = [n for n in os.listdir(self.path("range-logs")) if n.startswith("ondle-render-")]
        self.assertEqual(len(logs), 4)

    def test_a_failed_task_fails_the_wait_and_cancels_the_assemble_step(self):
        # A scene that does not parse: every task fails, the join never runs.
        with open(self.path("broken.json"), "w") as f:
            f.write("{ not json")
        job = self.submit("broken-logs", ["broken.json", "--tasks", "2", "-o", "farm/broken.png"])
        out, err = job.communicate(timeout=120)
        self.assertNotEqual(job.returncode, 0)
        self.assertIn("FAILED", err)
        self.assertIn("CANCELLED", err)
        self.assertFalse(os.path.exists(self.path("farm", "broken.png")))


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--render", required=True)
    p.add_argument("--module", required=True)
    p.add_argument("--source", required=True)
    ARGS, rest = p.parse_known_args()
    missing = slurm_cluster.missing_programs()
    if missing:
        print("skipped: not installed: " + ", ".join(missing) + " (scripts/setup installs them)")
        return SKIPPED
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
