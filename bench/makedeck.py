#!/usr/bin/env python3
"""Write a vortlin deck of an elliptic loading at cosine-spaced stations.

    bench/makedeck.py [stations] [file]

The stations y = span/2 cos(theta) are spaced evenly in theta over the half
span (0 < theta < pi/2), the load is ccl = c0 sqrt(1 - (2y/span)^2), and the
number of terms is left to the default, twice the number of stations. With
1000 stations (the table's limit) the fit solves a system of order 3000.
"""
import math
import sys


def main():
    stations = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    path = sys.argv[2] if len(sys.argv) > 2 else "deck.ccl"
    span, sref, c0 = 10.0, 20.0, 2.0
    with open(path, "w") as deck:
        deck.write(f"TITLE Elliptic loading, {stations} cosine-spaced stations\n")
        deck.write(f"SREF {sref}\nSPAN {span}\nLOADING\n")
        for i in range(stations):
            theta = (i + 0.5) * (math.pi / 2) / stations
            y = 0.5 * span * math.cos(theta)
            ccl = c0 * math.sqrt(max(0.0, 1.0 - (2.0 * y / span) ** 2))
            deck.write(f"{y:.7f} {ccl:.7f}\n")


if __name__ == "__main__":
    main()
