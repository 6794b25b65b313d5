#!/usr/bin/env python3
"""Runs scripts/check-layers on small trees: a clean tree passes, and each
kind of fault (an include against the layers, a README that disagrees with
the table, a folder missing from the table, a table out of order, a part of
a folder group that includes a sibling it does not name or uses what its
group does not reach) fails."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

TABLE = """talvo_layer(infra/low)
talvo_layer(infra/high USES infra/low)
"""

CLEAN = {
    "cmake/Layers.cmake": TABLE,
    "infra/low/README.md": "# low\n\nuses: nothing\n",
    "infra/low/Low.hpp": "#pragma once\n#include <vector>\n",
    "infra/high/README.md": "# high\n\nuses: infra/low (and below)\n",
    "infra/high/High.cpp": '#include "infra/high/High.hpp"\n#include "infra/low/Low.hpp"\n',
    "infra/high/High.hpp": "#pragma once\n",
}

# A group of two parts that include each other, with a folder above it
GROUP_TABLE = TABLE + """talvo_layer(infra/group USES infra/low)
talvo_layer(infra/group/a IN infra/group USES infra/low infra/group/b)
talvo_layer(infra/group/b IN infra/group USES infra/low infra/group/a)
talvo_layer(infra/top USES infra/group)
"""

GROUP = {
    "cmake/Layers.cmake": GROUP_TABLE,
    "infra/group/README.md": "# group\n\nuses: infra/low\n",
    "infra/group/a/README.md": "# a\n\nuses: infra/low, infra/group/b\n",
    "infra/group/a/A.cpp": '#include "infra/group/b/B.hpp"\n#include "infra/low/Low.hpp"\n',
    "infra/group/b/README.md": "# b\n\nuses: infra/low, infra/group/a\n",
    "infra/group/b/B.hpp": '#pragma once\n#include "infra/group/a/A.hpp"\n',
    "infra/group/a/A.hpp": "#pragma once\n",
    "infra/top/README.md": "# top\n\nuses: infra/group\n",
    "infra/top/Top.cpp": '#include "infra/group/b/B.hpp"\n#include "infra/low/Low.hpp"\n',
}


def grouped(**changes):
    files = dict(GROUP)
    files.update(changes)
    return files


# (name, changes to the clean tree, expected exit code, text expected in the output)
CASES = [
    ("clean tree", {}, 0, ""),
    ("include upwards", {"infra/low/Low.cpp": '#include "infra/low/Low.hpp"\n  #  include "infra/high/High.hpp"\n'},
     1, "infra/low/Low.cpp:2: includes infra/high/High.hpp (folder infra/low may not use folder infra/high)"),
    ("README disagrees", {"infra/high/README.md": "# high\n\nuses: nothing\n"}, 1,
     "infra/high/README.md: the uses line names nothing, the table infra/low"),
    ("README missing", {"infra/low/README.md": None}, 1, "infra/low/README.md: missing"),
    ("folder not in the table", {"infra/other/Other.cpp": "int x;\n"}, 2, "infra/other has no place in the layer table"),
    ("table out of order", {"cmake/Layers.cmake": "talvo_layer(infra/high USES infra/low)\ntalvo_layer(infra/low)\n"}, 2,
     "infra/high uses infra/low, which is not listed before it"),
    ("parts of a group use each other", GROUP, 0, ""),
    ("part includes a sibling it does not name",
     grouped(**{"cmake/Layers.cmake": GROUP_TABLE.replace("infra/low infra/group/b)", "infra/low)"),
                "infra/group/a/README.md": "# a\n\nuses: infra/low\n"}),
     1, "infra/group/a/A.cpp:1: includes infra/group/b/B.hpp (folder infra/group/a may not use folder infra/group/b)"),
    ("part uses what its group does not reach",
     grouped(**{"cmake/Layers.cmake": GROUP_TABLE.replace("infra/group/a IN infra/group USES infra/low", "infra/group/a IN infra/group USES infra/high")}),
     2, "infra/group/a uses infra/high, which infra/group does not reach"),
    ("group uses what no part uses",
     grouped(**{"cmake/Layers.cmake": GROUP_TABLE.replace("talvo_layer(infra/group USES infra/low)", "talvo_layer(infra/group USES infra/high)")}),
     2, "infra/group uses infra/high, which none of its parts uses"),
    ("part listed away from its group",
     grouped(**{"cmake/Layers.cmake": GROUP_TABLE.replace("talvo_layer(infra/top USES infra/group)\n", "").replace(
         "talvo_layer(infra/group/a", "talvo_layer(infra/top USES infra/group)\ntalvo_layer(infra/group/a")}),
     2, "infra/group/a is a part of infra/group, which is not the folder listed right before it or its parts"),
]


def build(root, changes):
    files = dict(CLEAN)
    files.update(changes)
    for path, text in files.items():
        if text is None:
            continue
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def main():
    failures = 0
    for name, changes, code, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            build(root, changes)
            run = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
            output = run.stdout + run.stderr
            if run.returncode != code or expected not in output:
                failures += 1
                print(f"FAIL {name}: exit {run.returncode} (expected {code})\n{output}")
            else:
                print(f"ok   {name}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
