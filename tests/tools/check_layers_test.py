#!/usr/bin/env python3
"""The layering check: clean on the sources, and it names each kind of breach in a
small tree made for the purpose.

    check_layers_test.py SOURCE_DIR"""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers.py")


def run(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


def main():
    failures = []
    on_sources = run(sys.argv[1])
    if on_sources.returncode != 0:
        failures.append("the sources break the layering:\n" + on_sources.stdout)

    with tempfile.TemporaryDirectory() as root:
        files = {
            "recio/up.cpp": '#include "aki/model.h"\n',          # a layer above
            "decimal/sys.cpp": "#include <unistd.h>\n",          # the system outside os/
            "aki/x87.cpp": "long double value;\n",               # x87 outside extended/
            "aki/fine.cpp": '#include "recio/units.h"\n// long double in a comment\n',
            "os/sys.cpp": "#include <unistd.h>\n",
            "extended/x87.h": 'asm volatile("fnclex");\n',
        }
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as out:
                out.write(text)
        found = run(root)
        expected = [
            "aki/x87.cpp:1: x87 code or long double outside extended/",
            "decimal/sys.cpp:1: an operating-system header outside os/",
            "recio/up.cpp:1: includes aki/, a layer above recio/",
        ]
        if found.returncode != 1 or sorted(found.stdout.splitlines()) != expected:
            failures.append(f"breaches found: {found.stdout!r} (status {found.returncode}), expected {expected}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
