// The plain text of an expression, read back by the infix parser, is the same
// expression up to how the parser spells numbers (-3 as -1·3, a/b as
// a·b^-1), so it has the same value: exactly where the expression is
// rational, in double precision elsewhere. Random expressions mix every
// shape the printer must parenthesise: negative and fractional bases, powers
// of powers, power exponents, rational exponents, negation, floats of both
// signs and function calls.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/numeric_eval/eval_expr.hpp"
#include "core/parse/parse_error.hpp"
#include "core/parse/parser.hpp"
#include "core/render/display.hpp"
#include "tests/cpp/support/exact_eval.hpp"

namespace quorvane {
namespace {

class RandomExpr {
 public:
  RandomExpr(ExprPool& pool, uint64_t seed) : pool_(pool), rng_(seed) {}

  ExprId operator()(int depth) {
    if (depth <= 0 || pick(0, 9) < 2) return leaf();
    switch (pick(0, 9)) {
      case 0:
      case 1: return pool_.add({(*this)(depth - 1), (*this)(depth - 1), (*this)(depth - 1)});
      case 2:
      case 3: return pool_.mul({(*this)(depth - 1), (*this)(depth - 1)});
      case 4: return pool_.pow((*this)(depth - 1), pool_.integer_i64(pick(-3, 3)));
      case 5: return pool_.pow(leaf(), pool_.rational_i32(pick(-2, 2) * 2 + 1, pick(2, 3)));
      case 6: return pool_.pow(leaf(), pool_.pow(pool_.integer_i64(pick(1, 2)), pool_.integer_i64(pick(-1, 2))));
      case 7: return pool_.mul({pool_.integer_i64(-1), (*this)(depth - 1)});
      case 8: return pool_.pow(pool_.pow((*this)(depth - 1), pool_.integer_i64(pick(-2, 2))),
                               pool_.integer_i64(pick(-2, 2)));
      default: {
        static const char* const kNames[] = {"sin", "cos", "exp", "atan"};
        return pool_.func(kNames[pick(0, 3)], {(*this)(depth - 1)});
      }
    }
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  ExprId leaf() {
    static const char* const kSymbols[] = {"x", "y", "z"};
    // Both decimal forms: positional and with an exponent of either sign.
    static const double kFloats[] = {2.5, -1.25, 0.375, -3.0, 1e-3, -6.25e-5, 2.5e20, -1.5e17};
    switch (pick(0, 4)) {
      case 0:
      case 1: return pool_.symbol(kSymbols[pick(0, 2)], Domain::Real);
      case 2: return pool_.integer_i64(pick(-5, 5));
      case 3: {
        int den = pick(2, 5);
        int num = pick(-7, 7);
        if (num % den == 0) ++num;
        return pool_.rational_i32(num, den);
      }
      default: return pool_.float_(kFloats[pick(0, static_cast<int>(std::size(kFloats)) - 1)], 53);
    }
  }

  ExprPool& pool_;
  std::mt19937_64 rng_;
};

bool same_double(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return a.has_value() == b.has_value();
  if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && std::isnan(*b);
  if (std::isinf(*a) || std::isinf(*b)) return *a == *b;
  return std::fabs(*a - *b) <= 1e-9 * std::max(1.0, std::fabs(*a));
}

TEST(PlainRoundTrip, RandomExpressionsReadBackWithTheirValue) {
  ExprPool pool;
  SymbolTable symbols;
  const ExprId x = pool.symbol("x", Domain::Real);
  const ExprId y = pool.symbol("y", Domain::Real);
  const ExprId z = pool.symbol("z", Domain::Real);
  symbols = {{"x", x}, {"y", y}, {"z", z}};
  RandomExpr random(pool, 20261214);
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> numerator(1, 40), denominator(1, 9);
  int exact_checks = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const ExprId e = random(1 + trial % 4);
    const std::string text = to_plain(pool, e);
    ExprId back;
    try {
      back = parse_expr(text, pool, symbols);
    } catch (const ParseError& error) {
      FAIL() << text << " does not parse: " << parse_error_text(error);
    }
    // Positive points: rational exponents of symbols stay real.
    std::map<ExprId, BigRat> point;
    EvalBindings bindings;
    for (ExprId s : {x, y, z}) {
      BigRat v(BigInt(numerator(rng)), BigInt(denominator(rng)));
      bindings[s] = v.to_double();
      point.emplace(s, std::move(v));
    }
    const auto want = testing::exact_eval(pool, e, point);
    // The parser spells a negative exponent as a product (x^-1 is x^(-1·1)),
    // which the exact evaluator leaves alone; the double check covers those.
    const auto got = want ? testing::exact_eval(pool, back, point) : std::nullopt;
    if (got) {
      EXPECT_EQ(*got, *want) << text;
      ++exact_checks;
    }
    EXPECT_TRUE(same_double(eval_expr(back, bindings, pool), eval_expr(e, bindings, pool))) << text;
  }
  EXPECT_GT(exact_checks, 200);  // the exact comparison is not vacuous
}

}  // namespace
}  // namespace quorvane
