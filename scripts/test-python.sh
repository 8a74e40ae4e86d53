#!/usr/bin/env bash
# The Python package's tests, beside the C++ suite: builds the wheel with pip
# from the source tree, installs it with its test, dask, examples and docs
# extras into a virtual environment under build/, runs pytest against the
# programs of the default build (for the byte and bit comparisons, and the
# documentation's Python examples), builds the API reference with Sphinx
# (warnings as errors), then installs the same wheel into a clean virtual
# environment outside the source tree and imports it there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export VORTLIN_BUILD_DIR=${VORTLIN_BUILD_DIR:-$root/build/default}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}
export PIP_DISABLE_PIP_VERSION_CHECK=1
python=${PYTHON:-python3}
# pip builds in a fresh environment each time; ccache keeps the compiled
# libraries between runs and between clones (paths below the root match).
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
fi
stage() { echo "== $1 (at ${SECONDS}s)"; }

venv=$root/build/python/venv
[ -x "$venv/bin/python" ] || "$python" -m venv "$venv"

stage "the wheel: pip wheel ."
wheels=$root/build/python/wheels
rm -rf "$wheels"
"$venv/bin/python" -m pip wheel -q --no-deps -w "$wheels" "$root"
wheel=$(ls "$wheels"/vortlin-*.whl)

stage "the wheel with its test, dask, examples, docs and peer extras in build/python/venv"
"$venv/bin/python" -m pip install -q --force-reinstall --no-deps "$wheel"
"$venv/bin/python" -m pip install -q "$wheel[test,dask,examples,docs,peer]"

stage "the programs the tests compare with"
cmake --build "$VORTLIN_BUILD_DIR" --target vortlin vortlin-check vortlin-wing

stage "pytest"
"$venv/bin/python" -m pytest -q -p no:cacheprovider tests/python

stage "the API reference: Sphinx with autodoc, warnings as errors, into build/python/api"
rm -rf "$root/build/python/api"
"$venv/bin/python" -m sphinx -W --keep-going -q -b html docs/api "$root/build/python/api"
# The page's text without its markup shows fit's signature, parameters and all.
"$venv/bin/python" - "$root/build/python/api/index.html" <<'PY' || {
import html, re, sys
text = html.unescape(re.sub(r"<[^>]+>", "", open(sys.argv[1], encoding="utf-8").read()))
sys.exit(0 if "vortlin.fit(deck: " in text else 1)
PY
  echo "the API reference lacks vortlin.fit's signature" >&2
  exit 1
}

stage "the wheel imported from a clean environment outside the source tree"
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
"$python" -m venv --without-pip "$outside/venv"
"$venv/bin/python" -m pip --python "$outside/venv/bin/python" install -q "$wheel"
cp examples/elliptic.ccl "$outside/"
(cd "$outside" && "$outside/venv/bin/python" - <<'PY'
import pathlib
import vortlin

package = pathlib.Path(vortlin.__file__).parent
assert "site-packages" in package.parts, package
for name in ("py.typed", "_vortlin.pyi"):
    assert (package / name).is_file(), f"the wheel lacks {name}"
from importlib import metadata
assert metadata.metadata("vortlin")["License"] == "BSD-3-Clause", metadata.metadata("vortlin")["License"]
licences = [f for f in metadata.files("vortlin") if f.name == "LICENSE"]
assert licences and "Copyright (c) 2026, the vortlin developers" in licences[0].read_text(), licences
fit = vortlin.fit(vortlin.read_deck("elliptic.ccl"))
assert f"{float(fit.cl):.5f}" == "0.50000", fit.cl
print(f"the wheel imported from {package}: CL {fit.cl}, CD {fit.cd}")
PY
)
stage "the Python package: all green"
