#!/usr/bin/env python3
"""cmake/batches.py keeps sources whose file-local names meet in different batches: each case is a pair of sources,
with whether they may share a batch."""
import os
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
planner = os.path.join(root, "cmake", "batches.py")

CASES = [
    # (name, first source, second source, may share a batch)
    ("anonymous-namespace functions", "namespace {\nint helper() { return 1; }\n}\n",
     "namespace {\nint helper() { return 2; }\n}\n", False),
    ("static variables", "static int counter = 0;\n", "static int counter = 1;\n", False),
    ("static variables behind an attribute", "[[maybe_unused]] static const bool registered = true;\n",
     "[[maybe_unused]] static const bool registered = false;\n", False),
    ("attribute before an anonymous-namespace variable", "namespace {\n[[maybe_unused]] const int kSide = 1;\n}\n",
     "namespace {\n[[maybe_unused]] const int kSide = 2;\n}\n", False),
    ("macros", "#define SIDE 1\n", "#define SIDE 2\n", False),
    ("different names", "static int first = 0;\n", "static int second = 0;\n", True),
    ("names of a namespace of their own", "namespace a {\nint helper() { return 1; }\n}\n",
     "namespace b {\nint helper() { return 2; }\n}\n", True),
]

failures = 0
with tempfile.TemporaryDirectory() as work:
    for index, (name, first, second, shared) in enumerate(CASES):
        paths = []
        for side, text in (("a", first), ("b", second)):
            path = os.path.join(work, f"{index}{side}.cpp")
            with open(path, "w") as out:
                out.write(text)
            paths.append(path)
        lines = subprocess.run([sys.executable, planner, "8", *paths], check=True, capture_output=True,
                               text=True).stdout.split()
        together = any(paths[0] in line.split(",") and paths[1] in line.split(",") for line in lines)
        if together != shared:
            print(f"FAILED: {name}: {'one batch' if together else 'two batches'}, expected "
                  f"{'one' if shared else 'two'}: {lines}")
            failures += 1
sys.exit(1 if failures else 0)
