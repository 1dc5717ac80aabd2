// Tower levels: the canonical form of TExpr, the derivations by hand, and
// the derivation laws (additivity, Leibniz, quotient rule, the values on x
// and t that fix a derivation) on random elements of both kinds of level.
#include <gtest/gtest.h>

#include <string>

#include "core/algebra/alg_ext.hpp"
#include "core/risch/tower_field.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/tower_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;

RatFn rf(QPoly n, QPoly d = qp_int({1})) { return RatFn(std::move(n), std::move(d)); }
const RatFn kX = RatFn::from_poly(qp_int({0, 1}));

TEST(TExpr, CanonicalForm) {
  // x / 2x = 1/2.
  const TExpr half(TPoly{kX}, TPoly{rf(qp_int({0, 2}))});
  EXPECT_EQ(half.numerator(), TPoly{RatFn(qp({"1/2"}), qp_int({1}))});
  EXPECT_EQ(half.denominator(), TPoly{RatFn::constant(1)});
  // t / t = 1; (x t + x) / (2t + 2) = x/2; the denominator made monic in t.
  EXPECT_EQ(TExpr(TExpr::theta().numerator(), TExpr::theta().numerator()), TExpr::from_i64(1));
  EXPECT_EQ(TExpr(TPoly{kX, kX}, TPoly{RatFn::constant(2), RatFn::constant(2)}),
            TExpr::from_ratfn(rf(qp({"0", "1/2"}))));
  const TExpr monic(TPoly{RatFn::constant(1)}, TPoly{RatFn(), kX});  // 1/(x t)
  EXPECT_EQ(monic.numerator(), TPoly{rf(qp_int({1}), qp_int({0, 1}))});
  EXPECT_EQ(monic.denominator(), (TPoly{RatFn(), RatFn::constant(1)}));
  // Trailing zeros go; zero is (empty, [1]).
  const TExpr zero(TPoly{RatFn(), RatFn()}, TPoly{kX, kX});
  EXPECT_TRUE(zero.is_zero());
  EXPECT_EQ(zero.denominator(), TPoly{RatFn::constant(1)});
  EXPECT_EQ(TExpr(TPoly{kX, RatFn()}, TPoly{RatFn::constant(1), RatFn()}), TExpr::from_ratfn(kX));
  for (const TPoly& bad : {TPoly{}, TPoly{RatFn()}, TPoly{RatFn(), RatFn()}}) {
    EXPECT_EQ(testing::contract_message([&] { TExpr e(TPoly{kX}, bad); }), "TExpr: zero denominator");
  }
  EXPECT_EQ(TExpr::theta().numerator(), (TPoly{RatFn(), RatFn::constant(1)}));
  EXPECT_EQ(TExpr::theta().denominator(), TPoly{RatFn::constant(1)});
  // 3x·t^2.
  EXPECT_EQ(TExpr::monomial(2, 1, BigRat::from_i64(3)).numerator(), (TPoly{RatFn(), RatFn(), rf(qp_int({0, 3}))}));
  EXPECT_TRUE(TExpr::monomial(2, 1, BigRat()).is_zero());
  EXPECT_THROW(TExpr::monomial(uint64_t(1) << 40, 0, BigRat::from_i64(1)), LimitExceeded);
}

TEST(TExpr, Arithmetic) {
  const TExpr t = TExpr::theta();
  const TExpr a(TPoly{kX, RatFn::constant(1)}, TPoly{RatFn::constant(3), kX});
  EXPECT_TRUE(TExpr::add(a, TExpr::neg(a)).is_zero());
  EXPECT_EQ(TExpr::add(a, TExpr::neg(a)).denominator(), TPoly{RatFn::constant(1)});
  EXPECT_TRUE(TExpr::sub(a, a).is_zero());
  EXPECT_FALSE(TExpr::inv(TExpr()).has_value());
  EXPECT_EQ(*TExpr::inv(t), TExpr(TPoly{RatFn::constant(1)}, TPoly{RatFn(), RatFn::constant(1)}));
  EXPECT_EQ(TExpr::mul(*TExpr::inv(a), a), TExpr::from_i64(1));
  // (t + x)/(x t + 3) + 1 = (t + x + x t + 3)/(x t + 3), monic: /x.
  const TExpr sum = TExpr::add(a, TExpr::from_i64(1));
  EXPECT_EQ(sum.denominator(), (TPoly{rf(qp_int({3}), qp_int({0, 1})), RatFn::constant(1)}));
  EXPECT_TRUE(TExpr::eq(TExpr::mul(sum, TExpr::from_i64(0)), TExpr()));
}

