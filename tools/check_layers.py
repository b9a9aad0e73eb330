#!/usr/bin/env python3
"""Checks the layering of the sources: each folder includes only its own and the folders
below it (port, os, extended, decimal, recio, aki, apps, python, in that order); only os/ includes
operating-system headers; only extended/ writes asm or names long double.

    check_layers.py [SOURCE_DIR]

Prints every breach as FILE:LINE: reason, and exits 1 if there is any."""
import os
import re
import sys

LAYERS = ["port", "os", "extended", "decimal", "recio", "aki", "apps", "python"]
SYSTEM_HEADERS = re.compile(r"#\s*include\s*<(unistd\.h|fcntl\.h|windows\.h|io\.h|sys/[^>]+|signal\.h|csignal)>")
PROJECT_INCLUDE = re.compile(r'#\s*include\s*"([^/"]+)/')
X87 = re.compile(r"\blong\s+double\b|\basm\b|__asm__|__float80")


def breaches(root):
    for layer_index, layer in enumerate(LAYERS):
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        included = PROJECT_INCLUDE.search(line)
                        if included and included.group(1) in LAYERS:
                            if LAYERS.index(included.group(1)) > layer_index:
                                yield f"{relative}:{number}: includes {included.group(1)}/, a layer above {layer}/"
                        if layer != "os" and SYSTEM_HEADERS.search(line):
                            yield f"{relative}:{number}: an operating-system header outside os/"
                        code = line.split("//", 1)[0]
                        if layer != "extended" and X87.search(code):
                            yield f"{relative}:{number}: x87 code or long double outside extended/"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = list(breaches(root))
    for breach in found:
        print(breach)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
