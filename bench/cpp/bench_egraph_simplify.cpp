// The e-graph simplifier end to end (term text, program, saturation,
// extraction, reading back, post-pass) under the default configuration, on
// pool expressions of about 10^2, 10^3 and 10^4 distinct nodes. The answer is
// checked before timing; the counters give the engine's e-nodes and
// iterations on that input and the time per e-node and iteration, which stays
// flat while a run grows linearly in e-nodes per iteration.
#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

#include "core/egraph/program.hpp"
#include "core/egraph/runner.hpp"
#include "core/egraph_simplify/egraph_simplify.hpp"
#include "core/egraph_simplify/program_text.hpp"
#include "core/egraph_simplify/term_text.hpp"

namespace quorvane {
namespace {

struct Input {
  ExprId expr;
  ExprId expected;
  size_t distinct_nodes;
};

// A sum of terms over distinct symbols, each a shape the rules shrink
// (x + 0, 1·x, sin²x + cos²x, exp(log x), (-1)(-1)x), and the shrunk sum.
Input shrinkable_sum(ExprPool& pool, size_t target_nodes) {
  const ExprId zero = pool.integer_i64(0), one = pool.integer_i64(1), two = pool.integer_i64(2);
  const ExprId minus = pool.integer_i64(-1);
  std::vector<ExprId> terms, shrunk;
  std::unordered_set<ExprId> seen;
  for (size_t i = 0;; ++i) {
    const ExprId v = pool.symbol("v" + std::to_string(i), Domain::Real);
    ExprId t, s = v;
    switch (i % 5) {
      case 0: t = pool.add({v, zero}); break;
      case 1: t = pool.mul({one, v}); break;
      case 2:
        t = pool.add({pool.pow(pool.func("sin", {v}), two), pool.pow(pool.func("cos", {v}), two)});
        s = one;
        break;
      case 3: t = pool.func("exp", {pool.func("log", {v})}); break;
      default: t = pool.mul({minus, pool.mul({minus, v})}); break;
    }
    terms.push_back(t);
    shrunk.push_back(s);
    count_distinct_nodes(t, pool, seen);
    if (seen.size() + 1 >= target_nodes) break;  // the sum itself is one more node
  }
  const ExprId e = pool.add(terms);
  std::unordered_set<ExprId> all;
  count_distinct_nodes(e, pool, all);
  return Input{e, pool.add(shrunk), all.size()};
}

void BM_EgraphSimplifyDefault(benchmark::State& state) {
  ExprPool pool;
  const Input in = shrinkable_sum(pool, static_cast<size_t>(state.range(0)));
  const DerivedResult r = simplify_egraph(in.expr, pool);
  if (r.value != in.expected) {
    state.SkipWithError("the simplified sum is not the expected one");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(simplify_egraph(in.expr, pool));
  // The engine's work on the same program, for the counters.
  const EgraphTermText text = to_egraph_term(in.expr, pool);
  const EgraphRunReport report =
      run_egraph_program(parse_egraph_program(egraph_program_text(EgraphConfig{}, text.term, text.bindings)));
  uint64_t enode_iterations = 0;
  for (const EgraphRunRecord& run : report.runs) enode_iterations += run.iterations * run.node_count;
  state.counters["distinct_nodes"] = static_cast<double>(in.distinct_nodes);
  state.counters["enodes"] = static_cast<double>(report.node_count);
  state.counters["iterations"] = static_cast<double>(report.iterations);
  state.counters["time_per_enode_iter"] = benchmark::Counter(
      static_cast<double>(enode_iterations), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EgraphSimplifyDefault)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A DAG whose tree has 2^k leaves: the text shares it through let bindings,
// so the cost follows the distinct nodes.
void BM_EgraphSimplifySharedDag(benchmark::State& state) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real), y = pool.symbol("y", Domain::Real);
  ExprId e = pool.add({x, y});
  for (int64_t k = 0; k < state.range(0); ++k) e = pool.add({pool.mul({e, e}), x});
  if (simplify_egraph(e, pool).value != e) {
    state.SkipWithError("a sum without identities changed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(simplify_egraph(e, pool));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EgraphSimplifySharedDag)->Arg(10)->Arg(18)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
