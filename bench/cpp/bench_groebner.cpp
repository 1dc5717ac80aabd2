// Groebner bases over Q on the field's standard systems: cyclic-5, cyclic-6,
// katsura-6 and katsura-7 under grevlex by Buchberger, the same by the
// signature-based variant where it finishes within its budget, and the lex
// basis of katsura-5 by grevlex then FGLM. Each run reports the critical pairs
// it considered and how many reduced to zero. The peers (Singular, SymPy) run
// in bench/python/groebner.py.
#include <benchmark/benchmark.h>

#include "core/groebner/buchberger.hpp"
#include "core/groebner/f5.hpp"
#include "core/groebner/groebner_basis.hpp"
#include "tests/cpp/support/groebner_systems.hpp"

namespace quorvane {
namespace {

// Times `basis` on `input` and reports the last run's counts.
template <class Basis>
void run(benchmark::State& state, const std::vector<GbPoly>& input, Basis basis) {
  GroebnerStats stats;
  size_t size = 0;
  for (auto _ : state) {
    stats = GroebnerStats{};
    size = basis(input, &stats);
  }
  state.counters["pairs"] = static_cast<double>(stats.pairs_considered);
  state.counters["zero_reductions"] = static_cast<double>(stats.reductions_to_zero);
  state.counters["basis"] = static_cast<double>(size);
  state.counters["fell_back"] = stats.budget_exhausted ? 1 : 0;
}

void BM_Buchberger(benchmark::State& state, std::vector<GbPoly> (*system)(size_t), size_t n) {
  run(state, system(n), [](const std::vector<GbPoly>& in, GroebnerStats* stats) {
    return buchberger(in, MonomialOrder::Grevlex, stats).size();
  });
}

void BM_Signature(benchmark::State& state, std::vector<GbPoly> (*system)(size_t), size_t n) {
  run(state, system(n), [](const std::vector<GbPoly>& in, GroebnerStats* stats) {
    Budget budget(kSignatureWorkLimit);
    return f5_basis(in, MonomialOrder::Grevlex, budget, stats).size();
  });
}

void BM_LexByFglm(benchmark::State& state, size_t n) {
  run(state, test::katsura_system(n), [](const std::vector<GbPoly>& in, GroebnerStats* stats) {
    return GroebnerBasis::compute_lex(in, stats).generators.size();
  });
}

BENCHMARK_CAPTURE(BM_Buchberger, cyclic5, test::cyclic_system, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Buchberger, cyclic6, test::cyclic_system, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Buchberger, katsura6, test::katsura_system, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Buchberger, katsura7, test::katsura_system, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Signature, cyclic5, test::cyclic_system, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Signature, katsura6, test::katsura_system, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LexByFglm, katsura5, 5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
