#!/usr/bin/env python3
"""aki.run in this process beside the native aki process, on the same decks.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--aki build/aki]
        [--deck /work/decks/bench-2000.DAT] [--runs 10] [--calls 2000]

1. The large deck (default: 2,000 cases of 99 stations): the median wall time of
   aki.run(path) (report, screen and every case's values as NumPy arrays) against that
   of the native aki in a temporary directory holding the deck as AKI.DAT (run by
   subprocess.run, its report written to disk), and their ratio.
2. A deck of one case of 10 stations: the median time of one aki.run(bytes) call, over
   batches of --calls calls, against one subprocess.run of aki in a temporary
   directory, and their ratio.
Both runs are checked to give the same report before anything is timed.
"""

import argparse
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import aki

ROOT = Path(__file__).resolve().parent.parent


def one_case_deck():
    lines = ["BENCH REACH", "     400.0       2.5      10.0", "      20.0       0.0      50.0       5.0    1",
             "10             120.0"]
    lines += [f"ST-{k + 1:<7}{k * 0.5:10.1f}" for k in range(10)]
    return ("\n".join(lines) + "\n").encode()


def median_seconds(action, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--aki", default=str(ROOT / "build" / "aki"))
    parser.add_argument("--deck", default="/work/decks/bench-2000.DAT")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--calls", type=int, default=2000)
    options = parser.parse_args()
    options.aki = str(Path(options.aki).resolve())

    with tempfile.TemporaryDirectory() as directory:
        work = Path(directory)

        def native_on(deck_path):
            shutil.copyfile(deck_path, work / "AKI.DAT")
            return lambda: subprocess.run([options.aki], cwd=work, stdout=subprocess.DEVNULL, check=True)

        large = Path(options.deck)
        run_native = native_on(large)
        run_native()
        assert aki.run(large, check=True).report == (work / "AKI.OUT").read_bytes()
        in_process = median_seconds(lambda: aki.run(large, check=True), options.runs)
        native = median_seconds(run_native, options.runs)
        print(f"{large.name}: aki.run {in_process * 1e3:.1f} ms, native aki {native * 1e3:.1f} ms, "
              f"ratio {in_process / native:.2f} (median of {options.runs})")

        small = one_case_deck()
        (work / "small.DAT").write_bytes(small)
        run_native = native_on(work / "small.DAT")
        run_native()
        assert aki.run(small, check=True).report == (work / "AKI.OUT").read_bytes()
        per_call = median_seconds(lambda: [aki.run(small) for _ in range(options.calls)], 5) / options.calls
        process = median_seconds(run_native, options.runs * 10)
        print(f"1 case, 10 stations: aki.run {per_call * 1e6:.1f} us a call, subprocess.run of aki "
              f"{process * 1e6:.0f} us, {process / per_call:.0f} times as long")


if __name__ == "__main__":
    sys.exit(main())
