"""Read a deck, print CL, CD and e, check the report, and plot the loading.

    python examples/python/plot_loading.py examples/inboard_flap.ccl loading.png

Needs the package's "examples" extra (matplotlib): pip install ".[examples]".
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import vortlin

deck_path = sys.argv[1] if len(sys.argv) > 1 else "examples/inboard_flap.ccl"
picture = sys.argv[2] if len(sys.argv) > 2 else "loading.png"

deck = vortlin.read_deck(deck_path)
fit = vortlin.fit(deck)      # the report's digits, bit for bit
check = vortlin.check(deck)  # the same fit in double precision and the loading's own values

print(deck.title)
print(f"CL = {fit.cl:.5f}   CD = {fit.cd:.5f}   e = {check.single.e:.5f}   (report)")
print(f"CL = {check.double.cl:.5f}   CD = {check.double.cd:.5f}   e = {check.double.e:.5f}   (double precision)")
print(f"CL = {check.loading.cl:.5f}   CD = {check.loading.cd:.5f}   e = {check.loading.e:.5f}   (the loading's own)")
print("verdict:", check.verdict)

# A symmetric loading is given on one half span; an asymmetric one on the whole.
half = deck.span / 2
y = np.linspace(0.0 if deck.symmetric else -half, half, 401)
double_series = vortlin.series_loading(check.double.coefficients, deck.span, y, symmetric=deck.symmetric)
report_series = fit.loading(y)
c1 = check.double.cl / (np.pi * deck.aspect_ratio)
elliptic = 4 * deck.span * c1 * np.sqrt(np.clip(1 - (2 * y / deck.span) ** 2, 0, None))

fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
ax.plot(y, elliptic, color="0.6", linestyle="--", label="elliptic loading, same lift")
ax.plot(y, report_series, color="tab:red", linewidth=1, label="series of the report (single precision)")
ax.plot(y, double_series, color="tab:blue", label="series in double precision")
ax.plot(deck.y, deck.ccl, "o", color="black", markersize=4, label="deck points")
ax.set_xlabel("y")
ax.set_ylabel("ccl")
ax.set_title(deck.title, fontsize=10)
ax.text(0.01, 0.02, check.verdict, transform=ax.transAxes, fontsize=7, wrap=True)
ax.grid(alpha=0.3)
ax.legend(fontsize=8, loc="upper right")
fig.tight_layout()
fig.savefig(picture)
print("saved", picture)
