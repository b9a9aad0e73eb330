#!/usr/bin/env python3
"""Run two builds of aki on the same decks and compare everything they produce.

    compare_runs.py --a CMD --b CMD DECK_OR_DIR... [--jobs N] [--keep DIR]
                    [--timeout SECONDS] [--show N] [--outcomes FILE]

CMD is a command string, split like a shell's words (no other shell syntax), that may
start with an emulator or an interpreter:

    --a build/aki
    --b "qemu-aarch64 -L /usr/aarch64-linux-gnu build-aarch64/aki"
    --b "tools/wine-run build-win/aki.exe"
    --b "node build-web/aki-node.js"

Each run happens in a directory of its own, so relative paths in CMD are made absolute
against the directory compare_runs.py is called from: every word with a "/" in it that
is not absolute, and every later word without "/" that names an existing file or
directory there (as "aki-node.js" in "node aki-node.js"). Words starting with "-" stay. A first word without "/" is looked up in PATH.

A DIR stands for every file directly in it (sorted, names starting with "." left out).

For each deck and each of the two commands: a fresh temporary directory holding only
AKI.DAT (the deck's bytes), the command run there with stdin from /dev/null and a
timeout, then the bytes of AKI.OUT (or its absence), of stdout and of stderr, the exit
status, and any other file left in the directory (or AKI.DAT changed). The report gives
the number of decks, the outcomes of both sides (exit status and the message's code, as
"1 F6501", "131 M6103", "0"), and every deck where anything differs, the first --show
of them in detail: which part differs and the first differing line of each side.

Exit status: 0 when no deck differs, 1 when any deck differs, 2 for a wrong command line
or a command that cannot be started. Python 3 standard library only.
"""

import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor
from functools import partial

MESSAGE = re.compile(rb"run-time error ([A-Z][0-9]{4})")
PARTS = ("status", "AKI.OUT", "stdout", "stderr", "files")


def resolve_command(cmd, base):
    words = shlex.split(cmd)
    if not words:
        raise ValueError("empty command")
    out = []
    for i, w in enumerate(words):
        if w.startswith("-") or os.path.isabs(w):
            out.append(w)
        elif "/" in w or (i > 0 and os.path.exists(os.path.join(base, w))):
            out.append(os.path.normpath(os.path.join(base, w)))
        else:
            out.append(w)
    if "/" not in out[0] and shutil.which(out[0]) is None:
        raise ValueError(f"{out[0]}: not found in PATH")
    if "/" in out[0] and not os.access(out[0], os.X_OK):
        raise ValueError(f"{out[0]}: not an executable file")
    return out


def list_decks(paths):
    decks = []
    for p in paths:
        if os.path.isdir(p):
            names = sorted(n for n in os.listdir(p) if not n.startswith("."))
            decks += [os.path.join(p, n) for n in names if os.path.isfile(os.path.join(p, n))]
        elif os.path.isfile(p):
            decks.append(p)
        else:
            raise ValueError(f"{p}: no such file or directory")
    return decks


class Run:
    """What one command did with one deck."""

    def __init__(self, status, report, stdout, stderr, files):
        self.status = status  # "0", "131", "signal 11 (SIGSEGV)", "timeout"
        self.report = report  # bytes of AKI.OUT, or None when there is none
        self.stdout = stdout
        self.stderr = stderr
        self.files = files  # other entries left in the directory, and "AKI.DAT changed"

    def outcome(self):
        m = MESSAGE.search(self.stderr)
        return self.status + (" " + m.group(1).decode() if m else "")

    def part(self, name):
        return {"status": self.status, "AKI.OUT": self.report, "stdout": self.stdout,
                "stderr": self.stderr, "files": self.files}[name]


def run_one(argv, deck, timeout, tmp_root):
    d = tempfile.mkdtemp(prefix="aki-cmp-", dir=tmp_root)
    try:
        with open(os.path.join(d, "AKI.DAT"), "wb") as f:
            f.write(deck)
        p = subprocess.Popen(argv, cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True)
        try:
            out, err = p.communicate(timeout=timeout)
            rc = p.returncode
            status = str(rc) if rc >= 0 else f"signal {-rc} ({signal.Signals(-rc).name})"
        except subprocess.TimeoutExpired:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            out, err = p.communicate()
            status = "timeout"
        report = None
        path = os.path.join(d, "AKI.OUT")
        if os.path.isfile(path):
            with open(path, "rb") as f:
                report = f.read()
        files = sorted(n for n in os.listdir(d) if n not in ("AKI.DAT", "AKI.OUT"))
        with open(os.path.join(d, "AKI.DAT"), "rb") as f:
            if f.read() != deck:
                files.append("AKI.DAT changed")
        if os.path.lexists(path) and report is None:
            files.append("AKI.OUT is not a regular file")
        return Run(status, report, out, err, " ".join(files))
    finally:
        shutil.rmtree(d, ignore_errors=True)


def show_line(data, start):
    if start >= len(data):
        return "(end of data)"
    end = data.find(b"\n", start)
    line = data[start:] if end < 0 else data[start:end + 1]
    text = repr(line[:160])
    return text + (" ..." if len(line) > 160 else "")


