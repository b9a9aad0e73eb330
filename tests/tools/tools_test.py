#!/usr/bin/env python3
"""Checks tools/random_decks.py and tools/compare_runs.py on a few dozen decks.

    tools_test.py AKI

The same seed gives the same decks, whatever --count; the build AKI compared with itself
differs nowhere; and compared with a wrapper that spoils AKI.OUT for some decks and the
exit status for others, exactly those decks are reported, with exactly those parts, and
copied by --keep."""

import os
import stat
import subprocess
import sys
import tempfile

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
GENERATE = os.path.join(TOOLS, "random_decks.py")
COMPARE = os.path.join(TOOLS, "compare_runs.py")

# Decks whose size is 0 mod 3 get a byte appended to AKI.OUT (made if missing), those of
# size 1 mod 3 the low bit of their exit status flipped; the rest are left alone.
SPOILER = """#!{python}
import os, subprocess, sys
status = subprocess.run([{aki!r}]).returncode
size = os.path.getsize("AKI.DAT")
if size % 3 == 0:
    with open("AKI.OUT", "ab") as f:
        f.write(b"X")
elif size % 3 == 1:
    status ^= 1
sys.exit(status)
"""

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def run(args, cwd=None):
    return subprocess.run([sys.executable] + args, cwd=cwd, capture_output=True, text=True)


def read_outcomes(path):
    rows = {}
    with open(path) as f:
        for line in f:
            deck, a, b, parts = line.rstrip("\n").split("\t")
            rows[os.path.basename(deck)] = (a, b, parts)
    return rows


def main():
    aki = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        decks, fewer, other = (os.path.join(tmp, n) for n in ("decks", "fewer", "other"))
        manifest = os.path.join(tmp, "manifest")
        r = run([GENERATE, "--count", "60", "--seed", "11", "--out", decks, "--manifest", manifest])
        expect(r.returncode == 0, f"random_decks.py failed: {r.stderr}")
        run([GENERATE, "--count", "30", "--seed", "11", "--out", fewer])
        run([GENERATE, "--count", "30", "--seed", "12", "--out", other])
        names = sorted(os.listdir(decks))
        expect(len(names) == 60 and names[0] == "deck-00001.DAT" and names[-1] == "deck-00060.DAT",
               f"deck names: {names[:2]} ... {names[-1:]}")

        def data(d, n):
            with open(os.path.join(d, n), "rb") as f:
                return f.read()

        expect(all(data(decks, n) == data(fewer, n) for n in sorted(os.listdir(fewer))),
               "the first 30 decks of seed 11 depend on --count")
        expect(sum(data(decks, n) == data(other, n) for n in sorted(os.listdir(other))) < 3,
               "seeds 11 and 12 give the same decks")

        outcomes = os.path.join(tmp, "same.tsv")
        r = run([COMPARE, "--a", aki, "--b", aki, decks, "--jobs", "4", "--outcomes", outcomes])
        expect(r.returncode == 0, f"a build against itself: status {r.returncode}\n{r.stdout}{r.stderr}")
        expect("decks: 60" in r.stdout and "differing decks: 0" in r.stdout, "self comparison report:\n" + r.stdout)
        same = read_outcomes(outcomes)
        with open(manifest) as f:
            for line in f:
                name, kind, expected = line.split()
                got = same[name][0].split()[-1]
                expect(kind == "damaged" or got == expected, f"{name} ({kind}) ends as {got}, not {expected}")

        spoiler = os.path.join(tmp, "spoil.py")
        with open(spoiler, "w") as f:
            f.write(SPOILER.format(python=sys.executable, aki=aki))
        os.chmod(spoiler, os.stat(spoiler).st_mode | stat.S_IXUSR)
        outcomes = os.path.join(tmp, "spoilt.tsv")
        keep = os.path.join(tmp, "kept")
        # The wrapper is named relative to the caller's directory: the tool must resolve it.
        r = run([COMPARE, "--a", aki, "--b", "./spoil.py", decks, "--jobs", "4", "--outcomes", outcomes,
                 "--keep", keep], cwd=tmp)
        expect(r.returncode == 1, f"a spoilt build: status {r.returncode}\n{r.stdout}{r.stderr}")
        spoilt = read_outcomes(outcomes)
        want = {}
        for n in names:
            size = len(data(decks, n))
            want[n] = {0: "AKI.OUT", 1: "status", 2: "same"}[size % 3]
        for n in names:
            expect(spoilt[n][2] == want[n], f"{n}: differing parts {spoilt[n][2]}, expected {want[n]}")
        differing = sorted(n for n in names if want[n] != "same")
        expect(f"differing decks: {len(differing)} " in r.stdout, "spoilt report:\n" + r.stdout)
        kept = sorted(os.listdir(keep)) if os.path.isdir(keep) else []
        expect(kept == differing, f"--keep holds {kept}, not {differing}")
        expect(all(data(keep, n) == data(decks, n) for n in kept if n in differing), "--keep changed a deck")

        r = run([COMPARE, "--a", aki, "--b", os.path.join(tmp, "no-such-program"), decks])
        expect(r.returncode == 2, f"a missing program: status {r.returncode}")
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("random_decks.py and compare_runs.py: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
