// The e-graph engine: the simplifier's default program on inputs of 10^2,
// 10^3 and 10^4 distinct nodes, saturation of a growing ring-rule graph under
// node limits, and the congruence cascade of rebuild(). Each benchmark checks
// its answer before timing and reports e-nodes, iterations and the time per
// e-node and iteration, which stays flat when the cost of a run grows
// linearly in e-nodes per iteration.
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "core/egraph/egraph.hpp"
#include "core/egraph/program.hpp"
#include "core/egraph/runner.hpp"
#include "tests/cpp/egraph/simplifier_program.hpp"

namespace quorvane {
namespace {

// A left-nested sum of terms over distinct variables, each term one the
// simplifier's rules shrink, together with the sum of their shrunk forms.
struct SumInput {
  std::string term;
  std::string simplified;
  size_t distinct_nodes = 0;
};

SumInput sum_input(size_t target_nodes) {
  SumInput in;
  std::set<std::string> distinct;
  // Counts the distinct subterms of a term text written by the templates
  // below (each constructor application once).
  auto note = [&](const std::string& text) {
    std::vector<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '"') i = text.find('"', i + 1);
      else if (text[i] == '(') open.push_back(i);
      else if (text[i] == ')') {
        distinct.insert(text.substr(open.back(), i - open.back() + 1));
        open.pop_back();
      }
    }
  };
  for (size_t i = 0; distinct.size() < target_nodes; ++i) {
    const std::string v = "(Var \"v" + std::to_string(i) + "\")";
    std::string t, s;
    switch (i % 5) {
      case 0: t = "(Add " + v + " (Num 0))"; s = v; break;
      case 1: t = "(Mul (Num 1) " + v + ")"; s = v; break;
      case 2:
        t = "(Add (Pow (Sin " + v + ") (Num 2)) (Pow (Cos " + v + ") (Num 2)))";
        s = "(Num 1)";
        break;
      case 3: t = "(Exp (Log " + v + "))"; s = v; break;
      default: t = "(Mul (Num -1) (Mul (Num -1) " + v + "))"; s = v; break;
    }
    in.term = i == 0 ? t : "(Add " + in.term + " " + t + ")";
    in.simplified = i == 0 ? s : "(Add " + in.simplified + " " + s + ")";
    note(t);
    distinct.insert(in.term);
  }
  in.distinct_nodes = distinct.size();
  return in;
}

void report(benchmark::State& state, const EgraphRunReport& r) {
  uint64_t enode_iterations = 0;
  for (const EgraphRunRecord& run : r.runs) enode_iterations += run.iterations * run.node_count;
  state.counters["enodes"] = static_cast<double>(r.node_count);
  state.counters["iterations"] = static_cast<double>(r.iterations);
  // Seconds per e-node and iteration (printed with an SI prefix: "150n" is 150 ns).
  state.counters["time_per_enode_iter"] = benchmark::Counter(
      static_cast<double>(enode_iterations), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The default configuration's program (parse, saturate, extract), as the
// e-graph simplifier runs it.
void BM_SimplifierDefaultProgram(benchmark::State& state) {
  SumInput in = sum_input(static_cast<size_t>(state.range(0)));
  const std::string text = testing::simplifier_program(in.term);
  EgraphRunReport r = run_egraph_program(parse_egraph_program(text));
  if (r.outputs.size() != 1 || r.outputs[0] != in.simplified) {
    state.SkipWithError("the extracted term is not the expected simplification");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run_egraph_program(parse_egraph_program(text)));
  state.counters["distinct_nodes"] = static_cast<double>(in.distinct_nodes);
  report(state, r);
}
BENCHMARK(BM_SimplifierDefaultProgram)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Commutativity and associativity of a sum of 12 variables grow the graph
// without end; the node limit decides its size, so the time per e-node and
// iteration shows how a run scales.
void BM_RingSaturationToNodeLimit(benchmark::State& state) {
  std::string sum = "(Var \"a0\")";
  for (int i = 1; i < 12; ++i) sum = "(Add " + sum + " (Var \"a" + std::to_string(i) + "\"))";
  const std::string text =
      "(datatype Expr (Num i64) (Var String) (Add Expr Expr) (Mul Expr Expr))\n"
      "(ruleset ac)\n"
      "(rewrite (Add ?x ?y) (Add ?y ?x) :ruleset ac)\n"
      "(rewrite (Add ?x (Add ?y ?z)) (Add (Add ?x ?y) ?z) :ruleset ac)\n"
      "(rewrite (Add (Add ?x ?y) ?z) (Add ?x (Add ?y ?z)) :ruleset ac)\n"
      "(let e " + sum + ")\n(run ac 1000)\n(extract e)\n";
  EgraphProgram program = parse_egraph_program(text);
  EgraphLimits limits;
  limits.node_limit = static_cast<uint64_t>(state.range(0));
  EgraphRunReport r = run_egraph_program(program, limits);
  if (r.stop_reason != EgraphStopReason::NodeLimit || r.outputs[0].size() != sum.size()) {
    state.SkipWithError("the run did not reach the node limit or extracted a larger sum");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run_egraph_program(program, limits));
  report(state, r);
}
BENCHMARK(BM_RingSaturationToNodeLimit)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Two chains f^n(a) and f^n(b); merging a and b makes rebuild() join every
// level: the work must be linear in n.
void BM_RebuildCongruenceCascade(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    EGraph g({{false}, {true}});
    uint64_t va[] = {1}, vb[] = {2};
    EGraph::Id a = g.add(0, va), b = g.add(0, vb), ta = a, tb = b;
    for (int i = 0; i < n; ++i) {
      uint64_t x[] = {ta}, y[] = {tb};
      ta = g.add(1, x);
      tb = g.add(1, y);
    }
    state.ResumeTiming();
    g.merge(a, b);
    g.rebuild();
    if (g.find(ta) != g.find(tb)) state.SkipWithError("the chains did not merge");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RebuildCongruenceCascade)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

}  // namespace
}  // namespace quorvane
