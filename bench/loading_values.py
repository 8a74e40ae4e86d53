#!/usr/bin/env python3
"""The loading's own values (vortlin.loading_values) measured: how close the
value and its interval come to loadings of known CL and CDi as stations are
added, and the time of a batch of loadings at the same stations against a
loop of the full check.

    python bench/loading_values.py [convergence] [batch] [peer]

convergence: tables of the errors of the series (S) and the Trefftz sum (T)
on every station, the interval's half width and the error over the half
width (at most 1 where the interval holds the truth), for the elliptic
loading, sqrt(1 - eta^2) (1 + 0.8 eta^2), the root-kinked sin(theta)
(1 - 0.4 |cos theta|) and it rolled by (1 + 0.3 cos theta), a tapered
wing's loading by lifting-line theory and (1 - eta^2)^(1/4), at cosine and
even spacings with and without tip stations. batch: 1000 loadings at 100
stations through LoadingEstimator.values_many against vortlin.check() of
each (median of 5). peer: AeroSandbox's vortex-lattice method (the peer
extra) on three wings. Needs the package installed.
"""
from __future__ import annotations

import math
import statistics
import sys
import time

import numpy as np

import vortlin
from vortlin import _vortlin

SPAN, SREF = 10.0, 20.0
AR = SPAN * SPAN / SREF


def kinked_coefficients(rolled: bool, terms: int = 400000) -> np.ndarray:
    """ccl / (4 span) of the kinked (and rolled) loading, in closed form."""
    n = np.arange(1, terms + 1, dtype=float)
    a = np.zeros(terms)
    odd = n % 2 == 1
    a[odd] = 0.4 * 4 * np.sin(n[odd] * np.pi / 2) / (np.pi * (n[odd] ** 2 - 4))
    a[0] += 1.0
    if rolled:
        even = ~odd
        half = lambda m, k: 0.5 * (np.sin((m - k) * np.pi / 2) / (m - k)
                                   - np.sin((m + k) * np.pi / 2) / (m + k))
        a[even] = -0.12 * (half(1, n[even]) + half(3, n[even])) / np.pi
        a[1] += 0.15
    return a / (4 * SPAN)


def tapered_wing(terms: int = 100) -> np.ndarray:
    """ccl / (4 span) of a tapered wing by lifting-line theory: taper 0.4, 3
    degrees of washout, 5 degrees at the root, lift slope 2 pi; the finite
    series of its 100 odd terms is the loading."""
    taper, root = 0.4, 2 * SREF / (SPAN * 1.4)
    theta = np.arange(1, terms + 1) * math.pi / (2 * terms)
    eta, n = np.cos(theta), 2 * np.arange(terms) + 1
    chord = root * (1 - (1 - taper) * eta)
    system = np.sin(np.outer(theta, n)) * (4 * SPAN / (2 * math.pi * chord)[:, None]
                                           + n[None, :] / np.sin(theta)[:, None])
    a = np.zeros(2 * terms)
    a[n - 1] = np.linalg.solve(system, np.radians(5 - 3 * eta))
    return a


def steep_tips(terms: int = 400000) -> np.ndarray:
    """ccl / (4 span) of (1 - eta^2)^(1/4) = sin(theta)^(1/2), in closed form."""
    a = np.zeros(terms)
    c = 2 * math.gamma(2.5) / (math.sqrt(2) * 1.5 * math.gamma(1.75) * math.gamma(0.75))
    for n in range(1, terms, 2):
        a[n - 1] = c / (4 * SPAN)
        c *= (n - 0.5) / (n + 2.5)
    return a


def series(a: np.ndarray):
    n = np.arange(1, len(a) + 1)
    return lambda t: 4 * SPAN * np.sin(np.outer(np.atleast_1d(t), n[a != 0])) @ a[a != 0]


WING = tapered_wing()

SHAPES = {
    "elliptic": (True, lambda t: np.sin(t), np.array([1.0]) / (4 * SPAN)),
    "root-tip": (True, lambda t: 1.2 * np.sin(t) + 0.2 * np.sin(3 * t),
                 np.array([1.2, 0.0, 0.2]) / (4 * SPAN)),
    "kinked": (True, lambda t: np.sin(t) * (1 - 0.4 * np.abs(np.cos(t))), kinked_coefficients(False)),
    "rolled kinked": (False, lambda t: np.sin(t) * (1 - 0.4 * np.abs(np.cos(t))) * (1 + 0.3 * np.cos(t)),
                      kinked_coefficients(True)),
    "tapered wing": (True, series(WING), WING),
    "steep tips": (True, lambda t: np.sqrt(np.sin(t)), steep_tips()),
}


