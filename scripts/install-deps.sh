#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, if any
# are missing. Safe to run again.
set -euo pipefail
packages=(
  cmake g++ clang make git python3 python3-venv python3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libclang-rt-14-dev faketime
  libeigen3-dev nlohmann-json3-dev librsvg2-bin
  libopenblas-dev liblapacke-dev liblapack-dev libblas-dev ccache
  pkg-config dpkg-dev groff-base lintian libtomlplusplus-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then exit 0; fi
echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
