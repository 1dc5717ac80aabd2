/*
 * Moves values between TExpr form and a quotient of two integer polynomials in t and x. Going in,
 * the denominators of the coefficients are cleared; coming back, the common factor is cancelled
 * and both parts are divided by the denominator's leading coefficient in t. The derivation works
 * on the cleared form directly.
 */
#include "core/risch/texpr_fraction.hpp"

#include <utility>
#include <vector>

#include "core/base/contract.hpp"

namespace quorvane {

TExprFraction tpoly_quotient_fraction(const TPoly& n, const TPoly& d, const MpolyCtxRef& ctx) {
  // (Pn / Sn) / (Pd / Sd) = (Pn·Sd) / (Pd·Sn).
  ClearedPoly cn = clear_denominators(n, ctx);
  if (d.size() == 1 && d[0] == RatFn::constant(1)) return {std::move(cn.poly), std::move(cn.scale)};
  ClearedPoly cd = clear_denominators(d, ctx);
  return {FlintMpoly::mul(cn.poly, cd.scale), FlintMpoly::mul(cd.poly, cn.scale)};
}

TExprFraction texpr_to_fraction(const TExpr& a, const MpolyCtxRef& ctx) {
  return tpoly_quotient_fraction(a.numerator(), a.denominator(), ctx);
}

TExpr texpr_from_fraction(TExprFraction f) {
  if (f.den.is_zero()) contract_fail("TExpr: zero denominator");
  if (f.num.is_zero()) return TExpr();
  // A constant denominator can share no more than an integer with the numerator, and the division
  // by lead below absorbs it: 2t/4 becomes (1/2)·t.
  if (!f.den.is_constant()) {
    std::optional<FlintMpoly> g = FlintMpoly::gcd(f.num, f.den);
    if (!g) {
      // FLINT declined: the dense algorithms over Q(x) decide.
      std::vector<QPoly> n = t_coefficients(f.num), d = t_coefficients(f.den);
      TPoly tn, td;
      for (QPoly& c : n) tn.push_back(RatFn::from_poly(c));
      for (QPoly& c : d) td.push_back(RatFn::from_poly(c));
      return TExpr::canonical_by_euclid(std::move(tn), std::move(td));
    }
    if (!g->is_constant()) {
      // The gcd divides both parts exactly, so both optionals hold a quotient.
      f.num = std::move(*FlintMpoly::divides(f.num, *g));
      f.den = std::move(*FlintMpoly::divides(f.den, *g));
    }
  }
  // Monic in t: every coefficient over the denominator's leading one.
  std::vector<QPoly> n = t_coefficients(f.num), d = t_coefficients(f.den);
  // For 1/(x·t + 1) the lead is x, giving (1/x)/(t + 1/x).
  const QPoly lead = d.back();
  TPoly tn, td;
  tn.reserve(n.size());
  td.reserve(d.size());
  for (QPoly& c : n) tn.emplace_back(std::move(c), lead);
  for (size_t i = 0; i + 1 < d.size(); ++i) td.emplace_back(std::move(d[i]), lead);
  td.push_back(RatFn::constant(1));
  return TExpr(TExpr::Canonical{}, std::move(tn), std::move(td));
}

FlintMpoly scaled_tower_derivation(TowerLevelKind kind, const ClearedPoly& datum, const FlintMpoly& p) {
  FlintMpoly theta = p.derivative(0);
  if (kind == TowerLevelKind::Exp) theta = FlintMpoly::mul(FlintMpoly::gen(p.ctx(), 0), theta);
  // With w = 1/x on a logarithmic level, P = x·t gives x·t + 1·x, which is Wd = x times D P = t +
  // 1; the caller still has to divide by Wd.
  return FlintMpoly::add(FlintMpoly::mul(datum.scale, p.derivative(1)), FlintMpoly::mul(datum.poly, theta));
}

}  // namespace quorvane
