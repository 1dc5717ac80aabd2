#include "core/puiseux/edge_factor.hpp"

#include <utility>

#include "core/flint/poly.hpp"

namespace quorvane {

std::optional<ClearedPolynomial> clear_denominators(std::span<const BigRat> coeffs) {
  size_t top = coeffs.size();
  while (top > 0 && coeffs[top - 1].is_zero()) --top;
  if (top == 0) return std::nullopt;
  size_t low = 0;
  while (coeffs[low].is_zero()) ++low;
  BigInt l(int64_t{1});
  for (size_t i = low; i < top; ++i) {
    if (!coeffs[i].is_integer()) l = BigInt::lcm(l, coeffs[i].denominator());
  }
  ClearedPolynomial out{low, {}};
  out.coefficients.reserve(top - low);
  for (size_t i = low; i < top; ++i) {
    out.coefficients.push_back(BigInt::divexact(l, coeffs[i].denominator()) * coeffs[i].numerator());
  }
  return out;
}

std::vector<EdgeFactor> factor_edge_polynomial(std::span<const BigRat> coeffs) {
  std::optional<ClearedPolynomial> cleared = clear_denominators(coeffs);
  if (!cleared || cleared->coefficients.size() < 2) return {};
  std::optional<FlintPoly::Factored> factored = FlintPoly::from_integer_coeffs(cleared->coefficients).factor();
  if (!factored) return {};
  std::vector<EdgeFactor> out;
  out.reserve(factored->factors.size());
  for (const auto& [factor, multiplicity] : factored->factors) {
    const int64_t degree = factor.degree();
    if (degree < 1) continue;
    const BigRat leading(integer_from_fmpz(factor.leading_coeff()));
    QPoly monic;
    monic.reserve(static_cast<size_t>(degree) + 1);
    for (int64_t i = 0; i < degree; ++i) {
      monic.push_back(BigRat(integer_from_fmpz(factor.coeff(static_cast<uint64_t>(i)))) / leading);
    }
    monic.push_back(BigRat::from_i64(1));
    out.push_back(EdgeFactor{std::move(monic), static_cast<uint64_t>(degree)});
  }
  return out;
}

}  // namespace quorvane
