/*
 * Differentiates an element of Q(x)(t) by clearing denominators first, so the derivation runs on
 * polynomials and one fraction is rebuilt at the end. The exp and log entry points share that path
 * and differ only in the kind they pass.
 */
#include "core/risch/tower_field.hpp"

#include "core/algebra/dense_poly.hpp"
#include "core/risch/texpr_fraction.hpp"

namespace quorvane {

namespace {

const RatFnField kQx{};

// D(N/D) = (δ(N)·D − N·δ(D)) / (Wd·D²) with δ = Wd·D (scaled_tower_derivation).
TExpr tower_derivative(TowerLevelKind kind, const RatFn& w, const TExpr& y) {
  if (y.is_zero()) return TExpr();
  const MpolyCtxRef ctx = bivariate_context();
  const ClearedPoly datum = clear_denominators(TPoly{w}, ctx);
  auto delta = [&](const FlintMpoly& p) { return scaled_tower_derivation(kind, datum, p); };
  const TExprFraction f = texpr_to_fraction(y, ctx);
  // A constant D has δ(D) = 0, which leaves δ(N)/(Wd·D) without squaring D. For an Exp level with
  // w = 1/x and y = t, Wd = x and δ(t) = t, giving t/x.
  if (f.den.is_constant()) return texpr_from_fraction({delta(f.num), FlintMpoly::mul(datum.scale, f.den)});
  return texpr_from_fraction({FlintMpoly::sub(FlintMpoly::mul(delta(f.num), f.den), FlintMpoly::mul(f.num, delta(f.den))),
                              FlintMpoly::mul(datum.scale, FlintMpoly::mul(f.den, f.den))});
}

}  // namespace

TExpr exp_tower_derivative(const RatFn& eta_prime, const TExpr& y) {
  return tower_derivative(TowerLevelKind::Exp, eta_prime, y);
}

TExpr log_tower_derivative(const RatFn& log_derivative, const TExpr& y) {
  return tower_derivative(TowerLevelKind::Log, log_derivative, y);
}

uint64_t TowerField::size_bits(const TExpr& a) const {
  uint64_t bits = 0;
  for (const RatFn& c : a.numerator()) bits += kQx.size_bits(c);
  for (const RatFn& c : a.denominator()) bits += kQx.size_bits(c);
  return bits;
}

}  // namespace quorvane
