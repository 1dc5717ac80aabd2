#include "core/poly/rational_function_field.hpp"

#include <utility>

#include "core/algebra/size_caps.hpp"
#include "core/base/budget.hpp"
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

double poly_bits(const MultiPoly& p) {
  return static_cast<double>(p.term_count()) * static_cast<double>(p.flint().max_bits() + 1);
}

// The work of the products of one operand's polynomials by the other's, and
// of the gcd of the results, estimated as terms times bits of one side times
// the terms of the other (the classical product's count, of the order of
// FLINT's gcd on such operands). Refused past the cap before any FLINT call;
// the budget is charged and polled first, so Ctrl-C is answered between
// operations.
void check_work(const RationalFunction& a, const RationalFunction& b) {
  const double bits_a = poly_bits(a.numerator()) + poly_bits(a.denominator());
  const double bits_b = poly_bits(b.numerator()) + poly_bits(b.denominator());
  const double terms_a = static_cast<double>(a.numerator().term_count() + a.denominator().term_count());
  const double terms_b = static_cast<double>(b.numerator().term_count() + b.denominator().term_count());
  const double work = bits_a * terms_b + bits_b * terms_a;
  if (Budget* budget = current_budget(); budget != nullptr) {
    budget->charge(static_cast<uint64_t>(terms_a + terms_b));
  }
  if (work > kMaxRationalFunctionWork) {
    refuse_past_size_cap("an operation on rational functions would take about " + bits_estimate_text(work) +
                         " bit operations, above the cap of 2^32");
  }
}

}  // namespace

RationalFunction RationalFunctionField::add(const Element& a, const Element& b) const {
  check_work(a, b);
  return RationalFunction::add(a, b);
}

RationalFunction RationalFunctionField::sub(const Element& a, const Element& b) const {
  check_work(a, b);
  return RationalFunction::sub(a, b);
}

RationalFunction RationalFunctionField::mul(const Element& a, const Element& b) const {
  check_work(a, b);
  return RationalFunction::mul(a, b);
}

RationalFunctionField::RationalFunctionField(std::vector<ExprId> vars)
    : vars_(std::move(vars)), ctx_(context_for(vars_.size())) {}

bool RationalFunctionField::eq(const Element& a, const Element& b) const {
  return a.numerator() == b.numerator() && a.denominator() == b.denominator();
}

std::optional<RationalFunction> RationalFunctionField::inv(const Element& a) const {
  if (a.is_zero()) return std::nullopt;
  check_work(a, a);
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

uint64_t RationalFunctionField::storage_bits(const Element& a) const {
  const auto part = [](const MultiPoly& p) { return p.term_count() * (64 + p.flint().max_bits()); };
  return part(a.numerator()) + part(a.denominator());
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
