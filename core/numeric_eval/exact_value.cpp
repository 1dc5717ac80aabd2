#include "core/numeric_eval/exact_value.hpp"

#include <cmath>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/numeric_eval/constant_walk.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

// Exact rationals: a power to a Rational exponent, or a square root, is a
// value only where it is rational (a positive base that is a perfect power,
// or 0 to a positive exponent).
class ExactRationals {
 public:
  using Value = std::optional<BigRat>;

  explicit ExactRationals(const SymbolRationals& symbols) : symbols_(symbols) {}

  Value symbol(ExprId id) const {
    if (!symbols_) return std::nullopt;
    Value v = symbols_(id);
    if (!v) return std::nullopt;
    return sized(std::move(*v));
  }
  Value integer(const BigInt& n) const { return sized(BigRat(n)); }
  Value rational(const BigRat& q) const { return sized(BigRat(q)); }
  Value floating(const BigFloat& v) const {
    if (!v.is_finite()) return std::nullopt;
    return sized(v.to_rational());
  }
  Value zero() const { return BigRat(); }
  Value one() const { return BigRat(BigInt(1)); }
  Value add(Value acc, const Value& b) const {
    *acc += *b;
    return sized(std::move(*acc));
  }
  Value mul(Value acc, const Value& b) const {
    *acc *= *b;
    return sized(std::move(*acc));
  }
  Value pow_integer(const Value& base, const BigInt& n) const {
    if (base->sign() == 0) return n.sign() > 0 ? zero() : (n.sign() == 0 ? one() : Value());
    if (!n.fits_i64()) return std::nullopt;
    const int64_t k = n.to_i64();
    const uint64_t magnitude = k < 0 ? uint64_t(0) - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
    if (!fits(static_cast<double>(magnitude) * static_cast<double>(bits(*base)))) return std::nullopt;
    BigRat power = BigRat::pow(*base, magnitude);
    if (k < 0) power.invert();
    return power;
  }
  Value pow_rational(const Value& base, const BigRat& exponent) const {
    if (base->sign() == 0) return exponent.sign() > 0 ? zero() : Value();
    if (base->sign() < 0) return std::nullopt;  // the principal root is not real
    const double estimate = std::fabs(static_cast<double>(exponent.numerator().to_double())) /
                            exponent.denominator().to_double() * static_cast<double>(bits(*base));
    if (!fits(estimate)) return std::nullopt;
    return exact_rational_power(*base, exponent);
  }
  // A call of one argument whose value there the function table gives as
  // a rational (its exact_value column: sqrt of a perfect square, cos(0),
  // log(1), floor, sign, Γ at a positive integer, …).
  bool reads_call(FunctionHead head) const {
    const PrimitiveRow* row = builtin_row(head);
    return row != nullptr && row->exact_value != nullptr;
  }
  Value call(FunctionHead head, const Value& argument) const {
    std::optional<BigRat> v = builtin_row(head)->exact_value(*argument);
    if (!v) return std::nullopt;
    return sized(std::move(*v));
  }
  // A rational u is real: log(exp(u)) is u.
  Value log_of_exp(const Value& u) const { return u; }

 private:
  static size_t bits(const BigRat& q) { return q.numerator_bits() + q.denominator_bits(); }
  static bool fits(double estimate) { return estimate <= kMaxExactValueBits; }
  static Value sized(BigRat q) {
    if (!fits(static_cast<double>(bits(q)))) return std::nullopt;
    return q;
  }

  const SymbolRationals& symbols_;
};

}  // namespace

std::optional<BigRat> exact_rational_value(ExprId expr, const ExprPool& pool, const SymbolRationals& symbols,
                                           Budget* budget, ExactValueMemo* memo) {
  ExactRationals arith(symbols);
  if (memo != nullptr) return run_constant(expr, pool, arith, budget, *memo);
  return run_constant(expr, pool, arith, budget);
}

}  // namespace quorvane
