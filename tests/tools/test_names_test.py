#!/usr/bin/env python3
"""The names ctest gives the tests of a build: letters, digits and _ . / - only, and
every parameterized test named by its suite's name generator (what its parameter is),
never by its index or by the printed bytes of its parameter.

    test_names_test.py CTEST BUILD_DIR"""
import re
import subprocess
import sys

ALLOWED = re.compile(r"[A-Za-z0-9_./-]+")
# Suite.Test/3: an instantiation without a name generator.
BY_INDEX = re.compile(r"\.[^/]+/[0-9]+$")


def problems(names):
    found = []
    for name in names:
        if not ALLOWED.fullmatch(name):
            found.append(f"{name!r}: a character other than letters, digits and _ . / -")
        elif BY_INDEX.search(name):
            found.append(f"{name!r}: a parameter named by its index (give the suite a name generator)")
    return found


def self_check():
    # The kinds of name the check exists for, and names it must let through.
    bad = ["Files/FuzzReplay.Run/a  # GetParam() = 72-byte object <B0-9A>", "Ops/Soft.Gives/2"]
    good = ["Files/FuzzReplay.Run/corpus_run_sample", "node.RunTest.Sample", "check_layers"]
    assert len(problems(bad)) == len(bad), problems(bad)
    assert problems(good) == [], problems(good)


def main():
    self_check()
    ctest, build = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--test-dir", build, "-N"], capture_output=True, text=True, check=True).stdout
    names = [m.group(1) for m in re.finditer(r"^\s*Test\s+#\d+: (.*?)\s*$", listing, re.MULTILINE)]
    if not names:
        print("ctest listed no tests:\n" + listing)
        return 1
    found = problems(names)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
