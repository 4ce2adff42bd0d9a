#!/usr/bin/env python3
"""Runs check_includes.py on small trees, one fault planted in each, and
expects it reported: a check that passes everything would pass here too.

The clean tree passes first, so that each fault found is the planted one."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_includes.py")

ARCHITECTURE = """# Layout

| folder | what lives there | may include |
|---|---|---|
| `host/` | declarations | standard headers only |
| `plugin/` | the plug-in | `host/` |
| `low/` | the floor | third-party libraries |
| `high/` | above it | `low/`, third-party libraries |
| `tests/` | tests | anything |

| headers | included only in |
|---|---|
| `zlib.h` | `high/codec.cpp`, `tests/` |
"""

CLEAN_TREE = {
    "docs/architecture.md": ARCHITECTURE,
    "host/types.h": "#include <stdint.h>\n",
    "plugin/shade.cpp": '#include "host/types.h"\n#include <vector>\n',
    "low/floor.h": "#include <vector>\n",
    "high/top.cpp": '#include "low/floor.h"\n',
    "high/codec.cpp": "#include <zlib.h>\n",
    "tests/sub/any_test.cpp": '#include "high/top.cpp"\n#include <zlib.h>\n',
}


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run(
            [sys.executable, CHECK, "--root", root, "--interface-folders", "host",
             "--plugin-folders", "plugin"],
            capture_output=True, text=True)
    faults = [l for l in done.stdout.splitlines() if l.startswith("FAULT ")]
    return done.returncode, faults, done.stdout + done.stderr


class PlantedFaults(unittest.TestCase):
    def test_the_clean_tree_passes(self):
        code, faults, out = run_check(CLEAN_TREE)
        self.assertEqual((code, faults), (0, []), out)

    def test_each_planted_fault_is_reported(self):
        cases = [
            ("an upward include", {"low/floor.cpp": '#include "high/top.cpp"\n'},
             "low/floor.cpp: #include \"high/top.cpp\": low/ may not include high/"),
            ("a folder without a row", {"extra/tool.cpp": '#include "low/floor.h"\n'},
             "extra/: holds sources but has no row"),
            ("a folder below a row that covers only its own", {"high/sub/part.cpp": "\n"},
             "high/sub/: holds sources but has no row"),
            ("a confined library used outside its place", {"high/other.cpp": "#include <zlib.h>\n"},
             "high/other.cpp: #include <zlib.h>: zlib.h is included only in high/codec.cpp, tests/"),
            ("a plug-in file reaching the host's folders", {"plugin/bad.cpp": '#include "low/floor.h"\n'},
             "plugin/bad.cpp: #include \"low/floor.h\": plugin/ may not include low/"),
            ("files that include each other",
             {"low/a.h": '#include "low/b.h"\n', "low/b.h": '#include "low/a.h"\n'},
             "files that include each other: low/a.h -> low/b.h -> low/a.h"),
        ]
        for name, planted, expected in cases:
            with self.subTest(name):
                code, faults, out = run_check({**CLEAN_TREE, **planted})
                self.assertEqual(code, 1, out)
                self.assertEqual(len(faults), 1, out)
                self.assertIn(expected, faults[0], out)

    def test_a_deleted_row_fails_instead_of_switching_the_check_off(self):
        without_plugin_row = ARCHITECTURE.replace("| `plugin/` | the plug-in | `host/` |\n", "")
        code, faults, out = run_check({**CLEAN_TREE, "docs/architecture.md": without_plugin_row})
        self.assertEqual(code, 1, out)
        self.assertTrue(any("plugin/: holds sources but has no row" in f for f in faults), out)


if __name__ == "__main__":
    unittest.main()
