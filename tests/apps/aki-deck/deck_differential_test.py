#!/usr/bin/env python3
"""aki-deck against aki on random and damaged decks.

    deck_differential_test.py AKI AKI_DECK [--count N] [--seed S] [--decks DIR] [--jobs N]

For every deck (DIR, or N decks of tools/random_decks.py with seed S): aki runs it as
AKI.DAT in a directory of its own, and `aki-deck check --json` must predict its exit
status and the message on standard error exactly, with the outcome's kind matching the
message, and exit 0 for a normal end and 1 for a stop. Where `aki-deck to-json` reads
the deck to its end, `aki-deck from-json` of that JSON must give a deck on which aki
writes the same AKI.OUT, standard output, standard error and status. Prints the counts
and every deck that fails; exit status 1 when any does."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor
from functools import partial

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools")
KIND_OF_CODE = {"F6501": "endOfFile", "F6100": "deckError", "F6101": "deckError", "F6102": "deckError",
                "F6103": "deckError", "F6104": "deckError", "F6302": "deckError", "F6303": "deckError"}


def run_aki(aki, deck, tmp):
    d = tempfile.mkdtemp(prefix="aki-deck-diff-", dir=tmp)
    try:
        with open(os.path.join(d, "AKI.DAT"), "wb") as f:
            f.write(deck)
        p = subprocess.run([aki], cwd=d, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        report = None
        if os.path.isfile(os.path.join(d, "AKI.OUT")):
            with open(os.path.join(d, "AKI.OUT"), "rb") as f:
                report = f.read()
        return p.returncode, p.stdout, p.stderr, report
    finally:
        shutil.rmtree(d, ignore_errors=True)


def expected_kind(stderr):
    text = stderr.decode("latin-1")
    if not text:
        return "normal"
    code = text.split("run-time error ", 1)[1][:5] if "run-time error " in text else ""
    return KIND_OF_CODE.get(code, "arithmetic" if code.startswith("M") else "other")


def check_deck(path, aki, aki_deck, tmp):
    """(path, failures, round trip done)"""
    with open(path, "rb") as f:
        deck = f.read()
    failures = []
    status, out, err, report = run_aki(aki, deck, tmp)
    checked = subprocess.run([aki_deck, "check", "--json", path], capture_output=True, timeout=60)
    try:
        outcome = json.loads(checked.stdout)["outcome"]
    except (ValueError, KeyError):
        return path, [f"check --json gave no outcome (status {checked.returncode}): {checked.stderr[:200]!r}"], False
    message = b"" if not outcome["message"] else ("\r\n" + outcome["message"].replace("\n", "\r\n") + "\r\n").encode("utf-8", "surrogateescape")
    if outcome["status"] != status:
        failures.append(f"status: predicted {outcome['status']}, aki {status}")
    if message != err:
        failures.append(f"message: predicted {message!r}, aki {err!r}")
    if outcome["kind"] != expected_kind(err):
        failures.append(f"kind: predicted {outcome['kind']}, aki's message is {expected_kind(err)}")
    if outcome["kind"] == "arithmetic" and outcome["step"] != "caseValues" and "station" not in outcome:
        failures.append("arithmetic stop without its station")
    if checked.returncode != (0 if status == 0 else 1):
        failures.append(f"check exited {checked.returncode} for aki's status {status}")

    to_json = subprocess.run([aki_deck, "to-json", path], capture_output=True, timeout=60)
    if to_json.returncode != 0:
        return path, failures, False
    back = subprocess.run([aki_deck, "from-json", "-"], input=to_json.stdout, capture_output=True, timeout=60)
    if back.returncode != 0:
        failures.append(f"from-json of to-json failed: {back.stderr[:300]!r}")
        return path, failures, True
    again = run_aki(aki, back.stdout, tmp)
    for name, a, b in zip(("status", "stdout", "stderr", "AKI.OUT"), (status, out, err, report), again):
        if a != b:
            failures.append(f"round trip: {name} differs")
    return path, failures, True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("aki")
    ap.add_argument("aki_deck")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--decks", help="a directory of decks instead of random ones")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = ap.parse_args()
    aki, aki_deck = os.path.abspath(args.aki), os.path.abspath(args.aki_deck)
    with tempfile.TemporaryDirectory() as tmp:
        decks_dir = args.decks
        if decks_dir is None:
            decks_dir = os.path.join(tmp, "decks")
            subprocess.run([sys.executable, os.path.join(TOOLS, "random_decks.py"), "--count", str(args.count),
                            "--seed", str(args.seed), "--out", decks_dir], check=True, capture_output=True)
        paths = sorted(os.path.join(decks_dir, n) for n in os.listdir(decks_dir) if not n.startswith("."))
        work = partial(check_deck, aki=aki, aki_deck=aki_deck, tmp=tmp)
        with ProcessPoolExecutor(max_workers=args.jobs) as pool:
            results = list(pool.map(work, paths, chunksize=4))
    failed = [(p, f) for p, f, _ in results if f]
    round_trips = sum(1 for _, _, r in results if r)
    print(f"decks: {len(results)}; predictions agreeing with aki: {len(results) - sum(1 for _, f, _ in results if any(not x.startswith('round trip') for x in f))}")
    print(f"round trips (decks read to their end): {round_trips}; with aki's output unchanged: "
          f"{round_trips - sum(1 for _, f, r in results if r and any(x.startswith(('round trip', 'from-json')) for x in f))}")
    for path, failures in failed[:20]:
        print(f"{path}:")
        for failure in failures:
            print(f"  {failure}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
