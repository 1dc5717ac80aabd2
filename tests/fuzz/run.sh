#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   tests/fuzz/run.sh [seconds per target, default 120] [target ...]
# Corpora live in build/fuzz/corpus/<target>; crashes land in build/fuzz/.
# The compiler is $CXX when it is clang, else the newest clang++-N on the
# PATH, else clang++ (Debian 12's default clang 14 does not compile the core:
# scripts/install-deps.sh fuzz installs clang 19); JOBS sets the build's
# parallelism.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
seconds="${1:-120}"
shift || true
build=build/fuzz

# Prints "C-compiler C++-compiler" of a clang installation, or fails.
find_clang() {
  if [ -n "${CXX:-}" ] && "$CXX" --version 2>/dev/null | grep -q clang; then
    echo "${CC:-${CXX/clang++/clang}} $CXX"
    return
  fi
  local cxx
  for cxx in $(compgen -c clang++- | grep -E '^clang\+\+-[0-9]+$' | sort -t- -k2 -n -r | uniq) clang++; do
    if command -v "$cxx" >/dev/null 2>&1 && command -v "${cxx/clang++/clang}" >/dev/null 2>&1; then
      echo "${cxx/clang++/clang} $cxx"
      return
    fi
  done
  echo "fuzz: no clang found (scripts/install-deps.sh fuzz installs clang 19)" >&2
  return 1
}
clang_pair="$(find_clang)"
read -r cc cxx <<<"$clang_pair"
echo "== building with $("$cxx" --version | head -n 1)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_PYTHON=OFF -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/$t"
  echo "== $t for ${seconds}s"
  (cd "$build" && "./tests/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
     "corpus/$t" "$root/$seeds")
done
