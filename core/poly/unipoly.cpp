#include "core/poly/unipoly.hpp"

#include <algorithm>
#include <string>

#include "core/algebra/size_caps.hpp"
#include "core/algebra/squarefree.hpp"
#include "core/base/budget.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

namespace {

void require_same_var(const UniPoly& a, const UniPoly& b) {
  if (a.var() != b.var()) contract_fail(variable_mismatch_message(a, b));
}

// FLINT's univariate kernels cannot be stopped inside: the current budget is
// polled before one starts and after it returns, so a Ctrl-C that came
// meanwhile ends the call then (the degree caps of size_caps.hpp keep one
// kernel to seconds).
template <class F>
auto stoppable(F&& run) {
  poll(nullptr);
  auto out = run();
  poll(nullptr);
  return out;
}

// A gcd over Z evaluates its operands at a point past their coefficients
// (or runs a remainder sequence, or reconstructs the gcd from its images),
// each about (degree + 1)·(coefficient bits + degree) bits: refused past the
// cap before FLINT allocates it, as GMP would stop the process
// (x^3 + 2^(10^9) and x^2 + 2^(10^9) + 1 under a 2 GiB limit).
void check_gcd_size(const FlintPoly& a, const FlintPoly& b) {
  if (a.is_zero() || b.is_zero()) return;
  check_factor_size("gcd", static_cast<uint64_t>(std::max(a.degree(), b.degree())), std::max(a.max_bits(), b.max_bits()),
                    "intermediate values");
}

}  // namespace

std::string variable_mismatch_message(const UniPoly& a, const UniPoly& b) {
  return "UniPoly arithmetic requires both operands to share the same variable (ExprId(" + std::to_string(a.var()) +
         ") and ExprId(" + std::to_string(b.var()) + "))";
}

UniPoly UniPoly::constant(ExprId var, int64_t c) {
  FlintPoly p;
  if (c != 0) p.set_coeff(0, FlintInteger::from_i64(c));
  return UniPoly(std::move(p), var);
}

UniPoly UniPoly::add(const UniPoly& a, const UniPoly& b) {
  require_same_var(a, b);
  return UniPoly(a.poly_ + b.poly_, a.var_);
}
UniPoly UniPoly::sub(const UniPoly& a, const UniPoly& b) {
  require_same_var(a, b);
  return UniPoly(a.poly_ - b.poly_, a.var_);
}
UniPoly UniPoly::mul(const UniPoly& a, const UniPoly& b) {
  require_same_var(a, b);
  return UniPoly(stoppable([&] { return a.poly_ * b.poly_; }), a.var_);
}
UniPoly UniPoly::add(UniPoly&& a, UniPoly&& b) {
  require_same_var(a, b);
  UniPoly dropped = std::move(b);
  return UniPoly(std::move(a.poly_) + dropped.poly_, a.var_);
}
UniPoly UniPoly::sub(UniPoly&& a, UniPoly&& b) {
  require_same_var(a, b);
  UniPoly dropped = std::move(b);
  return UniPoly(std::move(a.poly_) - dropped.poly_, a.var_);
}
UniPoly UniPoly::mul(UniPoly&& a, UniPoly&& b) {
  require_same_var(a, b);
  UniPoly dropped = std::move(b);
  return UniPoly(stoppable([&] { return std::move(a.poly_) * dropped.poly_; }), a.var_);
}

std::optional<UniPoly> UniPoly::gcd(const UniPoly& a, const UniPoly& b) {
  if (a.var_ != b.var_) return std::nullopt;
  check_gcd_size(a.poly_, b.poly_);
  return UniPoly(stoppable([&] { return FlintPoly::gcd(a.poly_, b.poly_); }), a.var_);
}

UniPoly UniPoly::lcm(const UniPoly& a, const UniPoly& b) {
  require_same_var(a, b);
  // Either operand zero makes the product zero; with both zero the gcd is zero
  // too and the division below would be by zero.
  if (a.is_zero() || b.is_zero()) return zero(a.var_);
  check_gcd_size(a.poly_, b.poly_);
  FlintPoly product = stoppable([&] { return a.poly_ * b.poly_; });
  FlintPoly g = stoppable([&] { return FlintPoly::gcd(a.poly_, b.poly_); });
  return UniPoly(stoppable([&] { return FlintPoly::div(product, g); }), a.var_);
}

std::optional<UniPoly::DivRem> UniPoly::pseudo_divrem(const UniPoly& a, const UniPoly& b) {
  if (a.var_ != b.var_) return std::nullopt;
  if (b.is_zero()) contract_fail("UniPoly::pseudo_divrem: division by the zero polynomial");
  auto qr = stoppable([&] { return FlintPoly::pseudo_divrem(a.poly_, b.poly_); });
  return DivRem{UniPoly(std::move(qr.quotient), a.var_), UniPoly(std::move(qr.remainder), a.var_)};
}

UniPoly UniPoly::pow(const UniPoly& a, uint32_t n) {
  if (!a.is_zero()) {
    check_power_size(static_cast<uint64_t>(a.degree()), a.poly_.term_count(), a.poly_.log2_norm1(), n);
  }
  return UniPoly(stoppable([&] { return a.poly_.pow(n); }), a.var_);
}

UniPoly UniPoly::squarefree_part() const { return UniPoly(quorvane::squarefree_part(poly_), var_); }

UniPoly UniPoly::derivative() const { return UniPoly(poly_.derivative(), var_); }

std::vector<BigInt> UniPoly::integer_coefficients() const {
  std::vector<BigInt> out;
  out.reserve(poly_.length());
  for (uint64_t i = 0; i < poly_.length(); ++i) out.push_back(integer_from_fmpz(poly_.coeff(i)));
  return out;
}

std::optional<std::vector<int64_t>> UniPoly::coefficients_i64_checked() const {
  std::vector<int64_t> out;
  out.reserve(poly_.length());
  for (uint64_t i = 0; i < poly_.length(); ++i) {
    FlintInteger c = poly_.coeff(i);
    if (!c.fits_i64()) return std::nullopt;
    out.push_back(c.to_i64());
  }
  return out;
}

BigRat UniPoly::eval_rational(const BigRat& x) const {
  if (is_zero()) return BigRat();
  auto coeffs = integer_coefficients();
  BigRat acc(coeffs.back());
  for (size_t k = coeffs.size() - 1; k-- > 0;) {
    acc *= x;
    acc += coeffs[k];
  }
  return acc;
}

std::string UniPoly::debug_string() const {
  return "UniPoly(var=ExprId(" + std::to_string(var_) + "), " + to_string() + ")";
}

}  // namespace quorvane
