/*
 * Builds and combines quotients of polynomials in t over Q(x), keeping them in the one canonical
 * form that structural equality relies on. Operands with denominator 1 stay with the dense
 * polynomial routines. Other quotients, sums and products are cleared to integer polynomials in t
 * and x and come back through texpr_from_fraction, which turns to canonical_by_euclid when FLINT
 * yields no gcd.
 */
#include "core/risch/texpr.hpp"

#include <utility>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/risch/texpr_fraction.hpp"

namespace quorvane {

namespace {

const RatFnField kQx{};

bool is_one_poly(const TPoly& p) { return p.size() == 1 && p[0] == RatFn::constant(1); }

}  // namespace

TExpr::TExpr(TPoly numerator, TPoly denominator) {
  TPoly n = poly_trim(kQx, std::move(numerator)), d = poly_trim(kQx, std::move(denominator));
  if (d.empty()) contract_fail("TExpr: zero denominator");
  // num_ is still empty here, so 0/d becomes (empty, [1]) whatever d was.
  if (n.empty()) {
    den_ = TPoly{RatFn::constant(1)};
    return;
  }
  // A denominator of degree 0 in t shares no factor of positive degree with
  // anything: only the scaling to 1 is left.
  if (d.size() == 1) {
    // d[0] is nonzero after trimming, so the inverse exists: (t + 1)/x becomes (1/x)·t + 1/x over
    // 1.
    if (!is_one_poly(d)) n = poly_scale(kQx, n, *kQx.inv(d[0]));
    num_ = std::move(n);
    den_ = TPoly{RatFn::constant(1)};
    return;
  }
  const MpolyCtxRef ctx = bivariate_context();
  *this = texpr_from_fraction(tpoly_quotient_fraction(n, d, ctx));
}

TExpr TExpr::canonical_by_euclid(TPoly numerator, TPoly denominator) {
  TPoly n = poly_trim(kQx, std::move(numerator)), d = poly_trim(kQx, std::move(denominator));
  if (d.empty()) contract_fail("TExpr: zero denominator");
  if (n.empty()) return TExpr();
  if (d.size() > 1) {
    std::optional<TPoly> g = poly_try_gcd(kQx, n, d);
    if (!g) contract_fail("nonzero ℚ(x) leading coeff is invertible");
    // A gcd of size 1 is a unit of Q(x); dividing by it would lower no degree, and the scaling
    // below settles units.
    if (g->size() > 1) {
      n = std::move(poly_divrem(kQx, n, *g).quotient);
      d = std::move(poly_divrem(kQx, d, *g).quotient);
    }
  }
  // Both parts take the same factor, so the value is unchanged: t/(2t + 2) becomes (t/2)/(t + 1).
  if (!kQx.eq(d.back(), kQx.one())) {
    std::optional<RatFn> c = kQx.inv(d.back());
    if (!c) contract_fail("nonzero ℚ(x) leading coeff is invertible");
    n = poly_scale(kQx, n, *c);
    d = poly_scale(kQx, d, *c);
  }
  return TExpr(Canonical{}, std::move(n), std::move(d));
}

TExpr TExpr::from_ratfn(RatFn r) {
  if (r.is_zero()) return TExpr();
  return TExpr(Canonical{}, TPoly{std::move(r)}, TPoly{RatFn::constant(1)});
}

TExpr TExpr::from_i64(int64_t n) { return from_ratfn(RatFn::constant(n)); }

TExpr TExpr::theta() { return TExpr(Canonical{}, TPoly{RatFn(), RatFn::constant(1)}, TPoly{RatFn::constant(1)}); }

TExpr TExpr::monomial(uint64_t t_power, uint64_t x_power, const BigRat& c) {
  if (c.is_zero()) return TExpr();
  // Both powers are checked before the vectors are sized by them. Powers 1 and 2 with c = 3 give
  // [0, 3x²].
  check_field_poly_degree(t_power);
  check_field_poly_degree(x_power);
  QPoly xs(static_cast<size_t>(x_power));
  xs.push_back(c);
  TPoly ts(static_cast<size_t>(t_power));
  ts.push_back(RatFn::from_poly(xs));
  return TExpr(Canonical{}, std::move(ts), TPoly{RatFn::constant(1)});
}

TExpr TExpr::add(const TExpr& a, const TExpr& b) {
  if (a.is_zero()) return b;
  if (b.is_zero()) return a;
  // Over a common denominator of 1 the sum is already canonical.
  if (is_one_poly(a.den_) && is_one_poly(b.den_)) return TExpr(Canonical{}, poly_add(kQx, a.num_, b.num_), a.den_);
  // Cross-multiplying leaves common factors: 1/t + 1/t arrives as 2t/t², which texpr_from_fraction
  // reduces to 2/t.
  const MpolyCtxRef ctx = bivariate_context();
  const TExprFraction fa = texpr_to_fraction(a, ctx), fb = texpr_to_fraction(b, ctx);
  return texpr_from_fraction({FlintMpoly::add(FlintMpoly::mul(fa.num, fb.den), FlintMpoly::mul(fb.num, fa.den)),
                              FlintMpoly::mul(fa.den, fb.den)});
}

TExpr TExpr::sub(const TExpr& a, const TExpr& b) { return add(a, neg(b)); }

TExpr TExpr::mul(const TExpr& a, const TExpr& b) {
  if (a.is_zero() || b.is_zero()) return TExpr();
  if (is_one_poly(a.den_) && is_one_poly(b.den_)) return TExpr(Canonical{}, poly_mul(kQx, a.num_, b.num_), a.den_);
  const MpolyCtxRef ctx = bivariate_context();
  const TExprFraction fa = texpr_to_fraction(a, ctx), fb = texpr_to_fraction(b, ctx);
  return texpr_from_fraction({FlintMpoly::mul(fa.num, fb.num), FlintMpoly::mul(fa.den, fb.den)});
}

// A sign change keeps the denominator monic and adds no common factor, so no gcd is needed.
TExpr TExpr::neg(const TExpr& a) { return TExpr(Canonical{}, poly_neg(kQx, a.num_), a.den_); }

std::optional<TExpr> TExpr::inv(const TExpr& a) {
  if (a.is_zero()) return std::nullopt;
  // The swapped denominator need not be monic, so this takes the normalising constructor: 2t
  // inverts to (1/2)/t.
  return TExpr(a.den_, a.num_);
}

}  // namespace quorvane
