#!/usr/bin/env python3
"""A parameter sweep of the sample reach: how the bed elevations move as d1 varies.

Builds one deck of the sample's case for each d1 from 20 to 100 (the other values as in
examples/sample/AKI.DAT), runs it with aki.run in this process and plots the bed
elevation of every station against its distance, one line per d1, into sweep.png
beside this script.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/sweep.py
"""

from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402

import aki  # noqa: E402

HERE = Path(__file__).resolve().parent
sample = aki.Deck.read(HERE.parent / "sample" / "AKI.DAT")
(case,) = sample.cases
# Eleven stations along the sample's 5 km instead of its three, for a smoother line.
stations = [(f"ST-{k + 1}", distance) for k, distance in enumerate(numpy.linspace(0.0, 5.0, 11))]

figure, axes = plt.subplots(figsize=(8, 5), dpi=100)
colours = plt.cm.viridis(numpy.linspace(0.0, 1.0, 9))
for d1, colour in zip(numpy.linspace(20.0, 100.0, 9), colours):
    deck = aki.Deck(sample.stream_name, [aki.Case(io_reciprocal=case.io_reciprocal, ho=case.ho,
                                                  distance_offset=case.distance_offset, x1=case.x1, x2=case.x2,
                                                  d1=float(d1), d2=case.d2,
                                                  first_bed_elevation=case.first_bed_elevation, stations=stations)])
    (computed,) = aki.run(deck, check=True).cases
    axes.plot(computed.stations.printed_distance, computed.stations.bed_elevation, marker="o", markersize=3,
              color=colour, label=f"d1 = {d1:g} (B = {computed.b:.2f})")

axes.set_title(f"{sample.stream_name}: bed elevation as d1 varies (d2 = {case.d2:g}, x1 = {case.x1:g} km, "
               f"x2 = {case.x2:g} km)")
axes.set_xlabel("distance DIS (km)")
axes.set_ylabel("bed elevation BEL (m)")
axes.grid(True, alpha=0.3)
axes.legend(fontsize=8)
figure.tight_layout()
figure.savefig(HERE / "sweep.png")
print(f"wrote {HERE / 'sweep.png'}")
