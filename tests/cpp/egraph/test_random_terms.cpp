// Random terms through random-ish rule sets: whatever the engine extracts
// must equal the input under an evaluator that shares nothing with it
// (tests/cpp/egraph/term_reference.hpp), exactly modulo a prime for ring
// rules and in double precision for the simplifier's own program.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>

#include "tests/cpp/egraph/engine_test_util.hpp"
#include "tests/cpp/egraph/term_reference.hpp"

namespace quorvane {
namespace {

using namespace quorvane::testing;

// A random term of about `size` applications. Numbers are small, and with
// `edges` now and then near the ends of the i64 range so that folding meets
// overflow (not in double-precision checks: sin(cos(3)·4294967296) is too
// ill-conditioned for a double to tell a fault from rounding).
std::string random_term(std::mt19937_64& rng, int size, bool functions, bool edges) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  if (size <= 1) {
    if (pick(2) == 0) return std::string("(Var \"") + "xyz"[pick(3)] + "\")";
    static const int64_t edge[] = {INT64_MAX, INT64_MIN, 3037000500, -3037000500, 4294967296};
    int64_t v = edges && pick(8) == 0 ? edge[pick(5)] : pick(7) - 3;
    return "(Num " + std::to_string(v) + ")";
  }
  int kind = pick(functions ? 8 : 3);
  if (kind == 2) return "(Pow " + random_term(rng, size - 2, functions, edges) + " (Num " + std::to_string(pick(5) - 1) + "))";
  if (kind >= 3) {
    static const char* unary[] = {"Sin", "Cos", "Exp", "Log", "Sqrt"};
    return std::string("(") + unary[kind - 3] + " " + random_term(rng, size - 1, functions, edges) + ")";
  }
  int left = 1 + pick(size - 1);
  return std::string(kind == 0 ? "(Add " : "(Mul ") + random_term(rng, left, functions, edges) + " " +
         random_term(rng, size - left, functions, edges) + ")";
}

const char kRingRules[] =
    "(ruleset ring)\n"
    "(rewrite (Add ?x ?y) (Add ?y ?x) :ruleset ring)\n"
    "(rewrite (Mul ?x ?y) (Mul ?y ?x) :ruleset ring)\n"
    "(rewrite (Add ?x (Add ?y ?z)) (Add (Add ?x ?y) ?z) :ruleset ring)\n"
    "(rewrite (Add (Add ?x ?y) ?z) (Add ?x (Add ?y ?z)) :ruleset ring)\n"
    "(rewrite (Mul ?x (Mul ?y ?z)) (Mul (Mul ?x ?y) ?z) :ruleset ring)\n"
    "(rewrite (Mul ?x (Add ?y ?z)) (Add (Mul ?x ?y) (Mul ?x ?z)) :ruleset ring)\n"
    "(rewrite (Add (Mul ?x ?y) (Mul ?x ?z)) (Mul ?x (Add ?y ?z)) :ruleset ring)\n"
    "(rewrite (Add ?x (Num 0)) ?x :ruleset ring)\n"
    "(rewrite (Mul ?x (Num 1)) ?x :ruleset ring)\n"
    "(rewrite (Mul ?x (Num 0)) (Num 0) :ruleset ring)\n"
    "(rewrite (Add ?x (Mul (Num -1) ?x)) (Num 0) :ruleset ring)\n"
    "(rewrite (Pow ?x (Num 2)) (Mul ?x ?x) :ruleset ring)\n";

// Commutativity, associativity, distributivity both ways and constant
// folding, under a node limit: the e-graph grows fast, and every term it
// holds for the input's class is still equal to the input.
TEST(EgraphRandom, RingRulesPreserveTheValueModuloAPrime) {
  std::mt19937_64 rng(20240611);
  EgraphLimits limits;
  limits.node_limit = 4000;
  int compared = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const std::string input = random_term(rng, 2 + static_cast<int>(rng() % 10), false, true);
    const std::string text = std::string(kExprDatatype) + kRingRules + kConstFold + "(let e " + input +
                             ")\n(run ring 4)\n(run const-fold 3)\n(run ring 2)\n(extract e)";
    EgraphRunReport r = run_text(text, limits);
    ASSERT_EQ(r.outputs.size(), 1u);
    auto in = read_ref_term(input);
    auto out = read_ref_term(r.outputs[0]);
    ASSERT_TRUE(out) << "seed trial " << trial << ": unreadable output " << r.outputs[0];
    EXPECT_LE(ref_size(*out), ref_size(*in)) << input << " -> " << r.outputs[0];
    for (int point = 0; point < 3; ++point) {
      std::map<std::string, uint64_t> at;
      for (const char* v : {"x", "y", "z"}) at[v] = 1 + rng() % (kRefPrime - 1);
      auto a = ref_value_mod(*in, at);
      if (!a) continue;  // the input divides by zero here
      auto b = ref_value_mod(*out, at);
      ASSERT_TRUE(b) << input << " -> " << r.outputs[0];
      ASSERT_EQ(*a, *b) << "trial " << trial << ": " << input << " -> " << r.outputs[0];
      ++compared;
    }
  }
  EXPECT_GT(compared, 200);
}

// The simplifier's program in both schedules on random terms with functions:
// the extracted term reads back and has the input's value wherever the input
// is a finite real.
TEST(EgraphRandom, SimplifierProgramPreservesTheValue) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const std::string input = random_term(rng, 1 + static_cast<int>(rng() % 12), true, false);
    SimplifierSchedule c;
    c.disjoint_schedule = trial % 2 == 0;
    EgraphRunReport r = run_text(simplifier_program(input, c));
    ASSERT_EQ(r.outputs.size(), 1u);
    auto in = read_ref_term(input);
    auto out = read_ref_term(r.outputs[0]);
    ASSERT_TRUE(out) << "unreadable output " << r.outputs[0];
    EXPECT_LE(ref_size(*out), ref_size(*in)) << input << " -> " << r.outputs[0];
    for (int point = 0; point < 3; ++point) {
      std::map<std::string, double> at{{"x", coordinate(rng)}, {"y", coordinate(rng)}, {"z", coordinate(rng)}};
      double a = ref_value_double(*in, at);
      if (!std::isfinite(a)) continue;
      double b = ref_value_double(*out, at);
      ASSERT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(a))) << input << " -> " << r.outputs[0];
      ++compared;
    }
  }
  EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace quorvane
