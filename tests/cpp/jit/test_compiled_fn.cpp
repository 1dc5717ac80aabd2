// Compiled functions: the value rules, the call contracts, and agreement of
// the straight-line code with the snapshot walk, with the point evaluator and
// with MPFR at random points.
#include "core/jit/compiled_fn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <limits>
#include <random>

#include "core/base/contract.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

#include "tests/cpp/support/expr_fixture.hpp"
namespace quorvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Compiled : public test::ExprFixture {
 protected:
  double at(ExprId e, double xv) { return compile_expr(e, std::vector<ExprId>{x}, pool).call(std::vector<double>{xv}); }
};

void expect_same(double got, double expected, const std::string& what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
  } else {
    EXPECT_EQ(got, expected) << what;
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << what;
  }
}

// Rows: expression, x, expected (NaN where the value is absent).
TEST_F(Compiled, ValueRules) {
  const std::string ten400 = "1" + std::string(400, '0');
  const ExprId huge = big(ten400);
  const std::vector<std::tuple<ExprId, double, double>> t = {
      {x, 2.0, 2.0},
      {pool.add({x, n(1)}), 2.0, 3.0},
      {big("9007199254740995"), 0.0, 9007199254740996.0},  // 2^53 + 3: halfway, to even
      {pool.rational(BigInt(1), BigInt(3)), 0.0, 1.0 / 3.0},
      {pool.rational(*BigInt::from_string(ten400), *BigInt::from_string("1" + std::string(399, '0') + "1")), 0.0, 1.0},
      {pool.rational(BigInt(-1), *BigInt::from_string(ten400)), 0.0, -0.0},
      {huge, 0.0, INFINITY},
      {pool.float_(0.1, 53), 0.0, 0.1},
      {pool.pow(x, n(3)), 2.0, 8.0},
      {pool.pow(x, pool.rational(BigInt(1), BigInt(2))), 9.0, 3.0},
      {fn("sqrt", {x}), -1.0, kNaN},  // a result, not an absence
      {fn("log", {x}), 0.0, -INFINITY},
      {fn("gamma", {x}), 5.0, 24.0},
      {fn("tan", {x}), 1.0, std::tan(1.0)},
      {fn("abs", {x}), -0.0, 0.0},
      {fn("sinh", {x}), 1.0, std::sinh(1.0)},
      {fn("erf", {x}), 0.5, std::erf(0.5)},
      {fn("sign", {x}), -0.0, 0.0},
      {fn("round", {x}), -2.5, -3.0},
      {fn("atan2", {x, n(-1)}), 1.0, std::atan2(1.0, -1.0)},
      {fn("min", {x, fn("sqrt", {n(-1)})}), 2.0, kNaN},  // no value in, none out
      {fn("max", {fn("sqrt", {n(-1)}), x}), 2.0, kNaN},
      {fn("sign", {fn("sqrt", {n(-1)})}), 2.0, kNaN},
      {fn("EllipticK", {x}), 0.0, M_PI / 2},
      {fn("EllipticK", {x}), 2.0, kNaN},  // outside the domain: NaN, as sqrt(-1)
      {fn("atan2", {x}), 1.0, kNaN},      // a count the row does not take
      {fn("f", {x}), 1.0, kNaN},
      {fn("sin", {x, x}), 1.0, kNaN},
      {fn("sin", {}), 1.0, kNaN},
      {pool.big_o(x), 1.0, kNaN},
      {pool.root_sum(x, x, x), 1.0, kNaN},
      {pool.gt(x, n(1)), 2.0, 1.0},  // a predicate as a value, as eval_expr has it
      {pool.add({x, pool.lt(x, n(1))}), 0.5, 1.5},
      {fn("sin", {n(2)}), 7.0, std::sin(2.0)},
  };
  for (const auto& [e, xv, expected] : t) expect_same(at(e, xv), expected, to_plain(pool, e));
  // The sum starts at +0.0; the product at 1.0.
  CompiledFn sum = compile_expr(pool.add({x, y}), std::vector<ExprId>{x, y}, pool);
  EXPECT_FALSE(std::signbit(sum.call(std::vector<double>{-0.0, -0.0})));
  EXPECT_TRUE(std::signbit(compile_expr(pool.mul({x, y}), std::vector<ExprId>{x, y}, pool)
                               .call(std::vector<double>{-0.0, 1.0})));
}

