/*
 * Wraps FLINT's two univariate factorisers and copies their results into plain records. Over Z,
 * each factor is rebuilt in the input's variable beside a signed content, which expand multiplies
 * back together. Modulo p, signed coefficients are reduced first, then the zero test and the
 * factoriser see only residues. Failures leave as FactorError.
 */
#include "core/poly/unipoly_factor.hpp"

#include <string>

#include "core/algebra/prime_field.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/nmod_poly.hpp"
#include "core/flint/word_prime.hpp"

namespace quorvane {

namespace {

[[noreturn]] void zero_polynomial() {
  throw FactorError(FactorErrorKind::ZeroPolynomial, "cannot factor the zero polynomial");
}

}  // namespace

UniPolyFactorization factor_z(const UniPoly& a, Budget* budget) {
  if (a.is_zero()) zero_polynomial();
  auto factored = factor_integer_poly(a.poly(), budget);
  if (!factored) {
    throw FactorError(FactorErrorKind::FlintFailure, "polynomial factorization failed internally (FLINT)");
  }
  UniPolyFactorization out{{}, integer_from_fmpz(factored->content)};
  out.factors.reserve(factored->factors.size());
  // Each polynomial is moved out of FLINT's result, so that list is spent after this loop.
  for (auto& [poly, multiplicity] : factored->factors) out.factors.emplace_back(UniPoly(std::move(poly), a.var()), multiplicity);
  return out;
}

UniPoly UniPolyFactorization::expand(const UniPolyFactorization& f, ExprId var) {
  FlintPoly product;
  product.set_coeff(0, f.content);
  // Starting from the constant content makes an empty factor list expand to that constant; content
  // −2 with (x + 1)^2 gives −2x² − 4x − 2.
  for (const auto& [factor, multiplicity] : f.factors) product = std::move(product) * factor.poly().pow(multiplicity);
  return UniPoly(std::move(product), var);
}

uint64_t word_modulus(const BigInt& p) {
  if (!p.fits_u64()) {
    throw FactorError(FactorErrorKind::InvalidModulus,
                      "modulus " + p.to_string(10) + " is not below 2^64, the limit of word-size prime fields");
  }
  return p.to_u64();
}

UniPolyFactorModP factor_univariate_mod_p(const std::vector<int64_t>& coefficients, uint64_t p, Budget* budget) {
  if (p < 2) throw FactorError(FactorErrorKind::InvalidModulus, "modulus must be at least 2");
  // nmod_poly_factor assumes a field; a composite modulus would make it
  // loop or abort, so it is refused here.
  if (!is_prime_u64(p)) {
    throw FactorError(FactorErrorKind::InvalidModulus, "modulus " + std::to_string(p) + " is not prime");
  }
  const PrimeField field{p};
  NmodPoly input(p);
  for (size_t i = 0; i < coefficients.size(); ++i) input.set_coeff(i, field.from_i64(coefficients[i]));
  // Tested after reduction: 7 + 14x is not zero over Z but is modulo 7.
  if (input.is_zero()) zero_polynomial();
  UniPolyFactorModP out{{}, p};
  // A nonzero constant has no irreducible factors, and its value is dropped like any leading
  // coefficient.
  if (input.degree() < 1) return out;
  NmodPolyFactor list;
  poll(budget);
  list.factor(input);
  poll(budget);
  out.factors.reserve(list.count());
  for (size_t i = 0; i < list.count(); ++i) {
    NmodPoly f = list.factor_poly(p, i);
    std::vector<uint64_t> coeffs(static_cast<size_t>(f.degree() + 1));
    for (size_t k = 0; k < coeffs.size(); ++k) coeffs[k] = f.coeff(k);
    out.factors.emplace_back(std::move(coeffs), list.exponent(i));
  }
  return out;
}

}  // namespace quorvane
