#!/usr/bin/env python3
"""Fails on an include that runs back up a layer.

The folders are the layers, bottom to top, in the order below (the same
order as the libraries in CMakeLists.txt). A file may include headers of its
own folder and of the folders below it; tests, bench and fuzz sit beside the
layers and may include any of them. Prints the include graph between folders
with --graph.
"""

import os
import re
import sys

LAYERS = ["platform", "text", "run", "index", "scan", "driver", "reader", "site", "show"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    rank = {name: i for i, name in enumerate(LAYERS)}
    edges = {}
    faults = []
    for folder in LAYERS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith((".h", ".cc")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as source:
                    text = source.read()
                for target in INCLUDE.findall(text):
                    if target == folder:
                        continue
                    edges.setdefault((folder, target), 0)
                    edges[(folder, target)] += 1
                    if target not in rank or rank[target] > rank[folder]:
                        faults.append(f"{os.path.relpath(path, root)}: includes {target}/, "
                                      f"which is not below {folder}/")
    if "--graph" in sys.argv:
        for (source, target), count in sorted(edges.items(),
                                              key=lambda e: (rank[e[0][0]], rank.get(e[0][1], 99))):
            print(f"{source} -> {target} ({count})")
    for fault in faults:
        print(f"check_layers: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
