"""Many loadings at the same stations: one factorisation of the fit's system,
then every loading's fit bit for bit as fit() makes it for a deck with those
stations and loads, and every loading's check as check() makes it."""

from __future__ import annotations

import dataclasses
from typing import Any, ClassVar

import numpy as np
import numpy.typing as npt

from . import _vortlin
from ._vortlin import Fit, default_kernel
from .decks import DeckLike, as_deck
from .fitwarning import warn_of_wrong_fit_objects, warn_of_wrong_fits

FLAG_BITS: dict[str, int] = dict(_vortlin.flag_bits)
"""The bit of each floating-point flag in Fits.flags, in the order of the
program's note (the names of Fit.flags)."""


@dataclasses.dataclass(frozen=True, eq=False)
class Fits:
    """The fits of a batch of loadings at the same stations.

    For a 2-D array of K loadings: coefficients is K x terms (float32); cl,
    cd and simple_cd (the report's "CL=", "CD=" and "CD from the simple
    function=") are float32 arrays of K, flags a uint32 array of K, each
    element the bits (FLAG_BITS) of the floating-point flags that loading's
    fit raised. For one loading (a 1-D array) the coefficients are one row
    and the rest are scalars. Row k is bit for bit what vortlin.fit() gives
    for the deck of the stations and loading k. condition and
    simple_condition are the estimates every loading shares (float32).
    """

    coefficients: npt.NDArray[np.float32]
    cl: Any
    cd: Any
    simple_cd: Any
    flags: Any
    condition: np.float32
    simple_condition: np.float32
    span: np.float32
    symmetric: bool

    flag_bits: ClassVar[dict[str, int]] = FLAG_BITS

    @property
    def harmonics(self) -> npt.NDArray[np.int64]:
        """The harmonic number of each coefficient: 1, 3, 5, ... for a symmetric
        loading, 1, 2, 3, ... otherwise."""
        j = np.arange(1, self.coefficients.shape[-1] + 1, dtype=np.int64)
        return 2 * j - 1 if self.symmetric else j

    def flag_names(self, index: int | None = None) -> tuple[str, ...]:
        """The names of the flags one loading's fit raised, as Fit.flags gives
        them: of loading index in a batch, or of the one loading (index None)."""
        flags = int(self.flags if index is None else self.flags[index])
        return tuple(name for name, bit in FLAG_BITS.items() if flags & bit)

    def __len__(self) -> int:
        if np.ndim(self.cl) == 0:
            raise TypeError("the fits of one loading have no length")
        return len(self.cl)

    def __repr__(self) -> str:
        shape = np.shape(self.cl)
        what = "one loading" if shape == () else f"{shape[0]} loadings"
        return f"Fits({what}, terms={self.coefficients.shape[-1]}, condition={str(self.condition)})"


@dataclasses.dataclass(frozen=True)
class CheckRow:
    """One loading's check in a batch (Checks.row(k)): the values of row k of each
    of the Checks' arrays, as scalars, and its verdict and reasons' kinds."""

    cl: np.float32
    cd: np.float32
    loading_cl: float
    loading_cd: float
    loading_e: float
    loading_cl_interval: tuple[float, float]
    loading_cd_interval: tuple[float, float]
    tip_loaded: bool
    exact_cl: float
    exact_cd: float
    certified: bool
    largest_residual: float
    agree: bool
    verdict: str
    reasons: tuple[str, ...]


@dataclasses.dataclass(frozen=True, eq=False)
class Checks:
    """The checks of a batch of K loadings at the same stations (Stations.check).

    Row k is what vortlin.check() gives for the deck of the stations and
    loading k, its verdict made by the checker's own code:

    - cl, cd: the report's CL and CD (float32, K), as Stations.fit gives them;
    - loading_cl, loading_cd, loading_e: the loading's own values (float64, K),
      as Check.loading gives them; loading_cl_interval and loading_cd_interval
      their ranges (float64, K x 2: low, high); tip_loaded (bool, K);
    - exact_cl, exact_cd: the double-precision fit's, the exact solution of the
      report's problem (float64, K), NaN where it is not certified, as
      Check.double gives them; certified (bool, K);
    - largest_residual: the report's series' largest miss at the loads
      (float64, K), Check.single.largest_residual;
    - agree (bool, K) and verdicts (K str): Check.agree and Check.verdict;
      reasons: the kinds of each verdict's reasons (a tuple of str a row: the
      "kind" of each of Check.reasons, in order; empty where it agrees);
    - tolerance: the relative tolerance the verdicts were made with.

    The advice is not searched here: check() of a row's deck gives it.
    len() is K; checks[k] and checks.row(k) give row k as a CheckRow.
    """

    cl: npt.NDArray[np.float32]
    cd: npt.NDArray[np.float32]
    loading_cl: npt.NDArray[np.float64]
    loading_cd: npt.NDArray[np.float64]
    loading_e: npt.NDArray[np.float64]
    loading_cl_interval: npt.NDArray[np.float64]
    loading_cd_interval: npt.NDArray[np.float64]
    tip_loaded: npt.NDArray[np.bool_]
    exact_cl: npt.NDArray[np.float64]
    exact_cd: npt.NDArray[np.float64]
    certified: npt.NDArray[np.bool_]
    largest_residual: npt.NDArray[np.float64]
    agree: npt.NDArray[np.bool_]
    verdicts: list[str]
    reasons: list[tuple[str, ...]]
    tolerance: float

    def row(self, k: int) -> CheckRow:
        """Loading k's check as scalars (negative k counts from the end)."""
        k = range(len(self))[k]  # IndexError beyond the batch
        return CheckRow(self.cl[k], self.cd[k], float(self.loading_cl[k]),
                        float(self.loading_cd[k]), float(self.loading_e[k]),
                        tuple(float(v) for v in self.loading_cl_interval[k]),
                        tuple(float(v) for v in self.loading_cd_interval[k]),
                        bool(self.tip_loaded[k]), float(self.exact_cl[k]),
                        float(self.exact_cd[k]), bool(self.certified[k]),
                        float(self.largest_residual[k]), bool(self.agree[k]), self.verdicts[k],
                        self.reasons[k])

    def __getitem__(self, k: int) -> CheckRow:
        return self.row(k)

    def __len__(self) -> int:
        return len(self.cl)

    def __repr__(self) -> str:
        return f"Checks({len(self)} loadings, {int(np.count_nonzero(self.agree))} agree)"


