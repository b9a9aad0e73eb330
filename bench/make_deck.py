#!/usr/bin/env python3
"""Writes a large valid deck for the benchmarks: CASES cases of 99 stations each.

The deck is the same, byte for byte, for the same arguments: the values come from a
fixed linear congruential generator, not from the random module or the clock. The
values are of the kind a real reach gives (a slope of 1/200 to 1/1000, reference
distances of tens of kilometres, stations a few hundred metres apart), so that every
field of the report holds digits and none overflows into asterisks.

    make_deck.py CASES [OUTPUT]      (OUTPUT defaults to AKI.DAT)
"""

import sys

STATIONS_PER_CASE = 99


class Lcg:
    """The 64-bit generator of Knuth's MMIX; uniform() takes its top 53 bits."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def uniform(self, low, high):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return low + (high - low) * ((self.state >> 11) / float(1 << 53))


def real_field(value, width, decimals):
    """The value with its decimal point, right-justified in width columns."""
    text = f"{value:.{decimals}f}"
    if len(text) > width:
        raise ValueError(f"{text} does not fit in {width} columns")
    return text.rjust(width)


def case_records(rng, case_number, last):
    io_reciprocal = rng.uniform(200.0, 1000.0)
    ho = rng.uniform(1.0, 5.0)
    offset = rng.uniform(0.0, 20.0)
    x1 = rng.uniform(15.0, 40.0)
    x2 = rng.uniform(0.0, 5.0)
    d1 = rng.uniform(20.0, 80.0)
    d2 = rng.uniform(2.0, 10.0)
    elevation = rng.uniform(5.0, 500.0)
    yield real_field(io_reciprocal, 10, 3) + real_field(ho, 10, 4) + real_field(offset, 10, 3)
    yield (real_field(x1, 10, 3) + real_field(x2, 10, 3) + real_field(d1, 10, 3) + real_field(d2, 10, 3)
           + f"{1 if last else 0:5d}")
    yield f"{STATIONS_PER_CASE:2d}" + real_field(elevation, 18, 3)
    distance = rng.uniform(0.0, 1.0)
    for k in range(1, STATIONS_PER_CASE + 1):
        name = f"C{case_number % 10000:04d}-{k:02d}"
        yield name.ljust(10) + real_field(distance, 10, 3)
        distance += rng.uniform(0.1, 0.5)


def main(argv):
    if len(argv) not in (2, 3) or not argv[1].isdigit() or int(argv[1]) < 1:
        sys.stderr.write(__doc__)
        return 2
    cases = int(argv[1])
    output = argv[2] if len(argv) == 3 else "AKI.DAT"
    rng = Lcg(20240611)
    with open(output, "w", encoding="ascii", newline="\n") as deck:
        deck.write("BENCHMARK RIVER\n")
        for case_number in range(1, cases + 1):
            for record in case_records(rng, case_number, case_number == cases):
                deck.write(record + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