def truth(a: np.ndarray) -> tuple[float, float]:
    n = np.arange(1, len(a) + 1)
    return math.pi * AR * a[0], math.pi * AR * float(np.sum(n * a * a))


def stations(spacing: str, count: int, half: bool) -> np.ndarray:
    reach = math.pi / 2 if half else math.pi
    i = np.arange(count)
    if spacing == "cosine":
        return np.cos((i + 0.5) * reach / count)
    if spacing == "cosine, tips":
        return np.cos(i * reach / (count - 1))
    if spacing == "even":
        return (i + 0.5) / count if half else -1 + (i + 0.5) * 2 / count
    return 1 - i / (count - 1) if half else 1 - 2 * i / (count - 1)


def convergence() -> None:
    for name, (symmetric, ccl, a) in SHAPES.items():
        cl, cd = truth(a)
        print(f"\n{name}: CL {cl:.6f}, CDi {cd:.7f} ({'half span' if symmetric else 'whole span'})")
        print("| spacing | stations | S error | T error | half width | error / half width | terms "
              "| tip loaded |")
        print("|---|---|---|---|---|---|---|---|")
        for spacing in ("cosine", "cosine, tips", "even", "even, tips"):
            for count in (8, 16, 40, 100):
                stations_ = count if symmetric else 2 * count
                eta = stations(spacing, stations_, symmetric)
                loads = np.where(np.abs(eta) >= 1, 0.0, ccl(np.arccos(np.clip(eta, -1, 1))))
                v = vortlin.loading_values(dict(y=eta * SPAN / 2, ccl=loads, span=SPAN, sref=SREF,
                                                symmetric=symmetric))
                width = (v.cd_interval[1] - v.cd_interval[0]) / 2
                print(f"| {spacing} | {stations_} | {100 * (v.cd / cd - 1):+.4f} % | "
                      f"{100 * (v.trefftz[1] / cd - 1):+.4f} % | {100 * width / cd:.4f} % | "
                      f"{abs(v.cd - cd) / width if width > 0 else 0.0:.2f} | {v.series_terms} | "
                      f"{'yes' if v.tip_loaded else ''} |")


def batch() -> None:
    count, loadings = 100, 1000
    eta = np.cos((np.arange(count) + 0.5) * math.pi / (2 * count))
    y = (eta * SPAN / 2).astype(np.float32).astype(np.float64)
    rng = np.random.default_rng(1)
    shape = np.sin(np.arccos(eta))
    loads = shape * (1 + 0.02 * rng.standard_normal((loadings, count)))
    estimator = _vortlin.LoadingEstimator(y, SPAN, SREF, True)
    batch_times, check_times = [], []
    checked = 50
    for _ in range(5):
        start = time.perf_counter()
        estimator.values_many(loads)
        batch_times.append(time.perf_counter() - start)
        start = time.perf_counter()
        for row in loads[:checked]:
            vortlin.check(dict(y=y, ccl=row, span=SPAN, sref=SREF))
        check_times.append((time.perf_counter() - start) * loadings / checked)
    b, c = statistics.median(batch_times), statistics.median(check_times)
    print(f"{loadings} loadings at {count} stations: values_many {1000 * b:.1f} ms, "
          f"a loop of check() {1000 * c:.0f} ms (from {checked} of them): {c / b:.0f} times")


def peer() -> None:
    sys.path.insert(0, "tests/python")
    from test_loading import WINGS, vortex_lattice

    for wing, shape in WINGS.items():
        for strips in (15, 30, 60):
            deck, cl, cd = vortex_lattice(*shape, strips=strips)
            v = vortlin.loading_values(deck)
            print(f"| {wing} | {strips} | {cl:.5f} | {v.cl:.5f} | {cd:.6f} | {v.cd:.6f} | "
                  f"[{v.cd_interval[0]:.6f}, {v.cd_interval[1]:.6f}] | {100 * (v.cd / cd - 1):+.1f} % |")


if __name__ == "__main__":
    parts = sys.argv[1:] or ["convergence", "batch", "peer"]
    for part in parts:
        {"convergence": convergence, "batch": batch, "peer": peer}[part]()
