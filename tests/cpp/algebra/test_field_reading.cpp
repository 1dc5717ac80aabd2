// The one conversion walk and its field reading: readings over Q, a number
// field and Q(x) checked against an exact evaluator and against each other
// at random points; the shape judged before any size cap; refusals as absent
// results; several roots sharing nodes; the walk's own contract (each node
// once, first failure in operand order, the budget).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/field_reading.hpp"
#include "core/algebra/number_field.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

using namespace test;

constexpr ReadingRules kSignedRules{true, false, -64, 64};

class FieldReadingTest : public ExprFixture {
 protected:
  ExprId q(int64_t a, int64_t b) { return pool.rational(BigInt(a), BigInt(b)); }

  std::optional<BigRat> over_q(ExprId e, const ReadingRules& rules = kSignedRules) {
    return read_in_field(pool, e, RationalField{}, rules);
  }
};

// Over Q and over Q(x): random rational expressions, read and evaluated
// exactly, agree wherever the expression has a value; Q(x) is read twice, as
// canonical RatFns and as the unreduced pairs of expr_to_ratfn, and the two
// are the same fraction.
TEST_F(FieldReadingTest, ReadingsAgreeWithExactEvaluation) {
  std::mt19937_64 rng(31);
  RandomRationals r(32);
  const RatFnField qx;
  const FieldReading<RatFnField>::Atoms atoms{{x, RatFn::from_poly(qp_int({0, 1}))}};
  int constants = 0, functions = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("seed 31, trial " + std::to_string(trial));
    const ExprId c = testing::random_expr(pool, rng, {n(2), q(-3, 4)}, 4);
    std::optional<BigRat> want_c = testing::exact_eval(pool, c, {});
    std::optional<BigRat> got_c = over_q(c);
    // A value the evaluator finds is the reading's; where it finds none
    // (a division by zero) the reading refuses too.
    ASSERT_EQ(got_c.has_value(), want_c.has_value());
    if (got_c) {
      EXPECT_EQ(*got_c, *want_c);
      ++constants;
    }

    const ExprId e = testing::random_expr(pool, rng, {x}, 4);
    std::optional<RatFn> f = read_in_field(pool, e, qx, kSignedRules, &atoms);
    std::optional<QRatFnPair> pair = expr_to_ratfn(pool, e, x);
    ASSERT_EQ(f.has_value(), pair.has_value());
    if (!f) continue;
    // Pair denominators are products of nonzero polynomials.
    ASSERT_FALSE(qpoly_is_zero(pair->denominator));
    EXPECT_EQ(*f, RatFn(pair->numerator, pair->denominator));
    const BigRat at = r.nonzero(6);
    std::optional<BigRat> want = testing::exact_eval(pool, e, {{x, at}});
    const BigRat den = qpoly_value(f->denominator(), at);
    if (!want || den.is_zero()) continue;
    EXPECT_EQ(qpoly_value(f->numerator(), at) / den, *want);
    ++functions;
  }
  EXPECT_GT(constants, 100);
  EXPECT_GT(functions, 100);
}

// Over the number field Q(a), a^3 = 2: the field's arithmetic and Q[a]
// fractions reduced in it afterwards give the same element.
TEST_F(FieldReadingTest, NumberFieldReadingAgreesWithReducedFractions) {
  const NumberField k(qp_int({-2, 0, 0, 1}));
  const ExprId a = pool.symbol("a", Domain::Real);
  const FieldReading<NumberField>::Atoms atoms{{a, qp_int({0, 1})}};
  std::mt19937_64 rng(41);
  int checked = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE("seed 41, trial " + std::to_string(trial));
    const ExprId e = testing::random_expr(pool, rng, {a}, 4);
    std::optional<QPoly> got = read_in_field(pool, e, k, kSignedRules, &atoms);
    std::optional<QRatFnPair> pair = expr_to_ratfn(pool, e, a);
    if (!pair) continue;
    const QPoly num = k.mul(pair->numerator, k.one());
    const QPoly den = k.mul(pair->denominator, k.one());
    // A denominator divisible by a^3 - 2 inverts a zero of the field.
    if (k.is_zero(den)) continue;
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(k.eq(*got, k.mul(num, *k.inv(den)))) << qpoly_text(*got);
    ++checked;
  }
  EXPECT_GT(checked, 100);
  // Integers beyond 64 bits reach the field through its embedding of Q.
  const BigInt big = BigInt::pow(BigInt(int64_t{3}), 100);
  EXPECT_EQ(read_in_field(pool, pool.mul({pool.integer(big), a}), k, kSignedRules, &atoms),
            (QPoly{BigRat(), BigRat(big)}));
  EXPECT_EQ(read_in_field(pool, pool.rational(BigInt(int64_t{-7}), big), k, kSignedRules, &atoms),
            (QPoly{BigRat(BigInt(int64_t{-7}), big)}));
}