TEST_F(Compiled, InputsBindSymbolsByPosition) {
  // A later position of the same symbol wins.
  CompiledFn twice = compile_expr(x, std::vector<ExprId>{x, x}, pool);
  EXPECT_EQ(twice.n_inputs(), 2u);
  EXPECT_EQ(twice.call(std::vector<double>{1.0, 2.0}), 2.0);
  // An input that is not a symbol, or a symbol the expression lacks, binds nothing.
  const ExprId s = pool.add({x, n(1)});
  CompiledFn odd = compile_expr(pool.mul({s, x}), std::vector<ExprId>{s, y, x}, pool);
  EXPECT_EQ(odd.call(std::vector<double>{100.0, 5.0, 2.0}), 6.0);
}

// A symbol that no input binds would make every value NaN: compilation
// refuses it, wherever it stands (a condition, an untaken branch).
TEST_F(Compiled, RefusesASymbolNoInputBinds) {
  const std::vector<std::pair<ExprId, std::vector<ExprId>>> t = {
      {y, {x}},
      {pool.add({x, y}), {x}},
      {pool.mul({y, n(0)}), {x}},
      {fn("sin", {y}), {}},
      {pool.pow(x, n(2)), {y}},
      {pool.piecewise({{pool.gt(x, y), n(1)}}, n(2)), {x}},
      {pool.piecewise({{pool.gt(x, n(0)), n(1)}}, y), {x}},
  };
  for (const auto& [e, inputs] : t) {
    try {
      compile_expr(e, inputs, pool);
      ADD_FAILURE() << to_plain(pool, e) << " compiled";
    } catch (const JitError& err) {
      EXPECT_EQ(err.kind(), JitErrorKind::CompilationFailed);
      const std::string missing = inputs == std::vector<ExprId>{y} ? "x" : "y";
      EXPECT_NE(err.message().find("the expression depends on " + missing + ", which is not among the inputs"),
                std::string::npos)
          << err.message();
    }
  }
  // Free only in a quantifier's body: the one dependence rule sees it.
  EXPECT_THROW(compile_expr(pool.forall(y, pool.gt(y, x)), std::vector<ExprId>{y}, pool), JitError);
  // The variable of a quantifier is bound by it: nothing to refuse.
  EXPECT_TRUE(std::isnan(compile_expr(pool.forall(y, pool.gt(y, x)), std::vector<ExprId>{x}, pool)
                             .call(std::vector<double>{1.0})));
}

TEST_F(Compiled, PiecewiseAndConditions) {
  ExprId und = pool.gt(x, fn("f", {x}));  // an operand without a value: undecided
  ExprId pos = pool.gt(x, n(0));
  ExprId neg = pool.lt(x, n(0));
  auto pw = [&](ExprId c) { return pool.piecewise({{c, n(1)}}, n(2)); };
  const std::vector<std::tuple<const char*, ExprId, double, double>> t = {
      {"true branch", pw(pos), 3.0, 1.0},
      {"default", pw(pos), -3.0, 2.0},
      {"operand is a call", pw(pool.gt(fn("sin", {x}), n(0))), 1.0, 1.0},
      {"operand is arithmetic", pw(pool.gt(pool.add({pool.pow(x, n(2)), n(-1)}), n(0))), 2.0, 1.0},
      {"operand is a Piecewise", pw(pool.gt(pw(pos), n(1))), 3.0, 2.0},
      {"undecided", pw(und), 1.0, kNaN},
      {"non-predicate condition", pw(x), 1.0, kNaN},
      {"numbers compare exactly", pw(pool.gt(big("100000000000000000001"), big("100000000000000000000"))), 0.0, 1.0},
      {"NaN operand: false", pw(pool.lt(fn("sqrt", {n(-1)}), n(0))), 0.0, 2.0},
      {"NaN operand: Ne true", pw(pool.pred_ne(pool.pow(x, n(-1)), x)), 0.0, 1.0},
      {"empty And", pw(pool.pred_and({})), 0.0, 1.0},
      {"empty Or", pw(pool.pred_or({})), 0.0, 2.0},
      {"And stops at false", pw(pool.pred_and({neg, und})), 1.0, 2.0},
      {"And undecided first", pw(pool.pred_and({und, neg})), 1.0, kNaN},
      {"Or stops at true", pw(pool.pred_or({pos, und})), 1.0, 1.0},
      {"Not", pw(pool.pred_not(neg)), 1.0, 1.0},
      {"Not undecided", pw(pool.pred_not(und)), 1.0, kNaN},
      {"True", pw(pool.pred_true()), 0.0, 1.0},
      {"False", pw(pool.pred_false()), 0.0, 2.0},
      {"second branch", pool.piecewise({{neg, n(1)}, {pos, n(5)}}, n(2)), 1.0, 5.0},
  };
  for (const auto& [what, e, xv, expected] : t) {
    CompiledFn f = compile_expr(e, std::vector<ExprId>{x}, pool);
    EXPECT_FALSE(f.has_program()) << what;
    expect_same(f.call(std::vector<double>{xv}), expected, what);
    // The point evaluator gives the same value (absent where the compiled one is NaN).
    expect_same(eval_expr(e, {{x, xv}}, pool).value_or(kNaN), expected, std::string(what) + " (eval_expr)");
  }
}

