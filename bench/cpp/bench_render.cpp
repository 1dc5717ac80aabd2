// Rendering and evaluating one 10^5-node expression: LaTeX, Unicode, DOT,
// plain text for reference, point evaluation with bindings and an SVG plot.
// The expression is a sum nested as a Python loop builds it (one level per
// term), so every walker also proves it does not recurse on depth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/numeric_eval/eval_expr.hpp"
#include "core/render/display.hpp"
#include "core/render/dot.hpp"
#include "core/render/latex.hpp"
#include "core/render/svg_plot.hpp"
#include "core/render/unicode.hpp"

namespace quorvane {
namespace {

constexpr int kTerms = 17000;  // six nodes a term: about 10^5 distinct nodes

// x + sum_i (1/i) * (x + i)^2 * sin(x)^-1 (the negative power exercises denominators).
struct BigSum {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId root = x;
  BigSum() {
    ExprId inv_sin = pool.pow(pool.func("sin", {x}), pool.integer_i64(-1));
    for (int i = 1; i <= kTerms; ++i) {
      ExprId shifted = pool.add({x, pool.integer_i64(i)});
      ExprId term = pool.mul({pool.rational(BigInt(1), BigInt(i)), pool.pow(shifted, pool.integer_i64(2)), inv_sin});
      root = pool.add({root, term});
    }
  }
  double direct(double xv) const {
    double s = xv;
    for (int i = 1; i <= kTerms; ++i) s += (1.0 / i) * (xv + i) * (xv + i) / std::sin(xv);
    return s;
  }
};

const BigSum& big_sum() {
  static const BigSum* sum = [] {
    auto* s = new BigSum;
    // Check the answer once before anything is timed.
    const double got = *eval_expr(s->root, {{s->x, 0.5}}, s->pool);
    const double want = s->direct(0.5);
    if (std::fabs(got - want) > 1e-9 * std::fabs(want)) {
      std::fprintf(stderr, "eval_expr disagrees: %.17g vs %.17g\n", got, want);
      std::abort();
    }
    return s;
  }();
  return *sum;
}

template <class Render>
void render_bench(benchmark::State& state, Render render) {
  const BigSum& s = big_sum();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = render(s.pool, s.root);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["nodes"] = s.pool.len();
  state.counters["bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_RenderPlain(benchmark::State& state) {
  render_bench(state, [](const ExprPool& p, ExprId id) { return to_plain(p, id); });
}
void BM_RenderLatex(benchmark::State& state) {
  render_bench(state, [](const ExprPool& p, ExprId id) { return to_latex(p, id); });
}
void BM_RenderUnicode(benchmark::State& state) {
  render_bench(state, [](const ExprPool& p, ExprId id) { return to_unicode(p, id); });
}
void BM_RenderDot(benchmark::State& state) {
  render_bench(state, [](const ExprPool& p, ExprId id) { return expr_to_dot(p, id); });
}
BENCHMARK(BM_RenderPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLatex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderUnicode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDot)->Unit(benchmark::kMillisecond);

void BM_EvalWithBindings(benchmark::State& state) {
  const BigSum& s = big_sum();
  double xv = 0.25;
  for (auto _ : state) {
    benchmark::DoNotOptimize(eval_expr(s.root, {{s.x, xv}}, s.pool));
    xv += 1e-6;
  }
  state.counters["nodes"] = s.pool.len();
}
BENCHMARK(BM_EvalWithBindings)->Unit(benchmark::kMillisecond);

// 60 rounds of e = e * e: 2^60 paths, 62 distinct nodes; the memo makes it instant.
void BM_EvalSharedSquares(benchmark::State& state) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId e = pool.add({x, pool.integer_i64(0)});
  for (int i = 0; i < 60; ++i) e = pool.mul({e, e});
  for (auto _ : state) benchmark::DoNotOptimize(eval_expr(e, {{x, 1.0}}, pool));
}
BENCHMARK(BM_EvalSharedSquares);

void BM_PlotSvg(benchmark::State& state) {
  const BigSum& s = big_sum();
  const uint64_t samples = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(expr_to_svg(s.pool, s.root, s.x, 0.5, 3.0, 640, 400, samples, 10));
  }
  state.counters["samples"] = double(samples);
}
BENCHMARK(BM_PlotSvg)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