TEST_F(FieldReadingTest, RulesAndRefusals) {
  struct Case {
    const char* what;
    ExprId e;
    ReadingRules rules;
    std::optional<BigRat> want;
  };
  const ReadingRules no_sums{false, false, -64, 64};
  const ReadingRules small_integers{true, true, -64, 64};
  const ReadingRules natural{true, false, 0, 64};
  const ReadingRules no_powers{true, false, 1, 0};
  const ExprId big = pool.integer(BigInt::pow(BigInt(int64_t{2}), 70));
  const Case cases[] = {
      {"2·3 + 1/2", pool.add({pool.mul({n(2), n(3)}), q(1, 2)}), kSignedRules, rat(13, 2)},
      {"2^-3", pool.pow(n(2), n(-3)), kSignedRules, rat(1, 8)},
      {"0^0", pool.pow(n(0), n(0)), kSignedRules, rat(1)},
      {"0^-1: the inverse of zero", pool.pow(n(0), n(-1)), kSignedRules, std::nullopt},
      {"2^65 past the range", pool.pow(n(2), n(65)), kSignedRules, std::nullopt},
      {"2^(1/2)", pool.pow(n(2), q(1, 2)), kSignedRules, std::nullopt},
      {"2^x", pool.pow(n(2), x), kSignedRules, std::nullopt},
      {"a symbol", pool.add({x, n(1)}), kSignedRules, std::nullopt},
      {"a float", pool.float_(0.5, 53), kSignedRules, std::nullopt},
      {"a function", pool.func("sin", {n(1)}), kSignedRules, std::nullopt},
      {"a sum without sums", pool.mul({n(3), pool.add({n(1), n(2)})}), no_sums, std::nullopt},
      {"a product without sums", pool.mul({n(3), q(1, 2)}), no_sums, rat(3, 2)},
      {"2^70 with small integers", big, small_integers, std::nullopt},
      {"2^70", pool.add({big, n(-1)}), kSignedRules, BigRat(BigInt::pow(BigInt(int64_t{2}), 70) - BigInt(int64_t{1}))},
      {"2^-1 with natural powers", pool.pow(n(2), n(-1)), natural, std::nullopt},
      {"3^2 without powers", pool.pow(n(3), n(2)), no_powers, std::nullopt},
      {"3·2 without powers", pool.mul({n(3), n(2)}), no_powers, rat(6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(over_q(c.e, c.rules), c.want);
  }
}

// The one exact rational square root: r ≥ 0 with r² = q for every square q
// (0 and big ones included); absent for a negative q and for a square times
// a prime, random rationals of several heights.
TEST(ExactRationalSqrt, SquaresAndNonSquares) {
  EXPECT_EQ(exact_rational_sqrt(BigRat()), BigRat());
  EXPECT_EQ(exact_rational_sqrt(BigRat(BigInt(4), BigInt(9))), BigRat(BigInt(2), BigInt(3)));
  EXPECT_FALSE(exact_rational_sqrt(BigRat::from_i64(-4)));
  EXPECT_FALSE(exact_rational_sqrt(BigRat(BigInt(4), BigInt(3))));
  RandomRationals r(7211);
  const int64_t primes[] = {2, 3, 5, 7, 1000003};
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("seed 7211, trial " + std::to_string(trial));
    const BigRat root = r.nonzero(8 + 40 * (trial % 4)).abs();
    const BigRat square = root * root;
    EXPECT_EQ(exact_rational_sqrt(square), root);
    EXPECT_FALSE(exact_rational_sqrt(-square));
    EXPECT_FALSE(exact_rational_sqrt(square * BigRat::from_i64(primes[trial % 5])));
  }
}

// Numbers over one radical α = d^(1/n): Σ c_i·α^i for i up to 3n, with α
// written as d^(1/n), as d^(i/n) or as sqrt(d), reads to the coordinates
// that α^n = d gives (α^i = d^(i div n)·α^(i mod n)), for negative d and
// negative powers too; two bases, a symbol or a degree past the cap have
// no radical.
TEST_F(FieldReadingTest, NumbersOverOneRadical) {
  std::mt19937_64 rng(7304);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("seed 7304, trial " + std::to_string(trial));
    const int64_t deg = 2 + static_cast<int64_t>(rng() % 6);
    const int64_t d = static_cast<int64_t>(rng() % 2 == 0 ? 1 : -1) * (2 + static_cast<int64_t>(rng() % 9));
    std::vector<BigRat> want(static_cast<size_t>(deg));
    std::vector<ExprId> terms;
    for (int64_t i = -deg; i <= 3 * deg; ++i) {
      const int64_t c = static_cast<int64_t>(rng() % 19) - 9;
      if (c == 0) continue;
      // Written d^(i/n) (the pool reduces i/n), or (d^(1/n))^i.
      const ExprId root = pw(n(d), q(1, deg));
      const ExprId power = i % 2 == 0 && i != 0 ? pw(n(d), q(i, deg)) : pw(root, n(i));
      terms.push_back(mul({n(c), power}));
      const int64_t r = ((i % deg) + deg) % deg, j = (i - r) / deg;
      BigRat f = BigRat::pow(BigRat::from_i64(d), static_cast<uint64_t>(j < 0 ? -j : j));
      if (j < 0) f = BigRat::from_i64(1) / f;
      want[static_cast<size_t>(r)] += BigRat::from_i64(c) * f;
    }
    if (terms.empty()) continue;
    const ExprId e = add(terms);
    const std::optional<RadicalOfNumber> radical = single_radical(pool, {e});
    ASSERT_TRUE(radical);
    ASSERT_EQ(radical->d, BigRat::from_i64(d));
    const std::optional<std::vector<QPoly>> got = exact_radical_values(pool, {e}, *radical);
    ASSERT_TRUE(got);
    // The reading's α may be a root of lower degree (d^(2/4) alone is d^(1/2)).
    const int64_t step = deg / radical->n;
    ASSERT_EQ(deg % radical->n, 0);
    for (int64_t i = 0; i < deg; ++i) {
      const BigRat& w = want[static_cast<size_t>(i)];
      if (i % step != 0) {
        EXPECT_TRUE(w.is_zero()) << i;
        continue;
      }
      const size_t k = static_cast<size_t>(i / step);
      EXPECT_EQ(k < (*got)[0].size() ? (*got)[0][k] : BigRat(), w) << i;
    }
  }
  EXPECT_FALSE(single_radical(pool, {add({pw(n(2), q(1, 3)), pw(n(3), q(1, 3))})}));
  EXPECT_FALSE(single_radical(pool, {pw(n(2), q(1, 67))}));
  EXPECT_FALSE(single_radical(pool, {n(5)}));
  const ExprId with_x = add({pw(n(2), q(1, 3)), x});
  const std::optional<RadicalOfNumber> r = single_radical(pool, {with_x});
  ASSERT_TRUE(r);
  EXPECT_FALSE(exact_radical_values(pool, {with_x}, *r));
  // sqrt(2) and 2^(1/3) are powers of 2^(1/6): their product is (2^(1/6))^5.
  const ExprId product = mul({pool.func("sqrt", {n(2)}), pw(n(2), q(1, 3))});
  const std::optional<RadicalOfNumber> sixth = single_radical(pool, {product});
  ASSERT_TRUE(sixth);
  EXPECT_EQ(sixth->n, 6);
  const std::optional<std::vector<QPoly>> v = exact_radical_values(pool, {product}, *sixth);
  ASSERT_TRUE(v);
  ASSERT_EQ((*v)[0].size(), 6u);
  EXPECT_EQ((*v)[0][5], BigRat::from_i64(1));
}