// Calls of several arguments run as straight-line code, an operand read
// twice by one instruction included, and give the walk's value.
TEST_F(Compiled, CallsOfSeveralArgumentsRunAsCode) {
  const ExprId s = fn("sin", {x});
  const std::vector<ExprId> t = {
      fn("atan2", {x, x}),
      fn("min", {s, s}),
      pool.add({fn("max", {s, pool.mul({x, y})}), fn("atan2", {y, n(3)})}),
      fn("EllipticPi", {pool.mul({x, pool.rational(BigInt(1), BigInt(4))}), y, pool.mul({y, y, n(-1)})}),
      pool.mul({fn("EllipticE", {y, x}), fn("EllipticE", {x})}),
  };
  for (ExprId e : t) {
    CompiledFn f = compile_expr(e, std::vector<ExprId>{x, y}, pool);
    EXPECT_TRUE(f.has_program()) << to_plain(pool, e);
    std::vector<double> flat{0.3, -0.7, 0.2, 0.9, 1.1, -0.5};  // x then y at three points
    std::vector<double> out(3);
    f.call_batch_flat(flat, out);
    for (size_t j = 0; j < 3; ++j) {
      const std::vector<double> point{flat[j], flat[3 + j]};
      const double by_walk = f.call_by_walk(point);
      expect_same(out[j], by_walk, to_plain(pool, e));
      expect_same(f.call(point), by_walk, to_plain(pool, e));
      expect_same(eval_expr(e, {{x, point[0]}, {y, point[1]}}, pool).value_or(kNaN), by_walk, to_plain(pool, e));
    }
  }
}

TEST_F(Compiled, BatchesFillEveryPoint) {
  CompiledFn f = compile_expr(pool.mul({x, y}), std::vector<ExprId>{x, y}, pool);
  ASSERT_TRUE(f.has_program());
  std::vector<double> out(2);
  f.call_batch_flat(std::vector<double>{1, 2, 3, 4}, out);
  EXPECT_EQ(out, (std::vector<double>{3.0, 8.0}));
  const std::vector<double> xs{1, 2}, ys{3, 4};
  const std::vector<std::span<const double>> columns{xs, ys};
  std::fill(out.begin(), out.end(), 0.0);
  f.call_batch(columns, out);
  EXPECT_EQ(out, (std::vector<double>{3.0, 8.0}));

  // Without inputs the function is evaluated once per point, by both forms.
  CompiledFn constant = compile_expr(pool.add({n(1), pool.rational(BigInt(1), BigInt(2))}), {}, pool);
  EXPECT_EQ(constant.call({}), 1.5);
  std::vector<double> three(3, 0.0);
  constant.call_batch_flat({}, three);
  EXPECT_EQ(three, (std::vector<double>{1.5, 1.5, 1.5}));
  std::fill(three.begin(), three.end(), 0.0);
  constant.call_batch({}, three);
  EXPECT_EQ(three, (std::vector<double>{1.5, 1.5, 1.5}));
  // Empty columns and an empty output evaluate nothing.
  std::vector<double> none;
  const std::vector<std::span<const double>> empty_columns{std::span<const double>(), std::span<const double>()};
  f.call_batch(empty_columns, none);
}

