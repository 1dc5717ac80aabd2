// Chinese-remainder lifting and rational reconstruction at the sizes of a
// multi-modular algorithm: 1000 images under 62-bit primes (a 62,000-bit
// product), for one coefficient and for a 50-term polynomial. The lift is
// quadratic in the number of images by design (one pass over the growing
// value per image); the 50-term case shows the per-image work shared across
// terms.
#include <benchmark/benchmark.h>

#include <random>

#include "core/flint/word_prime.hpp"
#include "core/modular/crt.hpp"
#include "core/modular/rational_reconstruction.hpp"

namespace quorvane {
namespace {

std::vector<CrtImage> images(size_t count, size_t terms) {
  std::mt19937_64 rng(7);
  std::vector<CrtImage> out;
  for (uint64_t n = (uint64_t{1} << 62) + 1; out.size() < count; n += 2) {
    if (!is_prime_u64(n)) continue;
    MultiPolyFp f{{0, 1}, n, {}};
    for (size_t t = 0; t < terms; ++t) f.terms[{static_cast<uint32_t>(t % 7), static_cast<uint32_t>(t / 7)}] = rng() % n;
    out.push_back({std::move(f), n});
  }
  return out;
}

void BM_LiftCrt(benchmark::State& state) {
  const auto input = images(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(lift_crt(input));
}
BENCHMARK(BM_LiftCrt)->Args({100, 1})->Args({1000, 1})->Args({1000, 50})->Unit(benchmark::kMillisecond);

void BM_RationalReconstruction(benchmark::State& state) {
  // n = a / b modulo the product of `range(0)` 62-bit primes, |a|, b near the bound.
  const auto input = images(static_cast<size_t>(state.range(0)), 0);
  BigInt m(1);
  for (const auto& image : input) m *= image.modulus;
  const BigInt bound = BigInt::isqrt(BigInt::tdiv(m, BigInt(2)));
  const BigInt a = bound - BigInt(12345);
  BigInt b = bound - BigInt(1);
  while (BigInt::gcd(b, m) != int64_t{1}) b -= BigInt(1);
  BigInt n = *BigInt::invert_mod(b, m) * a;
  n.reduce_mod(m);
  if (!rational_reconstruction(n, m)) state.SkipWithError("reconstruction failed");
  for (auto _ : state) benchmark::DoNotOptimize(rational_reconstruction(n, m));
}
BENCHMARK(BM_RationalReconstruction)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