TEST(TowerDerivation, ByHand) {
  const ExpTowerField exp_x(RatFn::constant(1));  // t = exp(x)
  const LogTowerField log_x(rf(qp_int({1}), qp_int({0, 1})));  // t = log(x)
  const TExpr t = TExpr::theta();
  EXPECT_EQ(exp_x.derivative(t), t);
  // D(1/t) = −1/t, stored as ([−1], [0, 1]).
  const TExpr d_inv = exp_x.derivative(*TExpr::inv(t));
  EXPECT_EQ(d_inv.numerator(), TPoly{RatFn::constant(-1)});
  EXPECT_EQ(d_inv.denominator(), (TPoly{RatFn(), RatFn::constant(1)}));
  // D(x t) = (1 + x) t.
  EXPECT_EQ(exp_x.derivative(TExpr::monomial(1, 1, BigRat::from_i64(1))),
            TExpr(TPoly{RatFn(), rf(qp_int({1, 1}))}, TPoly{RatFn::constant(1)}));
  EXPECT_EQ(log_x.derivative(t), TExpr::from_ratfn(rf(qp_int({1}), qp_int({0, 1}))));
  // D(t^2) = (2/x) t.
  EXPECT_EQ(log_x.derivative(TExpr::monomial(2, 0, BigRat::from_i64(1))),
            TExpr(TPoly{RatFn(), rf(qp_int({2}), qp_int({0, 1}))}, TPoly{RatFn::constant(1)}));
  const RatFn c = rf(qp_int({1, 2}), qp_int({5, 0, 1}));
  EXPECT_EQ(exp_x.derivative(TExpr::from_ratfn(c)), TExpr::from_ratfn(RatFn::derivative(c)));
  EXPECT_EQ(log_x.derivative(TExpr::from_ratfn(c)), TExpr::from_ratfn(RatFn::derivative(c)));
  EXPECT_TRUE(exp_x.derivative(TExpr()).is_zero());
  // Trailing zeros dropped: D(t + 5) on a log level has degree 0 in t.
  EXPECT_EQ(log_x.derivative(TExpr(TPoly{RatFn::constant(5), RatFn::constant(1)}, TPoly{RatFn::constant(1)})),
            TExpr::from_ratfn(rf(qp_int({1}), qp_int({0, 1}))));
  EXPECT_TRUE(exp_x.derivative(TExpr::from_i64(5)).is_zero());
}

// A derivation of Q(x)(t) is fixed by additivity, the Leibniz rule and its
// values on x and t; these, and the quotient rule on 1/b, hold on random
// elements.
template <class Level>
void check_derivation_laws(const Level& level, const TExpr& dt, uint64_t seed) {
  RandomRationals r(seed);
  EXPECT_EQ(level.derivative(TExpr::theta()), dt);
  EXPECT_EQ(level.derivative(TExpr::from_ratfn(kX)), TExpr::from_i64(1));
  EXPECT_TRUE(level.derivative(TExpr::from_i64(7)).is_zero());
  for (int trial = 0; trial < 25; ++trial) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
    const TExpr a = random_texpr(r, 3, 1), b = random_texpr(r, 3, 1);
    const TExpr da = level.derivative(a), db = level.derivative(b);
    EXPECT_EQ(level.derivative(TExpr::add(a, b)), TExpr::add(da, db));
    EXPECT_EQ(level.derivative(TExpr::mul(a, b)), TExpr::add(TExpr::mul(da, b), TExpr::mul(a, db)));
    if (!b.is_zero()) {
      const TExpr inv_b = *TExpr::inv(b);
      EXPECT_EQ(level.derivative(inv_b), TExpr::neg(TExpr::mul(db, TExpr::mul(inv_b, inv_b))));
    }
  }
}

TEST(TowerDerivation, LawsOnRandomElements) {
  const ExpTowerField e = exp_x_squared();
  // D t = 2x·t.
  check_derivation_laws(e, TExpr::mul(TExpr::from_ratfn(rf(qp_int({0, 2}))), TExpr::theta()), 31);
  const LogTowerField l = log_x_squared_plus_one();
  check_derivation_laws(l, TExpr::from_ratfn(rf(qp_int({0, 2}), qp_int({1, 0, 1}))), 32);
}

// A level is a Field, so an algebraic extension stands over it: sqrt(t) over
// Q(x)(exp(x)) squares back to t and inverts.
TEST(TowerField, CarriesAnAlgebraicExtension) {
  const ExpTowerField level(RatFn::constant(1));
  const AlgExt<ExpTowerField> k(level, {TExpr::neg(TExpr::theta()), TExpr(), TExpr::from_i64(1)});
  const AlgExt<ExpTowerField>::Element s{TExpr(), TExpr::from_i64(1)};
  EXPECT_EQ(k.mul(s, s), k.from_base(TExpr::theta()));
  const auto inv = k.inv(s);
  ASSERT_TRUE(inv.has_value());
  EXPECT_EQ(k.mul(*inv, s), k.one());
  EXPECT_GT(level.size_bits(TExpr::theta()), 0u);
}

}  // namespace
}  // namespace quorvane