// The shape is judged before any arithmetic: a power past the caps is
// refused with LimitExceeded only in an expression that has a reading.
TEST_F(FieldReadingTest, ShapeBeforeSizeCaps) {
  const ReadingRules wide{true, false, 0, int64_t(1) << 62};
  const ExprId huge = pool.pow(n(3), pool.integer(BigInt(int64_t(1) << 62)));
  EXPECT_THROW(over_q(huge, wide), LimitExceeded);
  EXPECT_THROW(over_q(pool.add({huge, n(1)}), wide), LimitExceeded);
  // The symbol comes after the power in operand order and is still seen first.
  const ExprId late = pool.symbol("late", Domain::Real);
  ASSERT_GT(late, huge);
  EXPECT_FALSE(over_q(pool.add({huge, late}), wide).has_value());
  EXPECT_FALSE(over_q(pool.mul({pool.add({huge, n(1)}), pool.func("f", {n(1)})}), wide).has_value());
  // Several roots: one without a reading makes the whole answer absent, before
  // the other's power is formed.
  EXPECT_FALSE(read_all_in_field(pool, {huge, x}, RationalField{}, wide).has_value());
  EXPECT_THROW(read_all_in_field(pool, {huge, n(1)}, RationalField{}, wide), LimitExceeded);
}

