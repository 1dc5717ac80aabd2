#include "core/algebra/factor_q.hpp"

#include <algorithm>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/flint/heard_call.hpp"
#include "core/flint/integer.hpp"

namespace quorvane {

namespace {

// A factorisation as GMP values, which may leave the thread that made them.
struct PlainFactors {
  std::vector<std::pair<std::vector<BigInt>, uint32_t>> factors;
  BigInt content;
};

// A measure of FLINT's work on p, in the bits polled_call weighs: its
// coefficients' bits times the square of its degree, as Hensel lifting
// grows (an eliminant of degree 100 of 3,000-bit coefficients takes more
// than a second; a quadratic of 60 bits, microseconds).
uint64_t factor_work_bits(const FlintPoly& p) {
  const double degree = static_cast<double>(std::max<int64_t>(p.degree(), 1));
  const double work = degree * degree * static_cast<double>(p.max_bits() + 1);
  return work >= 0x1p63 ? (uint64_t(1) << 63) : static_cast<uint64_t>(work);
}

}  // namespace

std::optional<FlintPoly::Factored> factor_integer_poly(const FlintPoly& p, Budget* budget) {
  // A power of x splits off before any lifting: only the span above it counts.
  if (p.degree() > 0) check_factor_size("factor over Z", static_cast<uint64_t>(p.degree()) - p.valuation(), p.max_bits());
  poll(budget);
  const uint64_t work = factor_work_bits(p);
  if (work <= kLargeOperandBits || p.is_zero()) {
    std::optional<FlintPoly::Factored> f = p.factor();
    poll(budget);
    return f;
  }
  // FLINT's factorisation cannot be stopped inside: a large one runs as a
  // heard call, on GMP copies of the coefficients, and comes back as GMP
  // values (no FLINT object crosses between the threads).
  std::vector<BigInt> coefficients;
  coefficients.reserve(p.length());
  for (uint64_t i = 0; i < p.length(); ++i) coefficients.push_back(integer_from_fmpz(p.coeff(i)));
  PlainFactors plain = heard_flint_call(budget, work, [coefficients = std::move(coefficients)] {
    const std::optional<FlintPoly::Factored> f = FlintPoly::from_integer_coeffs(coefficients).factor();  // nonzero
    PlainFactors out;
    out.content = integer_from_fmpz(f->content);
    for (const auto& [factor, multiplicity] : f->factors) {
      std::vector<BigInt> coefficients;
      for (uint64_t i = 0; i < factor.length(); ++i) coefficients.push_back(integer_from_fmpz(factor.coeff(i)));
      out.factors.emplace_back(std::move(coefficients), multiplicity);
    }
    return out;
  });
  FlintPoly::Factored f{{}, fmpz_from_integer(plain.content)};
  for (const auto& [factor, multiplicity] : plain.factors) {
    f.factors.emplace_back(FlintPoly::from_integer_coeffs(factor), multiplicity);
  }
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
