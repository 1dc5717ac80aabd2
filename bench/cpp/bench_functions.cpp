// Calls of the built-in functions on every path that dispatches on a Func
// node's head: interning, double point evaluation, ball evaluation and the
// LaTeX and Unicode printers. Each workload is a sum of 20,000 calls whose
// arguments are distinct (x + i/64), so every call node is new to the walker
// and the per-call dispatch dominates; a user function name rides along to
// keep the miss path honest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/render/latex.hpp"
#include "core/render/unicode.hpp"

namespace quorvane {
namespace {

constexpr int kCalls = 20000;

struct Name {
  const char* name;
  int args;  // x + i/64, then x for every further argument
};

// Every name a Func node of the workloads may carry, built-ins and one user name.
const Name kAllNames[] = {{"sin", 1},       {"cos", 1},       {"exp", 1},       {"log", 1},       {"sqrt", 1},
                          {"tan", 1},       {"sinh", 1},      {"cosh", 1},      {"tanh", 1},      {"asin", 1},
                          {"acos", 1},      {"atan", 1},      {"erf", 1},       {"erfc", 1},      {"EllipticK", 1},
                          {"EllipticE", 2}, {"EllipticF", 2}, {"EllipticPi", 3}, {"abs", 1},      {"sign", 1},
                          {"floor", 1},     {"ceil", 1},      {"round", 1},     {"atan2", 2},     {"gamma", 1},
                          {"min", 2},       {"max", 2},       {"f", 2}};

struct Calls {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId root = x;
  // Calls of `names` cycled over x + i/64, summed.
  template <size_t N>
  explicit Calls(const Name (&names)[N]) {
    std::vector<ExprId> terms;
    for (int i = 0; i < kCalls; ++i) {
      const Name& n = names[size_t(i) % N];
      std::vector<ExprId> args{pool.add({x, pool.rational_i32(i, 64)})};
      for (int k = 1; k < n.args; ++k) args.push_back(x);
      terms.push_back(pool.func(n.name, std::move(args)));
    }
    root = pool.add(std::move(terms));
  }
};

// The point evaluator's names, summed directly with libm: the answer check.
double point_direct(double xv) {
  double s = 0;
  for (int i = 0; i < kCalls; ++i) {
    const double a = xv + double(i) / 64;
    switch (i % 8) {
      case 0: s += std::sin(a); break;
      case 1: s += std::cos(a); break;
      case 2: s += std::tan(a); break;
      case 3: s += std::exp(a); break;
      case 4: s += std::log(a); break;
      case 5: s += std::fabs(a); break;
      case 6: s += std::sqrt(a); break;
      default: s += std::tgamma(a); break;
    }
  }
  return s;
}

void BM_InternCalls(benchmark::State& state) {
  for (auto _ : state) {
    Calls c(kAllNames);
    benchmark::DoNotOptimize(c.root);
  }
  state.counters["calls"] = kCalls;
}
BENCHMARK(BM_InternCalls)->Unit(benchmark::kMillisecond);

// The same 20,000 calls interned again: every lookup hits.
void BM_InternCallHits(benchmark::State& state) {
  Calls c(kAllNames);
  std::vector<std::pair<std::string, std::vector<ExprId>>> calls;
  for (ExprId t : c.pool.node(c.root).as<AddNode>().terms) {
    const auto& f = c.pool.node(t).as<FuncNode>();
    calls.emplace_back(f.name, f.args);
  }
  const uint32_t before = c.pool.len();
  for (auto _ : state) {
    for (const auto& [name, args] : calls) benchmark::DoNotOptimize(c.pool.func(name, args));
  }
  if (c.pool.len() != before) state.SkipWithError("a call was not found");
  state.counters["calls"] = kCalls;
}
BENCHMARK(BM_InternCallHits)->Unit(benchmark::kMillisecond);

void BM_EvalCalls(benchmark::State& state) {
  static const Name names[] = {{"sin", 1}, {"cos", 1}, {"tan", 1},  {"exp", 1},
                               {"log", 1}, {"abs", 1}, {"sqrt", 1}, {"gamma", 1}};
  static const Calls c(names);
  // gamma and exp of x + i/64 overflow long before i = 20000; compare only
  // when the direct sum is finite, else just that both are infinite.
  const double got = *eval_expr(c.root, {{c.x, 1e-3}}, c.pool);
  const double want = point_direct(1e-3);
  if (!(std::isinf(got) && std::isinf(want)) && std::fabs(got - want) > 1e-9 * std::fabs(want)) {
    std::fprintf(stderr, "eval_expr disagrees: %.17g vs %.17g\n", got, want);
    std::abort();
  }
  double xv = 1e-3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(eval_expr(c.root, {{c.x, xv}}, c.pool));
    xv += 1e-9;
  }
  state.counters["calls"] = kCalls;
}
BENCHMARK(BM_EvalCalls)->Unit(benchmark::kMillisecond);

void BM_IntervalCalls(benchmark::State& state) {
  static const Name names[] = {{"sin", 1}, {"cos", 1}, {"sqrt", 1}, {"log", 1}};
  static const Calls c(names);
  BallEvaluator ev(128);
  ev.bind(c.x, ArbBall(0.5, 1e-12, 128));
  auto ball = ev.eval(c.root, c.pool);
  const double want = *eval_expr(c.root, {{c.x, 0.5}}, c.pool);
  if (!ball || std::fabs(ball->mid_f64() - want) > 1e-6 * std::fabs(want)) {
    std::fprintf(stderr, "interval evaluation disagrees with eval_expr\n");
    std::abort();
  }
  for (auto _ : state) benchmark::DoNotOptimize(ev.eval(c.root, c.pool));
  state.counters["calls"] = kCalls;
}
BENCHMARK(BM_IntervalCalls)->Unit(benchmark::kMillisecond);

const Calls& render_calls() {
  static const Calls c(kAllNames);
  return c;
}

template <class Render>
void render_calls_bench(benchmark::State& state, Render render) {
  const Calls& c = render_calls();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string s = render(c.pool, c.root);
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = double(bytes);
}

void BM_LatexCalls(benchmark::State& state) {
  render_calls_bench(state, [](const ExprPool& p, ExprId id) { return to_latex(p, id); });
}
BENCHMARK(BM_LatexCalls)->Unit(benchmark::kMillisecond);

void BM_UnicodeCalls(benchmark::State& state) {
  render_calls_bench(state, [](const ExprPool& p, ExprId id) { return to_unicode(p, id); });
}
BENCHMARK(BM_UnicodeCalls)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