// A batch evaluates a block of points at a time, each instruction over the
// block in turn: every point gets its per-point value whatever its place in
// its block, for every call the table gives a double kernel, at batch sizes
// around one block. Signed zeros, infinities and NaN come round in the first
// input, which also starts a sum with the call.
TEST_F(Compiled, BlocksGiveThePerPointValues) {
  const ExprId z = pool.symbol("z", Domain::Real);
  const std::vector<ExprId> inputs{x, y, z};
  const double specials[] = {-0.0, 0.0, 1.0, -1.0, 0.5, -2.5, 3.0, 40.0, -INFINITY, INFINITY, kNaN, 0.75, -7.0};
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> value(-4.0, 4.0);
  const size_t block = Program::kBlock;
  int calls = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    for (size_t n_args = std::max<size_t>(1, row.arity.min); n_args <= row.arity.max; ++n_args) {
      if (!point_kernel(row.head, n_args)) continue;
      ++calls;
      const ExprId call = fn(row.name(), std::vector<ExprId>(inputs.begin(), inputs.begin() + n_args));
      for (const ExprId e : {call, pool.add({x, call}), pool.add({call, pool.mul({x, y}), n(0)})}) {
        CompiledFn f = compile_expr(e, inputs, pool);
        ASSERT_TRUE(f.has_program()) << to_plain(pool, e);
        for (const size_t n_points : {size_t{0}, size_t{1}, block - 1, block, block + 1}) {
          std::vector<double> flat(3 * n_points);
          for (size_t j = 0; j < n_points; ++j) {
            flat[j] = specials[j % std::size(specials)];
            flat[n_points + j] = value(rng);
            flat[2 * n_points + j] = j % 5 == 0 ? -0.0 : value(rng);
          }
          std::vector<double> batch(n_points, 1234.5);
          f.call_batch_flat(flat, batch);
          for (size_t j = 0; j < n_points; ++j) {
            const std::vector<double> point{flat[j], flat[n_points + j], flat[2 * n_points + j]};
            const std::string what = to_plain(pool, e) + " at point " + std::to_string(j) + " of " +
                                     std::to_string(n_points);
            expect_same(batch[j], f.call_by_walk(point), what);
          }
        }
      }
    }
  }
  EXPECT_EQ(calls, 28);  // every row at every count it takes
}

TEST_F(Compiled, CallSizesAreContracts) {
  CompiledFn f = compile_expr(pool.mul({x, y}), std::vector<ExprId>{x, y}, pool);
  std::vector<double> out(2);
  const std::vector<double> two{1, 2}, three{1, 2, 3};
  const std::vector<std::pair<std::function<void()>, std::string>> t = {
      {[&] { f.call(three); }, "expected 2 inputs, got 3"},
      {[&] { f.call_by_walk(std::vector<double>{1}); }, "expected 2 inputs, got 1"},
      {[&] { f.call_batch(std::vector<std::span<const double>>{two}, out); }, "expected 2 input arrays, got 1"},
      {[&] { f.call_batch(std::vector<std::span<const double>>{two, three}, out); },
       "all input arrays must have the same length"},
      {[&] { f.call_batch_flat(three, out); }, "inputs_flat length 3 != n_inputs(2) * n_points(2)"},
  };
  for (const auto& [call, message] : t) EXPECT_EQ(testing::contract_message(call), message);
  EXPECT_EQ(testing::contract_message([&] { compile_expr(pool.len() + 5, {}, pool); }), testing::kOutOfRange);
}

TEST_F(Compiled, OutlivesItsPool) {
  std::optional<CompiledFn> f;
  {
    ExprPool scratch;
    const ExprId t = scratch.symbol("t", Domain::Real);
    f = compile_expr(scratch.add({scratch.pow(t, scratch.integer_i64(2)), scratch.func("cos", {t})}),
                     std::vector<ExprId>{t}, scratch);
  }
  EXPECT_EQ(f->call(std::vector<double>{0.5}), (0.0 + std::pow(0.5, 2.0)) + std::cos(0.5));
}

// --- random expressions ------------------------------------------------------------

