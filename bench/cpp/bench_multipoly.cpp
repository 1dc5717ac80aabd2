// MultiPoly against FLINT's fmpz_mpoly called directly, on the Fateman
// product p*(p+1) with p = (1+x+y+z+t)^20 and on the factorisation of a
// product of two random 4-variable polynomials. Each pair runs the same
// input; the MultiPoly side holds its terms in FLINT, so it must stay within
// a few percent of the direct side (the target is below 10%).
#include <benchmark/benchmark.h>

#include <flint/fmpz_mpoly.h>
#include <flint/fmpz_mpoly_factor.h>

#include <random>

#include "core/base/contract.hpp"
#include "core/poly/multipoly.hpp"

namespace quorvane {
namespace {

const std::vector<ExprId> kVars{0, 1, 2, 3};

// Terms of the Fateman product for p = (1+x+y+z+t)^n: C(2n + 4, 4).
uint64_t fateman_terms(uint32_t n) { return n == 10 ? 10626 : 135751; }

MultiPoly fateman_base(uint32_t n) {
  std::vector<std::pair<ExponentKey, BigInt>> terms{{{}, BigInt(int64_t{1})}};
  for (uint32_t i = 0; i < 4; ++i) {
    ExponentKey key(i + 1, 0);
    key[i] = 1;
    terms.emplace_back(key, BigInt(int64_t{1}));
  }
  MultiPoly base = MultiPoly::from_terms(kVars, terms);
  return MultiPoly(kVars, terms_pow(base.flint(), n));
}

// Two random polynomials of 4 variables, 20 terms each, degrees below 6.
std::pair<MultiPoly, MultiPoly> random_pair() {
  std::mt19937_64 rng(31337);
  auto one = [&] {
    std::vector<std::pair<ExponentKey, BigInt>> terms;
    for (int t = 0; t < 20; ++t) {
      ExponentKey key(4);
      for (auto& e : key) e = static_cast<uint32_t>(rng() % 6);
      while (!key.empty() && key.back() == 0) key.pop_back();
      terms.emplace_back(key, BigInt(static_cast<int64_t>(rng() % 201) - 100));
    }
    return MultiPoly::from_terms(kVars, terms);
  };
  MultiPoly a = one();
  return {a, one()};
}

void BM_FatemanMultiPoly(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  MultiPoly p = fateman_base(n);
  MultiPoly q = MultiPoly::add(p, MultiPoly::constant(kVars, 1));
  for (auto _ : state) {
    MultiPoly r = MultiPoly::mul(p, q);
    if (r.term_count() != fateman_terms(n)) contract_fail("Fateman product: wrong term count");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FatemanMultiPoly)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_FatemanFlintDirect(benchmark::State& state) {
  fmpz_mpoly_ctx_t ctx;
  fmpz_mpoly_ctx_init(ctx, 4, ORD_LEX);
  fmpz_mpoly_t p, q, r;
  fmpz_mpoly_init(p, ctx);
  fmpz_mpoly_init(q, ctx);
  fmpz_mpoly_set_str_pretty(p, "1+x1+x2+x3+x4", nullptr, ctx);
  const auto n = static_cast<uint32_t>(state.range(0));
  fmpz_mpoly_pow_ui(p, p, n, ctx);
  fmpz_mpoly_add_ui(q, p, 1, ctx);
  // Each product is a new polynomial, released after use, as every value
  // (a MultiPoly, a python-flint object) is; reusing one output's storage
  // would time a different workload.
  for (auto _ : state) {
    fmpz_mpoly_init(r, ctx);
    fmpz_mpoly_mul(r, p, q, ctx);
    if (static_cast<uint64_t>(fmpz_mpoly_length(r, ctx)) != fateman_terms(n)) {
      contract_fail("Fateman product: wrong term count");
    }
    benchmark::DoNotOptimize(r);
    fmpz_mpoly_clear(r, ctx);
  }
  fmpz_mpoly_clear(p, ctx);
  fmpz_mpoly_clear(q, ctx);
  fmpz_mpoly_ctx_clear(ctx);
}
BENCHMARK(BM_FatemanFlintDirect)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_FactorMultiPoly(benchmark::State& state) {
  auto [a, b] = random_pair();
  MultiPoly ab = MultiPoly::mul(a, b);
  if (ab.factor_z().expand() != ab) contract_fail("factorisation does not multiply back");
  for (auto _ : state) benchmark::DoNotOptimize(ab.factor_z());
}
BENCHMARK(BM_FactorMultiPoly)->Unit(benchmark::kMillisecond);

void BM_FactorFlintDirect(benchmark::State& state) {
  auto [a, b] = random_pair();
  MultiPoly ab = MultiPoly::mul(a, b);
  fmpz_mpoly_ctx_t ctx;
  fmpz_mpoly_ctx_init(ctx, 4, ORD_LEX);
  fmpz_mpoly_t f;
  fmpz_mpoly_init(f, ctx);
  // The same polynomial, pushed term by term from the MultiPoly's terms.
  for (const auto& [key, c] : ab.terms()) {
    ulong exps[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < key.size(); ++i) exps[i] = key[i];
    fmpz_mpoly_push_term_si_ui(f, c.to_i64(), exps, ctx);
  }
  fmpz_mpoly_sort_terms(f, ctx);
  fmpz_mpoly_combine_like_terms(f, ctx);
  for (auto _ : state) {
    fmpz_mpoly_factor_t fac;
    fmpz_mpoly_factor_init(fac, ctx);
    if (!fmpz_mpoly_factor(fac, f, ctx)) contract_fail("FLINT factorisation failed");
    benchmark::DoNotOptimize(fac);
    fmpz_mpoly_factor_clear(fac, ctx);
  }
  fmpz_mpoly_clear(f, ctx);
  fmpz_mpoly_ctx_clear(ctx);
}
BENCHMARK(BM_FactorFlintDirect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
