"""Write the decks of the guide's worked example on station spacing.

    python examples/python/spacing_decks.py [FOLDER]

The wing: span 12 m, chords 2.0 m at the root and 0.8 m at the tips
(taper 0.4, area 16.8 m^2, AR 8.571), 3 deg of linear washout, at 5 deg,
section lift slope 2 pi. Its loading is Prandtl's lifting-line solution with
200 odd harmonics, so its own CL and CD are known from the coefficients:
CL = pi AR A1, CD = pi AR sum n An^2. The decks sample that one loading as a
user would: cosine or even spacing over the right half span, with or
without a station at the tip, with vortlin's default TERMS or another.
"""

from __future__ import annotations

import sys
from pathlib import Path

import numpy as np

SPAN, ROOT, TIP = 12.0, 2.0, 0.8
SREF = (ROOT + TIP) / 2 * SPAN
AR = SPAN**2 / SREF
ALPHA, WASHOUT = np.radians(5.0), np.radians(3.0)
HARMONICS = 2 * np.arange(1, 201) - 1


def lifting_line() -> np.ndarray:
    """The coefficients An of ccl = 4 span sum An sin(n theta): the monoplane
    equation collocated at 200 angles of the half span."""
    theta = np.arange(1, HARMONICS.size + 1) * np.pi / (2 * HARMONICS.size)
    eta = np.cos(theta)
    chord = ROOT + (TIP - ROOT) * eta
    sines = np.sin(np.outer(theta, HARMONICS))
    system = sines * (4 * SPAN / (2 * np.pi * chord))[:, None] + sines * HARMONICS / np.sin(theta)[:, None]
    return np.linalg.solve(system, ALPHA - WASHOUT * eta)


def loads(coefficients: np.ndarray, y: np.ndarray) -> np.ndarray:
    theta = np.arccos(np.clip(2 * y / SPAN, -1.0, 1.0))
    return 4 * SPAN * np.sin(np.outer(theta, HARMONICS)) @ coefficients


def cosine(points: int) -> np.ndarray:
    """Stations at the middles of equal steps in the spanwise angle."""
    return SPAN / 2 * np.cos((np.arange(points) + 0.5) * np.pi / (2 * points))[::-1]


def even(points: int, tip: bool = False) -> np.ndarray:
    """Equal steps in y; with tip, the last station at the tip itself."""
    step = SPAN / 2 / points
    return np.arange(1, points + 1) * step if tip else (np.arange(points) + 0.5) * step


DECKS = {
    "taper_cos40": ("40 cosine stations", cosine(40), None),
    "taper_even40": ("40 even stations", even(40), None),
    "taper_eventip40": ("40 even stations, the last at the tip", even(40, tip=True), None),
    "taper_cos16": ("16 cosine stations", cosine(16), None),
    "taper_cos40_terms10": ("40 cosine stations, TERMS 10", cosine(40), 10),
    "taper_cos40_terms40": ("40 cosine stations, TERMS 40", cosine(40), 40),
}


def write(folder: Path) -> None:
    coefficients = lifting_line()
    cl = np.pi * AR * coefficients[0]
    cd = np.pi * AR * np.sum(HARMONICS * coefficients**2)
    folder.mkdir(parents=True, exist_ok=True)
    for name, (what, y, terms) in DECKS.items():
        lines = [f"TITLE Taper 0.4, 3 deg washout, AR {AR:.3f}: {what}",
                 f"SREF {SREF:.4f}", f"SPAN {SPAN}"]
        if terms is not None:
            lines.append(f"TERMS {terms}")
        lines.append("LOADING")
        lines += [f"{station:11.6f} {load:11.7f}" for station, load in zip(y, loads(coefficients, y))]
        (folder / f"{name}.ccl").write_text("\n".join(lines) + "\n")
    print(f"the loading's own CL {cl:.6f}, CD {cd:.7f}, e {cl * cl / (np.pi * AR * cd):.5f}")


if __name__ == "__main__":
    write(Path(sys.argv[1]) if len(sys.argv) > 1 else Path("examples/spacing"))