// A random DAG: each new node draws its children from the nodes made so far,
// so sub-expressions are shared.
ExprId random_dag(ExprPool& pool, std::mt19937_64& rng, const std::vector<ExprId>& leaves, int size,
                  bool with_piecewise) {
  std::vector<ExprId> made = leaves;
  auto pick = [&] { return made[std::uniform_int_distribution<size_t>(0, made.size() - 1)(rng)]; };
  // (The incomplete elliptic integrals are left to
  // CallsOfSeveralArgumentsRunAsCode.)
  const char* unary[] = {"sin",  "cos",  "exp",  "log",  "sqrt", "tan",  "abs",   "gamma", "sinh",      "cosh",
                         "tanh", "asin", "acos", "atan", "erf",  "erfc", "sign",  "floor", "ceil",      "round",
                         "EllipticK"};
  const char* binary[] = {"atan2", "min", "max"};
  for (int i = 0; i < size; ++i) {
    ExprId e;
    switch (std::uniform_int_distribution<int>(0, with_piecewise ? 8 : 7)(rng)) {
      case 0: e = pool.add({pick(), pick()}); break;
      case 1: e = pool.add({pick(), pick(), pick()}); break;
      case 2: e = pool.mul({pick(), pick()}); break;
      case 3: e = pool.pow(pick(), pool.integer_i64(std::uniform_int_distribution<int>(-3, 3)(rng))); break;
      case 4: e = pool.pow(pick(), pick()); break;
      case 5: e = pool.func(unary[std::uniform_int_distribution<size_t>(0, std::size(unary) - 1)(rng)], {pick()}); break;
      case 6: e = pool.func(binary[std::uniform_int_distribution<size_t>(0, std::size(binary) - 1)(rng)], {pick(), pick()}); break;
      case 7: e = pool.rational(BigInt(std::uniform_int_distribution<int>(-9, 9)(rng)), BigInt(7)); break;
      default: e = pool.piecewise({{pool.gt(pick(), pick()), pick()}}, pick()); break;
    }
    made.push_back(e);
  }
  // The root sums the last few so most of the DAG is reached.
  return pool.add({made[made.size() - 1], made[made.size() - 2], made[made.size() - 3]});
}

// The straight-line code, the snapshot walk and the point evaluator give the
// same double, bit for bit, NaN for NaN, for every function of the table
// (with Piecewise the walk serves).
TEST_F(Compiled, CodeWalkAndPointEvaluatorAgree) {
  std::mt19937_64 rng(20241);
  const ExprId z = pool.symbol("z", Domain::Real);
  const std::vector<ExprId> inputs{x, y, z};
  const std::vector<ExprId> leaves{x, y, z, n(2), n(-1), pool.float_(0.5, 53)};
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  int with_code = 0;
  for (int round = 0; round < 60; ++round) {
    const bool piecewise = round % 3 == 2;
    const ExprId e = random_dag(pool, rng, leaves, 25, piecewise);
    CompiledFn f = compile_expr(e, inputs, pool);
    with_code += f.has_program();
    std::vector<double> flat(3 * 17);
    for (double& v : flat) v = value(rng);
    std::vector<double> batch(17);
    f.call_batch_flat(flat, batch);
    for (size_t j = 0; j < 17; ++j) {
      const std::vector<double> point{flat[j], flat[17 + j], flat[34 + j]};
      const std::string what = "seed 20241 round " + std::to_string(round) + " point " + std::to_string(j);
      const double by_walk = f.call_by_walk(point);
      expect_same(f.call(point), by_walk, what);
      expect_same(batch[j], by_walk, what + " (batch)");
      const std::optional<double> p = eval_expr(e, {{x, point[0]}, {y, point[1]}, {z, point[2]}}, pool);
      expect_same(by_walk, p.value_or(kNaN), what + " (point evaluator) " + to_plain(pool, e) + " at " + std::to_string(point[0]) + " " + std::to_string(point[1]));
    }
  }
  EXPECT_GT(with_code, 30);
}