def describe(name, a, b):
    """Lines telling how part name differs between the two runs."""
    if name in ("status", "files"):
        return [f"  {name}: a {a or '(none)'!s}, b {b or '(none)'!s}"]
    if a is None or b is None:
        size = lambda x: "absent" if x is None else f"{len(x)} bytes"
        return [f"  {name}: a {size(a)}, b {size(b)}"]
    n = min(len(a), len(b))
    i = next((k for k in range(n) if a[k] != b[k]), n)
    line = a.count(b"\n", 0, i) + 1
    start = a.rfind(b"\n", 0, i) + 1
    return [f"  {name}: a {len(a)} bytes, b {len(b)} bytes; first difference at byte {i}, line {line}",
            f"    a: {show_line(a, start)}",
            f"    b: {show_line(b, start)}"]


def compare_deck(path, argv_a, argv_b, timeout, tmp_root):
    """(path, outcome a, outcome b, differing parts, detail lines), or a string telling
    why a command could not be run."""
    with open(path, "rb") as f:
        deck = f.read()
    try:
        ra = run_one(argv_a, deck, timeout, tmp_root)
        rb = run_one(argv_b, deck, timeout, tmp_root)
    except OSError as e:
        return f"{path}: {e}"
    differing = [p for p in PARTS if ra.part(p) != rb.part(p)]
    detail = []
    for p in differing:
        detail += describe(p, ra.part(p), rb.part(p))
    return path, ra.outcome(), rb.outcome(), differing, detail


def outcome_key(o):
    words = o.split()
    return (0 if words[0].isdigit() else 1, int(words[0]) if words[0].isdigit() else 0, o)


def main(argv=None):
    ap = argparse.ArgumentParser(
        description="Run two builds of aki on the same decks and compare AKI.OUT, stdout, stderr, "
                    "the exit status and the files left behind.")
    ap.add_argument("--a", required=True, metavar="CMD", help="the first program (the reference)")
    ap.add_argument("--b", required=True, metavar="CMD", help="the second program")
    ap.add_argument("decks", nargs="+", metavar="DECK_OR_DIR")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="decks run at once (default: CPUs)")
    ap.add_argument("--keep", metavar="DIR", help="copy every differing deck into DIR")
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds a run may take (default 60)")
    ap.add_argument("--show", type=int, default=5, metavar="N", help="differing decks shown in detail (default 5)")
    ap.add_argument("--outcomes", metavar="FILE", help="write each deck's outcome on both sides to FILE")
    ap.add_argument("--tmp", metavar="DIR", help="where the run directories are made (default: system temp)")
    args = ap.parse_args(argv)
    base = os.getcwd()
    try:
        argv_a = resolve_command(args.a, base)
        argv_b = resolve_command(args.b, base)
        decks = list_decks(args.decks)
    except ValueError as e:
        print(f"compare_runs.py: {e}", file=sys.stderr)
        return 2
    if not decks:
        print("compare_runs.py: no decks", file=sys.stderr)
        return 2
    if args.jobs < 1:
        ap.error("--jobs must be at least 1")

    # Worker processes rather than threads: spawning thousands of runs from one
    # interpreter's threads is about half as fast on two cores and no faster on more.
    work = partial(compare_deck, argv_a=argv_a, argv_b=argv_b, timeout=args.timeout, tmp_root=args.tmp)
    with ProcessPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(work, decks, chunksize=8))
    failed = [r for r in results if isinstance(r, str)]
    if failed:
        print("compare_runs.py: a command could not be run:", file=sys.stderr)
        for f in failed[:5]:
            print("  " + f, file=sys.stderr)
        return 2

    counts = {}
    for _, oa, ob, _, _ in results:
        counts.setdefault(oa, [0, 0])[0] += 1
        counts.setdefault(ob, [0, 0])[1] += 1
    differing = [r for r in results if r[3]]

    print(f"a: {shlex.join(argv_a)}")
    print(f"b: {shlex.join(argv_b)}")
    print(f"decks: {len(decks)}")
    print(f"outcomes (exit status and message){'a':>9}{'b':>8}")
    for o in sorted(counts, key=outcome_key):
        print(f"  {o:<36}{counts[o][0]:>7}{counts[o][1]:>8}")
    part_counts = {p: sum(p in r[3] for r in differing) for p in PARTS}
    summary = ", ".join(f"{p} {n}" for p, n in part_counts.items() if n)
    print(f"differing decks: {len(differing)}" + (f" ({summary})" if differing else ""))
    for path, oa, ob, parts, detail in differing[:args.show]:
        print(f"{path}: {', '.join(parts)} (a: {oa}; b: {ob})")
        for line in detail:
            print(line)
    if len(differing) > args.show:
        print(f"all {len(differing)} differing decks:")
        for path, oa, ob, parts, _ in differing:
            print(f"  {path}: {', '.join(parts)} (a: {oa}; b: {ob})")

    if args.outcomes:
        with open(args.outcomes, "w") as f:
            for path, oa, ob, parts, _ in results:
                f.write(f"{path}\t{oa}\t{ob}\t{','.join(parts) or 'same'}\n")
    if args.keep and differing:
        os.makedirs(args.keep, exist_ok=True)
        for path, _, _, _, _ in differing:
            name = os.path.basename(path)
            target, k = os.path.join(args.keep, name), 1
            while os.path.exists(target):
                k += 1
                target = os.path.join(args.keep, f"{name}.{k}")
            shutil.copyfile(path, target)
        print(f"differing decks copied to {args.keep}")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
