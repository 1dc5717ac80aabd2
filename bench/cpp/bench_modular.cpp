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
  for (const auto& image : input) mpz_mul_ui(m.get_mutable(), m.get(), image.modulus);
  BigInt bound, a, b, n;
  mpz_fdiv_q_2exp(bound.get_mutable(), m.get(), 1);
  mpz_sqrt(bound.get_mutable(), bound.get());
  mpz_sub_ui(a.get_mutable(), bound.get(), 12345);
  mpz_sub_ui(b.get_mutable(), bound.get(), 1);
  mpz_invert(n.get_mutable(), b.get(), m.get());
  mpz_mul(n.get_mutable(), n.get(), a.get());
  mpz_mod(n.get_mutable(), n.get(), m.get());
  if (!rational_reconstruction(n, m)) state.SkipWithError("reconstruction failed");
  for (auto _ : state) benchmark::DoNotOptimize(rational_reconstruction(n, m));
}
BENCHMARK(BM_RationalReconstruction)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
