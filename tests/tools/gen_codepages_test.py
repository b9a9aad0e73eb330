#!/usr/bin/env python3
"""The committed code-page tables are what tools/gen_codepages.py writes now.

    gen_codepages_test.py SOURCE_DIR

The generator runs into a temporary folder and every file is compared with the
committed one byte for byte. The one line that names the Python version is compared
only when this Python is the one that made the tables; otherwise it is reported."""
import os
import platform
import subprocess
import sys
import tempfile


def main():
    source = sys.argv[1]
    generator = os.path.join(source, "tools", "gen_codepages.py")
    committed_dir = os.path.join(source, "apps", "codepages", "tables")
    failures = []
    with tempfile.TemporaryDirectory() as out:
        run = subprocess.run([sys.executable, generator, "--out", out], capture_output=True, text=True)
        if run.returncode != 0:
            print(f"gen_codepages.py failed ({run.returncode}):\n{run.stderr}")
            return 1
        written = sorted(os.listdir(out))
        committed = sorted(name for name in os.listdir(committed_dir) if name.endswith(".cpp"))
        if written != committed:
            failures.append(f"files written {written}, committed {committed}")
        this_version = f"from Python {platform.python_version()}'s"
        for name in written:
            with open(os.path.join(out, name), "rb") as fresh_file:
                fresh = fresh_file.read().split(b"\n")
            path = os.path.join(committed_dir, name)
            if not os.path.exists(path):
                continue
            with open(path, "rb") as old_file:
                old = old_file.read().split(b"\n")
            if len(old) > 1 and len(fresh) > 1 and this_version.encode() not in old[1]:
                print(f"{name}: made by another Python ({old[1].decode()!r}); its version line is not compared")
                old[1] = fresh[1]
            if old != fresh:
                line = next((k for k, (a, b) in enumerate(zip(old, fresh)) if a != b), min(len(old), len(fresh)))
                failures.append(f"{name} differs from line {line + 1}: regenerate with tools/gen_codepages.py")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
