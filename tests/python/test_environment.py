"""The package leaves its user's environment as it found it: importing it,
fitting and checking (with LAPACK loaded by a check of many stations)
change neither os.environ nor the process's own environment, which its
children inherit; the LAPACK provider's threads are limited through its own
call instead."""

from __future__ import annotations

import ctypes.util
import glob
import json
import os
import subprocess
import sys

import pytest

# Run in a fresh interpreter: the environment before the import is the
# user's, which no earlier test of this process has seen loaded.
SCRIPT = r"""
import ctypes, json, os, subprocess, sys, warnings

import numpy as np

warnings.simplefilter("ignore")  # the fit of many stations warns of its estimate

libc = ctypes.CDLL(None)


def process_environment():
    # The C environment itself: what getenv reads and a child inherits.
    entries = ctypes.POINTER(ctypes.c_char_p).in_dll(libc, "environ")
    found, k = [], 0
    while entries[k] is not None:
        found.append(entries[k].decode("utf-8", "surrogateescape"))
        k += 1
    return sorted(found)


def child_environment():
    code = "import json, os; print(json.dumps(dict(os.environ)))"
    return json.loads(subprocess.run([sys.executable, "-c", code], capture_output=True,
                                     text=True, check=True).stdout)


def snapshot():
    return {"os.environ": dict(os.environ), "process": process_environment(),
            "child": child_environment()}


def lapack_libraries():
    with open("/proc/self/maps") as maps:
        # The path is the sixth field and may hold blanks.
        return sorted({line.split(maxsplit=5)[5].rstrip("\n") for line in maps
                       if "lapack" in line or "blas" in line})


steps = {"before": snapshot()}
import vortlin
steps["imported"] = snapshot()
# 200 cosine-spaced stations of an elliptic loading: past the size from which
# the double fit takes the normal equations by LAPACK.
theta = (np.arange(200) + 0.5) * np.pi / 400
y = 5.0 * np.cos(theta)
deck = vortlin.Deck(y, np.sqrt(1.0 - (y / 5.0) ** 2), span=10.0, sref=20.0)
vortlin.fit(deck)
check = vortlin.check(deck)
assert check.agree, check.verdict
steps["used"] = snapshot()

threads = None
for path in lapack_libraries():
    # The OpenBLAS LAPACKE brought, if it did; not NumPy's own, whose names
    # are prefixed.
    library = ctypes.CDLL(path, mode=os.RTLD_NOLOAD)
    if "openblas" in path and hasattr(library, "openblas_get_num_threads"):
        threads = library.openblas_get_num_threads()
print(json.dumps({"steps": steps, "libraries": lapack_libraries(), "openblas_threads": threads}))
"""

# Names a LAPACK provider or the package could be tempted to set.
THREAD_VARIABLES = ("OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS",
                    "BLIS_NUM_THREADS", "MKL_NUM_THREADS")


def run(environment: dict[str, str]) -> dict:
    done = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True,
                          env=environment, timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def cores() -> int:
    return len(os.sched_getaffinity(0))


def multiarch_folder(name: str) -> str | None:
    """/usr/lib/<triplet>/<name>, where Debian's alternatives keep one LAPACK
    or BLAS, if the system has it."""
    for folder in glob.glob(f"/usr/lib/*-linux-gnu/{name}"):
        return folder
    return None


REFERENCE = [multiarch_folder("blas"), multiarch_folder("lapack")]


@pytest.mark.parametrize("setting", [
    pytest.param({}, id="unset"),
    pytest.param({"OPENBLAS_NUM_THREADS": "3", "OMP_NUM_THREADS": "2"}, id="set"),
    # The reference LAPACK and BLAS ahead of the system's choice, for this
    # process alone: a provider with no threads to limit.
    pytest.param({"LD_LIBRARY_PATH": ":".join(filter(None, REFERENCE))}, id="reference",
                 marks=pytest.mark.skipif(None in REFERENCE,
                                          reason="no reference LAPACK and BLAS")),
])
def test_import_fit_and_check_leave_the_environment_unchanged(setting):
    environment = {k: v for k, v in os.environ.items() if k not in THREAD_VARIABLES}
    environment.update(setting)
    found = run(environment)
    steps = found["steps"]
    for step in ("imported", "used"):
        for view in ("os.environ", "process", "child"):
            assert steps[step][view] == steps["before"][view], (step, view)
    if ctypes.util.find_library("lapacke"):
        assert any("lapacke" in path for path in found["libraries"]), found["libraries"]
    threads = found["openblas_threads"]
    if "LD_LIBRARY_PATH" in setting:
        assert threads is None and any(p.startswith(REFERENCE[0]) for p in found["libraries"])
    elif threads is not None:
        # OpenBLAS was told through its own call: a quarter of the cores,
        # or the user's own count, which the package leaves alone.
        assert threads == 3 if "OPENBLAS_NUM_THREADS" in setting else \
            1 <= threads <= max(1, cores() // 4)
