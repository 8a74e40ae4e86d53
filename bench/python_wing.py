#!/usr/bin/env python3
"""Times of vortlin.Wing from Python: making a wing (its equation solved at
the points it needs), a sweep of 1000 angles in one solve() call against a
loop of 1000 single calls, the loading of the sweep at 100 stations, and a
deck of one angle.

    python bench/python_wing.py [repeats]

Each figure is the median of the repeats (wall time), the variants of a
wing run in turn, repeat by repeat.
"""
from __future__ import annotations

import sys

import numpy as np

import vortlin
from python_batch import processor, side_by_side

WINGS = {
    "tapered, washed out": dict(span=12.0, y=[0.0, 6.0], chord=[2.0, 0.8], twist=[0.0, -3.0]),
    "inboard flap": dict(span=12.0, y=[0.0, 2.4, 2.4, 6.0], chord=[2.0, 1.76, 1.76, 0.8],
                         zero_lift_angle=[-4.0, -4.0, 0.0, 0.0]),
}


def main() -> None:
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    print(f"vortlin.Wing, medians of {repeats}, on {processor()}")
    angles = np.linspace(-4.0, 12.0, 1000)
    stations = np.linspace(0.0, 6.0, 100)
    for name, tables in WINGS.items():
        wing = vortlin.Wing(**tables)
        sweep = wing.solve(angles)
        t = side_by_side(repeats, {
            "Wing()": lambda: vortlin.Wing(**tables),
            "solve(1 angle)": lambda: wing.solve(5.0),
            "solve(1000 angles)": lambda: wing.solve(angles),
            "1000 x solve(1 angle)": lambda: [wing.solve(a) for a in angles],
            "loading, 1000 x 100": lambda: sweep.loading(stations),
            "deck()": lambda: wing.solve(5.0).deck(),
        })
        print(f"{name}: {wing.points} points, {sweep.coefficients.shape[-1]} terms")
        for variant, seconds in t.items():
            print(f"  {variant:24s} {seconds * 1e3:10.3f} ms")
        print(f"  1000 angles in one call / one angle: "
              f"{t['solve(1000 angles)'] / t['solve(1 angle)']:.1f}")


if __name__ == "__main__":
    main()
