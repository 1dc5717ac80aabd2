// One transcendental level Q(x)(t) as a Field and as a differential field:
// t = exp(η) with D t = η′·t, or t = log(u) with D t = u′/u, D = d/dx on Q(x).
//
// Contract: a level is a context holding its derivation datum, η′ or u′/u,
// as a RatFn that the caller computes from the generator it found
// (core/risch/tower.hpp). The field operations are those of TExpr and do not
// read the datum; the derivation and the Risch equation
// (core/risch/tower_rde.hpp) do. Both level types share the element type and
// every field operation, so the dense polynomial algorithms and algebraic
// extensions (AlgExt) work over either. Nothing fails but inv of zero, which
// is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/algebra/field.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/risch/texpr.hpp"
#include "core/risch/tower.hpp"

namespace quorvane {

// D of an element: η′ (exponential level) or u′/u (logarithmic level) is the
// context. A polynomial in t is differentiated coefficient by coefficient,
// (D P)_i = a_i′ + i·η′·a_i or a_i′ + (i + 1)·(u′/u)·a_(i+1), a quotient by
// the quotient rule.
TExpr exp_tower_derivative(const RatFn& eta_prime, const TExpr& y);
TExpr log_tower_derivative(const RatFn& log_derivative, const TExpr& y);

// The field operations every level shares, and its datum.
class TowerField {
 public:
  using Element = TExpr;

  explicit TowerField(RatFn datum) : datum_(std::move(datum)) {}
  const RatFn& datum() const noexcept { return datum_; }

  bool eq(const TExpr& a, const TExpr& b) const { return a == b; }
  TExpr add(const TExpr& a, const TExpr& b) const { return TExpr::add(a, b); }
  std::optional<TExpr> inv(const TExpr& a) const { return TExpr::inv(a); }
  TExpr mul(const TExpr& a, const TExpr& b) const { return TExpr::mul(a, b); }
  TExpr neg(const TExpr& a) const { return TExpr::neg(a); }
  TExpr one() const { return TExpr::from_i64(1); }
  TExpr sub(const TExpr& a, const TExpr& b) const { return TExpr::sub(a, b); }
  TExpr zero() const { return TExpr(); }
  bool is_zero(const TExpr& a) const { return a.is_zero(); }
  TExpr from_i64(int64_t n) const { return TExpr::from_i64(n); }
  uint64_t size_bits(const TExpr& a) const;

 private:
  RatFn datum_;
};

// t = exp(η): the datum is η′.
class ExpTowerField : public TowerField {
 public:
  static constexpr TowerLevelKind kKind = TowerLevelKind::Exp;
  explicit ExpTowerField(RatFn eta_prime) : TowerField(std::move(eta_prime)) {}
  const RatFn& eta_prime() const noexcept { return datum(); }
  TExpr derivative(const TExpr& y) const { return exp_tower_derivative(datum(), y); }
};

// t = log(u): the datum is u′/u.
class LogTowerField : public TowerField {
 public:
  static constexpr TowerLevelKind kKind = TowerLevelKind::Log;
  explicit LogTowerField(RatFn log_derivative) : TowerField(std::move(log_derivative)) {}
  const RatFn& log_derivative() const noexcept { return datum(); }
  TExpr derivative(const TExpr& y) const { return log_tower_derivative(datum(), y); }
};

static_assert(Field<TowerField>);
static_assert(Field<ExpTowerField>);
static_assert(Field<LogTowerField>);

}  // namespace quorvane
