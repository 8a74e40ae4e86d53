"""The warning of fits that went wrong in single precision: a result whose
floating-point flags name an invalid operation or an overflow, or whose
condition estimate is not a number. One warning a call, however many
results it made, so that a batch of ten thousand such loadings says it once."""

from __future__ import annotations

import inspect
import warnings
from collections.abc import Sequence

import numpy as np
import numpy.typing as npt

from . import _vortlin
from ._vortlin import Fit


class FitWarning(UserWarning):
    """Fits whose CL and CD may be wrong in single precision.

    Their floating-point flags name an invalid operation or an overflow, or
    their condition estimate is not a number (a very large but finite
    estimate, such as the 1.0E32 of an exactly singular system, is not
    enough).

    fit(), Stations.fit(), Stations.fits() and sweep() of fits warn once a
    call, saying how many of the call's results went wrong and what they
    raised; vortlin.check() (or the vortlin-check program) shows such a
    loading's own CL and CD, from a double-precision fit, beside the
    report's. The results are returned as before. A UserWarning, filtered by
    its class: warnings.simplefilter("ignore", vortlin.FitWarning) hides it,
    "error" in its place (or pytest's -W error::vortlin.FitWarning) makes it
    an exception.
    """


FitWarning.__module__ = "vortlin"
# A warning takes any arguments, its message first.
FitWarning.__signature__ = inspect.Signature(
    [inspect.Parameter("args", inspect.Parameter.VAR_POSITIONAL)])

_BITS: dict[str, int] = dict(_vortlin.flag_bits)
# The flags of a fit whose arithmetic went wrong, in the order of the note.
_WRONG = [name for name in _BITS if name in ("invalid", "overflow")]
_WRONG_BITS = sum(_BITS[name] for name in _WRONG)


def _message(total: int, affected: int, raised: list[str], flagged: int, unknown: int) -> str:
    if total == 1:
        subject, flags_said, unknown_said, which = ("The fit", "it raised",
                                                   "its condition estimate is not a number", "the")
    else:
        subject, flags_said, which = f"{affected} of {total} fits", f"{flagged} raised", "a"
        unknown_said = (f"{unknown} {'has' if unknown == 1 else 'have'} a condition estimate "
                        "that is not a number")
    reasons = []
    if flagged:
        reasons.append(f"{flags_said} the floating-point flag{'s' if len(raised) > 1 else ''} "
                       + " and ".join(raised))
    if unknown:
        reasons.append(unknown_said)
    return (f"{subject} may be wrong in single precision: " + ", and ".join(reasons)
            + f". vortlin.check(deck), or the vortlin-check program, shows {which} loading's own "
            "CL and CD from a double-precision fit beside the report's.")


def warn_of_wrong_fits(flags: npt.ArrayLike, unknown_condition: npt.ArrayLike, *,
                       stacklevel: int = 3) -> None:
    """One FitWarning when any result went wrong. flags: the bits of each
    result's flags (FLAG_BITS); unknown_condition: whether each result's
    condition estimate is not a number, or one answer for all. stacklevel
    counts from here: 3 names the line that called the public function."""
    flags = np.atleast_1d(np.asarray(flags, dtype=np.uint32))
    unknown = np.broadcast_to(np.asarray(unknown_condition, dtype=bool), flags.shape)
    wrong = flags & np.uint32(_WRONG_BITS)
    affected = int(np.count_nonzero((wrong != 0) | unknown))
    if affected == 0:
        return
    raised = [name for name in _WRONG if np.any(wrong & np.uint32(_BITS[name]))]
    message = _message(len(flags), affected, raised, int(np.count_nonzero(wrong)),
                       int(np.count_nonzero(unknown)))
    warnings.warn(message, FitWarning, stacklevel=stacklevel)


def warn_of_wrong_fit_objects(fits: Sequence[Fit], *, stacklevel: int = 3) -> None:
    """warn_of_wrong_fits for vortlin.Fit objects: their flags' names, and
    both condition estimates."""
    flags = [sum(_BITS[name] for name in fit.flags) for fit in fits]
    unknown = [bool(np.isnan(fit.condition) or np.isnan(fit.simple_condition)) for fit in fits]
    warn_of_wrong_fits(np.array(flags, dtype=np.uint32), np.array(unknown, dtype=bool),
                       stacklevel=stacklevel + 1)
