#!/usr/bin/env bash
# The whole test suite: the C++ workflow (configure, build, CTest) and then
# the Python package's suite, the second run even when the first fails, so
# that one run shows every failure. Exits non-zero when either failed.
set -uo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset default
cpp=$?
bash scripts/test-python.sh
python=$?
if ((cpp != 0)); then echo "== the C++ suite FAILED (status $cpp)" >&2; fi
if ((python != 0)); then echo "== the Python suite FAILED (status $python)" >&2; fi
((cpp == 0 && python == 0))