// An MPFR reference of the expressions random_positive builds.
BigFloat mpfr_value(const ExprPool& pool, ExprId e, const std::map<ExprId, double>& at) {
  const ExprNode& n = pool.node(e);
  BigFloat r(256);
  mpfr_ptr out = r.get_mutable();
  switch (n.kind()) {
    case NodeKind::Symbol: mpfr_set_d(out, at.at(e), MPFR_RNDN); break;
    case NodeKind::Integer: mpfr_set_z(out, n.as<IntegerNode>().value.get(), MPFR_RNDN); break;
    case NodeKind::Rational: mpfr_set_q(out, n.as<RationalNode>().value.get(), MPFR_RNDN); break;
    case NodeKind::Add:
      mpfr_set_zero(out, 1);
      for (ExprId t : n.as<AddNode>().terms) mpfr_add(out, out, mpfr_value(pool, t, at).get(), MPFR_RNDN);
      break;
    case NodeKind::Mul:
      mpfr_set_ui(out, 1, MPFR_RNDN);
      for (ExprId t : n.as<MulNode>().factors) mpfr_mul(out, out, mpfr_value(pool, t, at).get(), MPFR_RNDN);
      break;
    case NodeKind::Pow:
      mpfr_pow(out, mpfr_value(pool, n.as<PowNode>().base, at).get(),
               mpfr_value(pool, n.as<PowNode>().exponent, at).get(), MPFR_RNDN);
      break;
    default: {
      const auto& f = n.as<FuncNode>();
      BigFloat a = mpfr_value(pool, f.args[0], at);
      if (f.name == "exp") mpfr_exp(out, a.get(), MPFR_RNDN);
      else if (f.name == "log") mpfr_log(out, a.get(), MPFR_RNDN);
      else if (f.name == "sqrt") mpfr_sqrt(out, a.get(), MPFR_RNDN);
      else if (f.name == "sin") mpfr_sin(out, a.get(), MPFR_RNDN);
      else mpfr_cos(out, a.get(), MPFR_RNDN);
      break;
    }
  }
  return r;
}

// Positive values throughout (inputs in [0.5, 2], sums of positive terms,
// logs of values above 1, sines shifted by 2), so no step cancels and the
// double result is within a small multiple of the rounding unit.
ExprId random_positive(ExprPool& pool, std::mt19937_64& rng, const std::vector<ExprId>& inputs, int depth) {
  auto below = [&] { return random_positive(pool, rng, inputs, depth - 1); };
  const int choice = depth == 0 ? 0 : std::uniform_int_distribution<int>(0, 8)(rng);
  switch (choice) {
    case 0: return inputs[std::uniform_int_distribution<size_t>(0, inputs.size() - 1)(rng)];
    case 1: return pool.add({below(), below()});
    case 2: return pool.mul({below(), below(), pool.rational(BigInt(3), BigInt(7))});
    case 3: return pool.pow(below(), pool.integer_i64(std::uniform_int_distribution<int>(-2, 3)(rng)));
    case 4: return pool.func("sqrt", {below()});
    case 5: return pool.func("log", {pool.add({pool.integer_i64(2), below()})});
    case 6: return pool.func("exp", {pool.pow(below(), pool.integer_i64(-1))});
    case 7: return pool.add({pool.integer_i64(2), pool.func("sin", {below()})});
    default: return pool.add({pool.integer_i64(2), pool.func("cos", {below()})});
  }
}

TEST_F(Compiled, AgreesWithMpfr) {
  std::mt19937_64 rng(777);
  const std::vector<ExprId> inputs{x, y};
  std::uniform_real_distribution<double> value(0.5, 2.0);
  for (int round = 0; round < 40; ++round) {
    const ExprId e = random_positive(pool, rng, inputs, 4);
    CompiledFn f = compile_expr(e, inputs, pool);
    for (int j = 0; j < 5; ++j) {
      const double xv = value(rng), yv = value(rng);
      const double got = f.call(std::vector<double>{xv, yv});
      const BigFloat want = mpfr_value(pool, e, {{x, xv}, {y, yv}});
      const double w = want.to_double();
      EXPECT_LE(std::fabs(got - w), 1e-12 * std::fabs(w))
          << "seed 777 round " << round << ": " << to_plain(pool, e) << " at " << xv << ", " << yv;
    }
  }
}

TEST(CompileNative, IsNotAvailable) {
  EXPECT_FALSE(jit_is_available());
  const JitError e = compile_native();
  EXPECT_EQ(e.kind(), JitErrorKind::NotAvailable);
  EXPECT_EQ(e.message().rfind("JIT not available: ", 0), 0u);
  EXPECT_STREQ(e.code(), "E-JIT-004");
}

}  // namespace
}  // namespace quorvane
