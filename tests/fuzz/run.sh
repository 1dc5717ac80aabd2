#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   tests/fuzz/run.sh [seconds per target, default 120] [target ...]
# Corpora live in build/fuzz/corpus/<target>; crashes land in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
seconds="${1:-120}"
shift || true
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_PYTHON=OFF -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j3
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(fuzz_pool_file fuzz_parser fuzz_egraph); fi
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/$t"
  echo "== $t for ${seconds}s"
  (cd "$build" && "./tests/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
     "corpus/$t" "$root/$seeds")
done
