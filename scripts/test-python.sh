#!/usr/bin/env bash
# The Python package's tests, beside the C++ suite: installs the package with
# its test and dask extras into a virtual environment under build/, runs
# pytest against the programs of the default build (for the byte and bit
# comparisons), then builds a wheel and imports it from a clean virtual
# environment outside the source tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export VORTLIN_BUILD_DIR=${VORTLIN_BUILD_DIR:-$root/build/default}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}
export PIP_DISABLE_PIP_VERSION_CHECK=1
python=${PYTHON:-python3}

echo "== the Python package: pip install .[test,dask]"
venv=$root/build/python/venv
[ -x "$venv/bin/python" ] || "$python" -m venv "$venv"
"$venv/bin/python" -m pip install -q "$root[test,dask]"

echo "== the programs the tests compare with"
cmake --build "$VORTLIN_BUILD_DIR" --target vortlin vortlin-check

echo "== pytest"
"$venv/bin/python" -m pytest -q -p no:cacheprovider tests/python

echo "== the wheel, imported from a clean environment outside the source tree"
wheels=$root/build/python/wheels
rm -rf "$wheels"
"$venv/bin/python" -m pip wheel -q --no-deps -w "$wheels" "$root"
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
"$python" -m venv "$outside/venv"
"$outside/venv/bin/python" -m pip install -q "$wheels"/vortlin-*.whl
cp examples/elliptic.ccl "$outside/"
(cd "$outside" && "$outside/venv/bin/python" - <<'PY'
import pathlib
import vortlin

package = pathlib.Path(vortlin.__file__).parent
assert "site-packages" in package.parts, package
for name in ("py.typed", "_vortlin.pyi"):
    assert (package / name).is_file(), f"the wheel lacks {name}"
fit = vortlin.fit(vortlin.read_deck("elliptic.ccl"))
assert f"{float(fit.cl):.5f}" == "0.50000", fit.cl
print(f"wheel imported from {package}: CL {fit.cl} CD {fit.cd}")
PY
)
echo "== the Python package: all green"
