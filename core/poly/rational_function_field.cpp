#include "core/poly/rational_function_field.hpp"

#include <utility>

#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// On the field's one context: a FLINT context made per element (twice for
// every constant) cost more than the series arithmetic it serves.
MultiPoly integer_constant(const std::vector<ExprId>& vars, const MpolyCtxRef& ctx, const BigInt& c) {
  return MultiPoly(vars, FlintMpoly::constant(ctx, c));
}

// The value of a constant polynomial (no variable in any term).
std::optional<BigInt> constant_value(const MultiPoly& p) {
  if (p.is_zero()) return BigInt();
  if (p.term_count() != 1 || !p.key(0).empty()) return std::nullopt;
  return p.coeff(0);
}

}  // namespace

RationalFunctionField::RationalFunctionField(std::vector<ExprId> vars)
    : vars_(std::move(vars)), ctx_(context_for(vars_.size())) {}

bool RationalFunctionField::eq(const Element& a, const Element& b) const {
  return a.numerator() == b.numerator() && a.denominator() == b.denominator();
}

std::optional<RationalFunction> RationalFunctionField::inv(const Element& a) const {
  if (a.is_zero()) return std::nullopt;
  return RationalFunction::make(a.denominator(), a.numerator());
}

RationalFunction RationalFunctionField::from_i64(int64_t n) const { return from_rational(BigRat::from_i64(n)); }

RationalFunction RationalFunctionField::from_rational(const BigRat& q) const {
  return RationalFunction::make(integer_constant(vars_, ctx_, q.numerator()),
                                integer_constant(vars_, ctx_, q.denominator()));
}

uint64_t RationalFunctionField::size_bits(const Element& a) const {
  // The powers compare this against their caps: terms times a word each, a
  // bound of the right order for coefficients of moderate size.
  return 64 * (a.numerator().term_count() + a.denominator().term_count());
}

RationalFunction RationalFunctionField::variable(size_t index) const {
  return RationalFunction::make(MultiPoly(vars_, FlintMpoly::gen(ctx_, index)), integer_constant(vars_, ctx_, BigInt(1)));
}

std::optional<BigRat> RationalFunctionField::as_rational(const Element& a) const {
  std::optional<BigInt> n = constant_value(a.numerator());
  std::optional<BigInt> d = constant_value(a.denominator());
  if (!n || !d || d->is_zero()) return std::nullopt;
  return BigRat(*n, *d);
}

ExprId RationalFunctionField::to_expr(const Element& a, ExprPool& pool) const {
  const ExprId n = a.numerator().to_expr(pool);
  if (a.denominator().is_constant_value(1)) return n;
  return pool.mul({n, pool.pow(a.denominator().to_expr(pool), pool.integer_i64(-1))});
}

}  // namespace quorvane
