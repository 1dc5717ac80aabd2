#include "core/algebra/factor_q.hpp"

#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/flint/integer.hpp"

namespace quorvane {

std::optional<FlintPoly::Factored> factor_integer_poly(const FlintPoly& p, Budget* budget) {
  // A power of x splits off before any lifting: only the span above it counts.
  if (p.degree() > 0) check_factor_size("factor over Z", static_cast<uint64_t>(p.degree()) - p.valuation(), p.max_bits());
  poll(budget);
  std::optional<FlintPoly::Factored> f = p.factor();
  poll(budget);
  return f;
}

std::optional<FlintPoly::Factored> factor_over_q(std::span<const BigRat> p, Budget* budget) {
  std::optional<std::vector<BigInt>> integral = primitive_integer_multiple(p);
  if (!integral) return std::nullopt;
  return factor_integer_poly(FlintPoly::from_integer_coeffs(*integral), budget);
}

QPoly monic_over_q(const FlintPoly& f) {
  const int64_t degree = f.degree();
  const BigRat leading(integer_from_fmpz(f.leading_coeff()));
  QPoly monic;
  monic.reserve(static_cast<size_t>(degree) + 1);
  for (int64_t i = 0; i < degree; ++i) {
    monic.push_back(BigRat(integer_from_fmpz(f.coeff(static_cast<uint64_t>(i)))) / leading);
  }
  monic.push_back(BigRat::from_i64(1));
  return monic;
}

std::vector<MonicFactor> monic_factors_over_q(std::span<const BigRat> p, Budget* budget) {
  std::optional<FlintPoly::Factored> factored = factor_over_q(p, budget);
  std::vector<MonicFactor> out;
  if (!factored) return out;
  out.reserve(factored->factors.size());
  for (const auto& [factor, multiplicity] : factored->factors) {
    if (factor.degree() < 1) continue;
    out.push_back(MonicFactor{monic_over_q(factor), multiplicity});
  }
  return out;
}

}  // namespace quorvane