// Roots that share nodes: each distinct node read once, a root that is also
// a sub-expression of another read once as well, values in root order.
TEST_F(FieldReadingTest, SeveralRootsShareTheirNodes) {
  ExprId doubled = pool.add({q(1, 3), n(1)});
  std::vector<ExprId> roots{n(5)};
  for (int k = 0; k < 300; ++k) {
    doubled = pool.add({doubled, doubled});
    if (k % 100 == 0) roots.push_back(doubled);
  }
  roots.push_back(doubled);
  roots.push_back(roots[1]);
  std::optional<std::vector<BigRat>> values = read_all_in_field(pool, roots, RationalField{}, kSignedRules);
  ASSERT_TRUE(values.has_value());
  const BigRat four_thirds = rat(4, 3);
  const std::vector<BigRat> want{rat(5), four_thirds * BigRat(BigInt(int64_t{2})),
                                 four_thirds * BigRat(BigInt::pow(BigInt(int64_t{2}), 101)),
                                 four_thirds * BigRat(BigInt::pow(BigInt(int64_t{2}), 201)),
                                 four_thirds * BigRat(BigInt::pow(BigInt(int64_t{2}), 300)),
                                 four_thirds * BigRat(BigInt(int64_t{2}))};
  EXPECT_EQ(*values, want);
}

// The walk charges its budget per node and a stop propagates: a refusal is
// absent, a budget's LimitExceeded is not.
TEST_F(FieldReadingTest, BudgetStopsAReading) {
  ExprId chain = x;
  for (int k = 0; k < 1000; ++k) chain = pool.add({chain, n(1)});
  const FieldReading<RationalField>::Atoms atoms{{x, rat(2)}};
  Budget small(100);
  EXPECT_THROW(read_in_field(pool, chain, RationalField{}, kSignedRules, &atoms, &small), LimitExceeded);
  Budget ample(100000);
  EXPECT_EQ(read_in_field(pool, chain, RationalField{}, kSignedRules, &atoms, &ample), rat(1002));
  EXPECT_GT(ample.used(), 1000u);
  EXPECT_LT(ample.used(), 2100u);
}

// A counting algebra over the walk itself: every product node is formed once
// however often it is shared, and the failure reported is the first in
// operand order (a Pow's exponent before its base).
struct CountingAlgebra {
  using Value = int64_t;
  int products = 0;
  Value leaf(ExprId, const ExprNode& n) {
    if (const auto* i = n.get_if<IntegerNode>()) return i->value.to_i64();
    if (const auto* s = n.get_if<SymbolNode>()) throw_unexpected_symbol(s->name);
    throw_unsupported_function("leaf");
  }
  Value zero() { return 0; }
  Value one() { return 1; }
  void add_into(Value& acc, Value&& t) { acc += t; }
  void finish_add(Value&) {}
  Value mul(const Value& a, const Value& b) {
    ++products;
    return a * b;
  }
  Value pow(const Value& a, uint32_t e) {
    Value r = 1;
    for (uint32_t i = 0; i < e; ++i) r *= a;
    return r;
  }
};

TEST_F(FieldReadingTest, TheWalkFormsEachNodeOnceAndReportsTheFirstFailure) {
  ExprId p = pool.add({n(1), n(0)});
  for (int k = 0; k < 40; ++k) p = pool.mul({p, pool.add({p, n(0)})});
  CountingAlgebra counting;
  EXPECT_NO_THROW(PolyWalk<CountingAlgebra>(pool, counting).run(p));
  EXPECT_EQ(counting.products, 40);

  auto kind_of = [&](ExprId e) {
    CountingAlgebra algebra;
    try {
      PolyWalk<CountingAlgebra>(pool, algebra).run(e);
    } catch (const ConversionError& err) {
      return err.kind();
    }
    ADD_FAILURE() << "no refusal";
    return ConversionErrorKind::ZeroDenominator;
  };
  // Operands stand in id order: 2·x before f before late.
  const ExprId two_x = pool.mul({n(2), x});
  const ExprId f = pool.func("f", {n(1)});
  const ExprId late = pool.symbol("late", Domain::Real);
  ASSERT_LT(two_x, f);
  ASSERT_LT(f, late);
  EXPECT_EQ(kind_of(pool.add({f, two_x})), ConversionErrorKind::UnexpectedSymbol);
  EXPECT_EQ(kind_of(pool.add({late, f})), ConversionErrorKind::UnsupportedFunction);
  EXPECT_EQ(kind_of(pool.pow(x, n(-1))), ConversionErrorKind::NegativeExponent);
  EXPECT_EQ(kind_of(pool.pow(f, x)), ConversionErrorKind::NonConstantExponent);
}

}  // namespace
}  // namespace quorvane
