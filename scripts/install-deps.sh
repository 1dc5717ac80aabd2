#!/usr/bin/env bash
# Installs the system packages quorvane builds against, only those missing.
# The list depends on the Debian release: FLINT 2.9 (Debian 12) ships Arb,
# Antic and Calcium as separate packages; FLINT 3 (Debian 13) contains them.
set -euo pipefail

common=(g++ make libgmp-dev libmpfr-dev libflint-dev googletest libgtest-dev libbenchmark-dev
        python3-venv python3-dev
        # libFuzzer and the sanitizer runtimes for the fuzz targets
        clang libclang-rt-dev)

release=""
if [ -r /etc/debian_version ]; then release="$(cut -d. -f1 /etc/debian_version)"; fi
if [ "$release" = 12 ]; then
  packages=("${common[@]}" libflint-arb-dev libantic-dev libcalcium-dev)
elif [[ "$release" =~ ^[0-9]+$ ]] && [ "$release" -ge 13 ]; then
  packages=("${common[@]}")
else
  echo "install-deps: unsupported system (/etc/debian_version: '${release:-missing}');" \
       "Debian 12 or 13 is needed, or install GMP, MPFR, FLINT with Arb/Antic/Calcium, GoogleTest," \
       "Google Benchmark, clang and the Python headers by hand" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing (Debian $release): ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi
