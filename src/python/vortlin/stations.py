"""Many loadings at the same stations: one factorisation of the fit's system,
then every loading's fit bit for bit as fit() makes it for a deck with those
stations and loads, and every loading's check as check() makes it."""

from __future__ import annotations

import dataclasses
from collections.abc import Iterator
from typing import Any, ClassVar

import numpy as np
import numpy.typing as npt

from . import _vortlin
from ._vortlin import Fit, default_kernel
from .decks import DeckLike, as_deck
from .fitwarning import warn_of_wrong_fit_objects, warn_of_wrong_fits

# The package's FLAG_BITS (documented where vortlin/__init__.py names it).
FLAG_BITS: dict[str, int] = dict(_vortlin.flag_bits)


@dataclasses.dataclass(frozen=True, eq=False)
class Fits:
    """The fits of a batch of loadings at the same stations (`Stations.fit`).

    For a 2-D array of K loadings, the fields are arrays with a row a
    loading, and the batch is a sequence of K `Fit`: ``len(fits)`` is K,
    ``fits[k]`` (or iteration) gives loading k's `Fit`, bit for bit what
    `fit` gives for the deck of the stations and loading k, and
    ``list(fits)`` is what `Stations.fits` gives. For one loading (a 1-D
    array) the coefficients are one row, the rest are scalars, and the
    fits have no length.

    Attributes
    ----------
    coefficients : numpy.ndarray
        K x terms, float32.
    cl : numpy.ndarray
        The report's "CL=", float32, K.
    cd : numpy.ndarray
        The report's "CD=", float32, K.
    simple_cd : numpy.ndarray
        The report's "CD from the simple function=", float32, K.
    flags : numpy.ndarray
        uint32, K: the bits (`FLAG_BITS`) of the floating-point flags each
        loading's fit raised.
    condition : numpy.float32
        The fit's condition estimate, which every loading shares.
    simple_condition : numpy.float32
        The one-call drag function's, the same.
    span : numpy.float32
        The stations' span.
    symmetric : bool
        True for odd harmonics only.
    sref : numpy.float32
        The reference area, which each `Fit`'s e is taken with (NaN where
        the fits were made without it).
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
    sref: np.float32 = np.float32(np.nan)

    flag_bits: ClassVar[dict[str, int]] = FLAG_BITS

    @property
    def harmonics(self) -> npt.NDArray[np.int64]:
        """The harmonic number of each coefficient: 1, 3, 5, ... for a symmetric
        loading, 1, 2, 3, ... otherwise."""
        return _vortlin.harmonic_numbers(self.coefficients.shape[-1], symmetric=self.symmetric)

    def flag_names(self, index: int | None = None) -> tuple[str, ...]:
        """The names of the flags one loading's fit raised, as `Fit.flags` gives them.

        Parameters
        ----------
        index : int, optional
            The loading in a batch; None for the fits of one loading.

        Returns
        -------
        tuple of str
            In the order of the program's note.
        """
        flags = int(self.flags if index is None else self.flags[index])
        return tuple(name for name, bit in FLAG_BITS.items() if flags & bit)

    def __len__(self) -> int:
        if np.ndim(self.cl) == 0:
            raise TypeError("the fits of one loading have no length")
        return len(self.cl)

    def __getitem__(self, k: int) -> Fit:
        k = range(len(self))[k]  # IndexError beyond the batch
        return _vortlin.fit_of_row(self.coefficients[k], self.cl[k], self.cd[k],
                                   self.simple_cd[k], self.flags[k], self.condition,
                                   self.simple_condition, self.span, self.sref, self.symmetric)

    def __iter__(self) -> Iterator[Fit]:
        return (self[k] for k in range(len(self)))

    def __repr__(self) -> str:
        shape = np.shape(self.cl)
        what = "one loading" if shape == () else f"{shape[0]} loadings"
        return f"Fits({what}, terms={self.coefficients.shape[-1]}, condition={str(self.condition)})"


@dataclasses.dataclass(frozen=True)
class CheckRow:
    """One loading's check in a batch (`Checks.row`).

    The values of row k of each of the `Checks`' arrays, under the same
    names, as scalars.

    Attributes
    ----------
    cl : numpy.float32
        The report's CL.
    cd : numpy.float32
        The report's CD.
    loading_cl : float
        The loading's own CL.
    loading_cd : float
        The loading's own CD.
    loading_e : float
        The loading's own e.
    loading_cl_interval : tuple of float
        The range of loading_cl, (low, high).
    loading_cd_interval : tuple of float
        The range of loading_cd, (low, high).
    tip_loaded : bool
        A tip's load does not fall to zero.
    exact_cl : float
        The double-precision fit's CL, NaN where it is not certified.
    exact_cd : float
        The double-precision fit's CD, the same.
    certified : bool
        Whether the double-precision fit is certified.
    largest_residual : float
        The report's series' largest miss at the loads.
    agree : bool
        Whether the report can be trusted.
    verdict : str
        The verdict, as `Check.verdict` gives it.
    reasons : tuple of str
        The kinds of the verdict's reasons, in order.
    """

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
    """The checks of a batch of K loadings at the same stations (`Stations.check`).

    Row k is what `check` gives for the deck of the stations and loading k,
    its verdict made by the checker's own code. The advice is not searched
    here: `check` of a row's deck gives it. ``len()`` is K; ``checks[k]``
    and ``checks.row(k)`` give row k as a `CheckRow`.

    Attributes
    ----------
    cl : numpy.ndarray
        The report's CL (float32, K), as `Stations.fit` gives it.
    cd : numpy.ndarray
        The report's CD (float32, K).
    loading_cl : numpy.ndarray
        The loading's own CL (float64, K), as `Check.loading` gives it.
    loading_cd : numpy.ndarray
        The loading's own CD (float64, K).
    loading_e : numpy.ndarray
        The loading's own e (float64, K).
    loading_cl_interval : numpy.ndarray
        The range of loading_cl (float64, K x 2: low, high).
    loading_cd_interval : numpy.ndarray
        The range of loading_cd (float64, K x 2: low, high).
    tip_loaded : numpy.ndarray
        bool, K: a tip's load does not fall to zero.
    exact_cl : numpy.ndarray
        The double-precision fit's CL, the exact solution of the report's
        problem (float64, K), NaN where it is not certified, as
        `Check.double` gives it.
    exact_cd : numpy.ndarray
        The double-precision fit's CD, the same.
    certified : numpy.ndarray
        bool, K.
    largest_residual : numpy.ndarray
        The report's series' largest miss at the loads (float64, K), as
        ``Check.single.largest_residual``.
    agree : numpy.ndarray
        bool, K: `Check.agree`.
    verdicts : list of str
        K verdicts: `Check.verdict`.
    reasons : list of tuple of str
        The kinds of each verdict's reasons, in order (the "kind" of each of
        ``Check.reasons``; empty where it agrees).
    tolerance : float
        The relative tolerance the verdicts were made with.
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
        """Loading k's check as scalars.

        Parameters
        ----------
        k : int
            The loading; a negative k counts from the end.

        Returns
        -------
        CheckRow
            Row k of each array.

        Raises
        ------
        IndexError
            For a k beyond the batch.
        """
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
    """A deck's stations, span, reference area, symmetry and terms, without its loads.

    One factorisation of the fit's system, then the fits of any number of
    loadings at these stations. The system is factorised at the first fit
    (or condition), with the interpreter's lock released, through the
    process's cache of systems (`cache_counts`), and then held by the
    object. A Stations pickles as its inputs and factorises once in each
    process it is used in; any number of threads may fit with it at once.

    Parameters
    ----------
    y : array_like
        The stations, stored as float32 as a deck stores them. No stations
        are taken, as a deck file without a loading table is fitted: every
        loading is then empty.
    span, sref : float, optional
        As `Deck` takes them, but a zero span or area is taken as a deck
        file may give it.
    symmetric : bool, optional
        As `Deck` takes it.
    terms : int, optional
        As `Deck` takes it; None, twice the number of stations.
    kernel : str, optional
        The arithmetic, as `fit` takes it.

    Raises
    ------
    ValueError
        For more than 1000 stations, stations, span or area that are not
        finite, terms below 1 or too many to fit, or an unknown kernel.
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
        """The stations, span, area, symmetry and terms of a deck.

        Parameters
        ----------
        deck : Deck, str, os.PathLike or Mapping
            The deck, as `fit` takes it.
        kernel : str, optional
            The arithmetic, as `fit` takes it.

        Returns
        -------
        Stations
            The deck's stations.
        """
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
        """The fits of one loading or of a batch, bit for bit `fit` of each loading's deck.

        Parameters
        ----------
        loads : array_like
            One loading (a 1-D array of one load per station) or K loadings (a
            K x points array, one loading a row), in any float dtype,
            converted to float32 as `Deck` converts its loads. Loads that are
            not finite are fitted too; they show in that loading's results
            and flags only.
        threads : int, optional
            The most threads the fits may use (0: the default count), with
            the interpreter's lock released.

        Returns
        -------
        Fits
            The fits; an empty batch gives empty arrays.

        Raises
        ------
        ValueError
            For loadings whose width is not the number of stations, an array
            of more than two dimensions, or threads below zero.

        Warns
        -----
        FitWarning
            Once for the call when any loading's flags name an invalid
            operation or an overflow, or the condition estimate is not a
            number.
        """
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
                        condition, self.span, self.symmetric, self.sref)
        return Fits(coefficients, cl, cd, simple_cd, flags, condition, condition, self.span,
                    self.symmetric, self.sref)

    def fits(self, loads: npt.ArrayLike, *,
             threads: int = _vortlin.default_count) -> list[Fit]:
        """A `Fit` for each loading: ``list(self.fit(loads))`` of a batch.

        One loading (a 1-D array) gives a list of one.

        Parameters
        ----------
        loads : array_like
            As `fit` takes them.
        threads : int, optional
            As `fit` takes it.

        Returns
        -------
        list of Fit
            Each the same as `vortlin.fit` of the deck of these stations and
            that loading.

        Raises
        ------
        ValueError
            As `fit` raises it.

        Warns
        -----
        FitWarning
            Once for the call, as `fit` warns.
        """
        fits = self._fit_objects(loads, threads)
        warn_of_wrong_fit_objects(fits)
        return fits

    def _fit_objects(self, loads: npt.ArrayLike, threads: int) -> list[Fit]:
        """fits() without the warning, for the sweeps."""
        rows, _ = self._rows(loads)
        return self._core.fits(rows, threads)

    def check(self, loads: npt.ArrayLike, *, tolerance: float = _vortlin.default_tolerance,
              threads: int = _vortlin.default_count) -> Checks:
        """The checks of a batch of loadings, each as `check` makes it for its deck.

        Row k of the result is what `vortlin.check` gives for the deck of
        these stations and loading k, the loading's own values and the
        double fit bit for bit, the verdict the checker's own. The report's
        fits are the batch's of `fit`; what depends on the stations alone
        (the estimator of the loading's own values) is made at the first
        check and kept. The advice is not searched (`vortlin.check` of a
        row's deck gives it).

        Parameters
        ----------
        loads : array_like
            K loadings, a K x points array, one loading a row, in any float
            dtype converted to float32 as `Deck` converts its loads.
        tolerance : float, optional
            The relative tolerance of the verdict, as `vortlin.check` takes
            it.
        threads : int, optional
            The most threads the fits and checks may use (0: the default
            count), with the interpreter's lock released.

        Returns
        -------
        Checks
            The checks; an empty batch gives empty arrays.

        Raises
        ------
        ValueError
            For a tolerance below zero or not finite, an array that is not
            2-D, loadings whose width is not the number of stations, a load
            that is not finite (a deck's loads are finite), or threads below
            zero.
        """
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
        """The fits of a dask.array of loadings as dask arrays, through map_blocks.

        Needs the dask extra.

        Parameters
        ----------
        loads : dask.array.Array or array_like
            K x points loadings, chunked by rows (a block holds whole
            loadings; chunks across a row are joined).
        threads : int, optional
            The threads of each block's fit (1, the default: the dask
            workers, one a core, supply the parallelism; 0: the default
            count).

        Returns
        -------
        DaskFits
            Each array computed with the serial batch's bits.

        Raises
        ------
        ValueError
            For an array that is not 2-D, loadings of another width, or
            threads below zero.
        """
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
