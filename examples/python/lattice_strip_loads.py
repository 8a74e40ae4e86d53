"""Write strip-load decks of a vortex-lattice program, as a user exporting them would.

    python examples/python/lattice_strip_loads.py [FOLDER]

Needs AeroSandbox (the package's "peer" extra: pip install ".[peer]"). Its
VortexLatticeMethod solves a flat rectangular wing of aspect ratio 6 (span
9 m, chord 1.5 m) at 5 deg; each spanwise strip's load is twice the sum of
its panels' vortex strengths (ccl = 2 Gamma / V), written at the strip's
middle. The lattice's strips are spaced as its spacing function makes them:
AeroSandbox's cosine spacing crowds them at the root and at the tip. The
script prints the lattice's own CL and CD (its near-field drag) for each.
"""

from __future__ import annotations

import sys
from pathlib import Path

import aerosandbox as asb
import aerosandbox.numpy as anp
import numpy as np

SPAN, CHORD, ALPHA, CHORDWISE = 9.0, 1.5, 5.0, 8


def strip_loads(strips: int, spacing) -> tuple[np.ndarray, np.ndarray, dict]:
    airfoil = asb.Airfoil("naca0012")
    wing = asb.Wing(symmetric=True, xsecs=[
        asb.WingXSec(xyz_le=[0, 0, 0], chord=CHORD, airfoil=airfoil),
        asb.WingXSec(xyz_le=[0, SPAN / 2, 0], chord=CHORD, airfoil=airfoil),
    ])
    plane = asb.Airplane(wings=[wing], s_ref=SPAN * CHORD, b_ref=SPAN, c_ref=CHORD)
    lattice = asb.VortexLatticeMethod(
        airplane=plane, op_point=asb.OperatingPoint(velocity=1.0, alpha=ALPHA),
        spanwise_resolution=strips, chordwise_resolution=CHORDWISE,
        spanwise_spacing_function=spacing, chordwise_spacing_function=anp.cosspace)
    results = lattice.run()
    circulation = np.asarray(lattice.vortex_strengths).reshape(-1, CHORDWISE).sum(axis=1)
    y = np.asarray(lattice.vortex_centers)[:, 1].reshape(-1, CHORDWISE)[:, 0]
    right = y > 0
    order = np.argsort(y[right])
    return y[right][order], 2 * circulation[right][order], results


def write(folder: Path) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    for name, spacing, what in (("rect_strips_cos40", anp.cosspace, "cosine"),
                                ("rect_strips_even40", anp.linspace, "even")):
        y, ccl, results = strip_loads(40, spacing)
        lines = [f"TITLE Rectangular AR 6 at 5 deg: a lattice's strip loads, 40 {what} strips",
                 f"SREF {SPAN * CHORD}", f"SPAN {SPAN}", "LOADING"]
        lines += [f"{station:11.6f} {load:11.7f}" for station, load in zip(y, ccl)]
        (folder / f"{name}.ccl").write_text("\n".join(lines) + "\n")
        print(f"{name}: the lattice's CL {float(results['CL']):.5f}, CD {float(results['CD']):.6f}")


if __name__ == "__main__":
    write(Path(sys.argv[1]) if len(sys.argv) > 1 else Path("examples/spacing"))
