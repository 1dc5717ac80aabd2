#!/usr/bin/env bash
# Installs the system packages quorvane builds and tests against, only those
# missing.
#   scripts/install-deps.sh          the build, the C++ and Python tests, and the
#                                    peers the tests cross-check against (Singular, PARI/GP)
#   scripts/install-deps.sh fuzz     the same and the clang of the libFuzzer targets
# The list depends on the Debian release: FLINT 2.9 (Debian 12) ships Arb,
# Antic and Calcium as separate packages; FLINT 3 (Debian 13) contains them.
set -euo pipefail

common=(g++ make libgmp-dev libmpfr-dev libflint-dev googletest libgtest-dev libbenchmark-dev
        python3-venv python3-dev)
# Independent implementations the tests compare with; installed without their
# recommendations (Singular's would bring graphviz, normaliz, 4ti2 and more).
# pari-gp is the same package in Debian 12 and 13.
peers=(singular pari-gp)
# libFuzzer and the sanitizer runtimes. Debian 12's default clang (14) does not
# compile the core; clang 19 is in both releases.
fuzz=(clang-19 libclang-rt-19-dev)

release=""
if [ -r /etc/debian_version ]; then release="$(cut -d. -f1 /etc/debian_version)"; fi
if [ "$release" = 12 ]; then
  packages=("${common[@]}" libflint-arb-dev libantic-dev libcalcium-dev)
elif [[ "$release" =~ ^[0-9]+$ ]] && [ "$release" -ge 13 ]; then
  packages=("${common[@]}")
else
  echo "install-deps: unsupported system (/etc/debian_version: '${release:-missing}');" \
       "Debian 12 or 13 is needed, or install GMP, MPFR, FLINT with Arb/Antic/Calcium, GoogleTest," \
       "Google Benchmark, Singular, PARI/GP, clang 19 and the Python headers by hand" >&2
  exit 1
fi
if [ "${1:-}" = fuzz ]; then packages+=("${fuzz[@]}"); fi

# The packages of a list that are not installed yet.
missing() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then echo "$p"; fi
  done
}
mapfile -t missing_packages < <(missing "${packages[@]}")
mapfile -t missing_peers < <(missing "${peers[@]}")
if [ ${#missing_packages[@]} -gt 0 ] || [ ${#missing_peers[@]} -gt 0 ]; then
  echo "installing (Debian $release): ${missing_packages[*]} ${missing_peers[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  apt_install() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$@"; }
  if [ ${#missing_packages[@]} -gt 0 ]; then apt_install "${missing_packages[@]}"; fi
  if [ ${#missing_peers[@]} -gt 0 ]; then apt_install --no-install-recommends "${missing_peers[@]}"; fi
fi