def _remade(y: npt.NDArray[np.float32], span: float, sref: float, symmetric: bool, terms: int,
            kernel: str) -> Stations:
    return Stations(y, span=span, sref=sref, symmetric=symmetric, terms=terms, kernel=kernel)


class Stations:
    """The stations of a deck with its span, reference area, symmetry and terms,
    without its loads: one factorisation of the fit's system, then the fits of
    any number of loadings at these stations.

    y: the stations (stored as float32, as a deck stores them); span, sref,
    symmetric and terms as Deck() takes them (terms None: twice the number of
    stations), but a zero span or area is taken as a deck file may give it;
    kernel the arithmetic, as fit() takes it. ValueError for more than 1000
    stations, stations, span or area that are not finite, or terms below 1 or
    too many to fit. No stations are taken, as a deck file without a loading
    table is fitted: every loading is then empty.

    The system is factorised at the first fit (or condition), with the
    interpreter's lock released, through the process's cache of systems
    (vortlin.cache_counts()), and then held by the object. A Stations pickles
    as its inputs and factorises once in each process it is used in; any
    number of threads may fit with it at once.
    """

    __slots__ = ("_core", "_kernel", "_checks")

    def __init__(self, y: npt.ArrayLike, *, span: float = 1.0, sref: float = 1.0,
                 symmetric: bool = True, terms: int | None = None,
                 kernel: str = default_kernel) -> None:
        self._core = _vortlin.FactorisedStations(y, span=span, sref=sref, symmetric=symmetric,
                                                 terms=terms, kernel=kernel)
        self._kernel = kernel
        self._checks = _vortlin.StationsCheck(self._core.y, span=self._core.span,
                                              sref=self._core.sref,
                                              symmetric=self._core.symmetric,
                                              terms=self._core.terms)

    @classmethod
    def of(cls, deck: DeckLike, *, kernel: str = default_kernel) -> Stations:
        """The stations, span, area, symmetry and terms of a deck (a Deck, a deck
        file's path or a mapping of Deck() arguments)."""
        deck = as_deck(deck)
        return cls(deck.y, span=deck.span, sref=deck.sref, symmetric=deck.symmetric,
                   terms=deck.terms, kernel=kernel)

    @property
    def y(self) -> npt.NDArray[np.float32]:
        """The stations, float32, read-only."""
        return self._core.y

    @property
    def points(self) -> int:
        """The number of stations: the width of every loading."""
        return len(self._core.y)

    @property
    def span(self) -> np.float32:
        """The full span."""
        return self._core.span

    @property
    def sref(self) -> np.float32:
        """The reference area."""
        return self._core.sref

    @property
    def symmetric(self) -> bool:
        """True for odd harmonics only (a loading given on one half span)."""
        return self._core.symmetric

    @property
    def terms(self) -> int:
        """The number of Fourier terms."""
        return self._core.terms

    @property
    def kernel(self) -> str:
        """The arithmetic of the elimination (one of vortlin.kernels)."""
        return self._kernel

    @property
    def condition(self) -> np.float32:
        """The condition estimate of the fit, shared by every loading (the system
        is factorised now if it is not yet)."""
        return self._core.condition()

    def _rows(self, loads: npt.ArrayLike) -> tuple[np.ndarray, bool]:
        # float32 as a deck's loads are made from any numbers.
        a = np.ascontiguousarray(loads, dtype=np.float32)
        if a.ndim not in (1, 2):
            raise ValueError("loads must be one loading (1-D) or a 2-D array of loadings, one a row, "
                             f"not an array of shape {a.shape}")
        if a.shape[-1] != self.points:
            raise ValueError(f"each loading must have one load per station: {self.points} stations "
                             f"but loadings of {a.shape[-1]}")
        return a.reshape(a.shape[0] if a.ndim == 2 else 1, self.points), a.ndim == 1

    def fit(self, loads: npt.ArrayLike, *, threads: int = _vortlin.default_count) -> Fits:
        """The fits of one loading (a 1-D array of one load per station) or of K
        loadings (a K x points array, one loading a row), in any float dtype
        converted to float32 as Deck() converts its loads. Loads that are not
        finite are fitted too; they show in that loading's results and flags
        only. threads: the most threads the fits may use (0: the default count),
        with the interpreter's lock released. An empty batch gives empty arrays.
        One FitWarning for the call when any loading's flags name an invalid
        operation or an overflow, or the condition estimate is not a number."""
        fits = self._batch(loads, threads)
        warn_of_wrong_fits(fits.flags, np.isnan(fits.condition))
        return fits

    def _batch(self, loads: npt.ArrayLike, threads: int) -> Fits:
        """fit() without the warning: for the sweeps and the Dask blocks, which
        warn in the caller or not at all."""
        rows, one = self._rows(loads)
        coefficients, cl, cd, simple_cd, flags = self._core.fit_arrays(rows, threads)
        condition = self._core.condition()
        if one:
            return Fits(coefficients[0], cl[0], cd[0], simple_cd[0], flags[0], condition,
                        condition, self.span, self.symmetric)
        return Fits(coefficients, cl, cd, simple_cd, flags, condition, condition, self.span,
                    self.symmetric)

    def fits(self, loads: npt.ArrayLike, *,
             threads: int = _vortlin.default_count) -> list[Fit]:
        """A vortlin.Fit for each loading (as fit() takes them), each the same as
        vortlin.fit() of the deck of these stations and that loading, with one
        FitWarning for the call as fit() would give for any of them."""
        fits = self._fit_objects(loads, threads)
        warn_of_wrong_fit_objects(fits)
        return fits

    def _fit_objects(self, loads: npt.ArrayLike, threads: int) -> list[Fit]:
        """fits() without the warning, for the sweeps."""
        rows, _ = self._rows(loads)
        return self._core.fits(rows, threads)

    def check(self, loads: npt.ArrayLike, *, tolerance: float = 1e-4,
              threads: int = _vortlin.default_count) -> Checks:
        """The checks of K loadings (a K x points array, one loading a row, in any
        float dtype converted to float32 as Deck() converts its loads): row k of
        the Checks is what vortlin.check() gives for the deck of these stations
        and loading k, the loading's own values and the double fit bit for bit,
        the verdict the checker's own. The report's fits are the batch's of
        fit(); what depends on the stations alone (the estimator of the
        loading's own values) is made at the first check and kept. The advice
        is not searched (check() of a row's deck gives it).

        tolerance: the relative tolerance of the verdict, as check() takes it;
        threads: the most threads the fits and checks may use (0: the default
        count), with the interpreter's lock released. ValueError for a tolerance
        below zero or not finite, an array that is not 2-D, loadings whose width
        is not the number of stations, or a load that is not finite (a deck's
        loads are finite). An empty batch gives empty arrays."""
        rows, one = self._rows(loads)
        if one:
            raise ValueError("loads must be a 2-D array of loadings, one a row (loads[None, :] "
                             f"for one loading), not an array of shape ({rows.shape[1]},)")
        v = self._checks.check(self._core, rows, tolerance=tolerance, threads=threads)
        return Checks(v["cl"], v["cd"], v["loading_cl"], v["loading_cd"], v["loading_e"],
                      np.column_stack((v["loading_cl_low"], v["loading_cl_high"])),
                      np.column_stack((v["loading_cd_low"], v["loading_cd_high"])),
                      v["tip_loaded"].view(np.bool_), v["exact_cl"], v["exact_cd"],
                      v["certified"].view(np.bool_), v["largest_residual"],
                      v["agree"].view(np.bool_), v["verdicts"], v["reasons"], float(tolerance))

    def fit_dask(self, loads: Any, *, threads: int = _vortlin.threads_per_task) -> Any:
        """The fits of a dask.array of loadings (K x points, chunked by rows) as
        dask arrays, through map_blocks: a DaskFits of coefficients, cl, cd,
        simple_cd and flags, each computed with the serial batch's bits. Needs
        the dask extra. threads: the threads of each block's fit (1: the
        dask workers, one a core, supply the parallelism; 0: the default count)."""
        from .daskfits import fit_dask
        return fit_dask(self, loads, threads=threads)

    def __reduce__(self) -> tuple[Any, tuple[Any, ...]]:
        return _remade, (np.array(self.y), self.span, self.sref, self.symmetric, self.terms,
                         self._kernel)

    def __dask_tokenize__(self) -> tuple[Any, ...]:
        return ("vortlin.Stations", np.asarray(self.y).tobytes(), self.span.tobytes(),
                self.sref.tobytes(), self.symmetric, self.terms, self._kernel)

    def __repr__(self) -> str:
        return (f"Stations(points={self.points}, terms={self.terms}, span={self.span}, "
                f"sref={self.sref}, symmetric={self.symmetric})")
