#include "core/primitive/series_rules.hpp"

#include "core/kernel/arity.hpp"

namespace quorvane {

namespace exact_values {

std::optional<BigRat> one_at_zero(const BigRat& a) {
  if (a.is_zero()) return BigRat::from_i64(1);
  return std::nullopt;
}

std::optional<BigRat> zero_at_zero(const BigRat& a) {
  if (a.is_zero()) return BigRat();
  return std::nullopt;
}

std::optional<BigRat> zero_at_one(const BigRat& a) {
  if (a.is_one()) return BigRat();
  return std::nullopt;
}

std::optional<BigRat> sqrt(const BigRat& a) {
  if (a.sign() < 0) return std::nullopt;
  const BigInt n = a.numerator(), d = a.denominator();
  const BigInt rn = BigInt::isqrt(n), rd = BigInt::isqrt(d);
  if (rn * rn != n || rd * rd != d) return std::nullopt;
  return BigRat(rn, rd);
}

std::optional<BigRat> abs(const BigRat& a) { return a.abs(); }

std::optional<BigRat> sign(const BigRat& a) { return BigRat::from_i64(a.sign()); }

std::optional<BigRat> gamma(const BigRat& a) {
  if (!a.is_integer() || a.sign() <= 0 || a > BigRat::from_i64(kMaxExactGammaArgument)) return std::nullopt;
  BigInt f(1);
  const int64_t n = a.numerator().to_i64();
  for (int64_t i = 2; i < n; ++i) f *= static_cast<uint64_t>(i);
  return BigRat(f);
}

}  // namespace exact_values

namespace series_forms {

ExprId sqrt(std::span<const ExprId> args, ExprPool& pool) {
  if (args.empty()) fail_index_out_of_bounds(0, 0);
  return pool.pow(args[0], pool.rational_i32(1, 2));
}

}  // namespace series_forms

}  // namespace quorvane
