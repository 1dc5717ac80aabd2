// Polynomials in one variable between GbPoly and FLINT: dense coefficient
// lists, primitive integer models, squarefree parts, and the factor split of
// a Lex basis on its first element univariate in variable 0.
//
// Contract:
// - univariate_coefficients(p, i) reads entry i of every exponent vector: the
//   caller guarantees that no other entry is nonzero. The zero polynomial is
//   [0].
// - The integer models (to_flint_integer_poly) and squarefree parts
//   (squarefree_part) are the algebra layer's: core/algebra/clear_denominators.hpp
//   and core/algebra/squarefree.hpp.
// - factor_univariate_gbpoly returns one generator list per irreducible factor
//   over Z, in FLINT's order: B followed by factor^multiplicity. Absent when no
//   element of B involves variable 0 alone or when it has fewer than two
//   distinct irreducible factors; IdealError::FactorizationFailed guards the
//   contracts of the steps (never met with a consistent basis).
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/squarefree.hpp"
#include "core/flint/poly.hpp"
#include "core/groebner/gb_poly.hpp"

namespace quorvane {

std::vector<BigRat> univariate_coefficients(const GbPoly& p, size_t i);
// f(x_i) in n variables, divided by its leading coefficient (f nonzero).
GbPoly gbpoly_from_univariate(const FlintPoly& f, size_t n, size_t i);
// True when p involves no variable other than i and has a term (a nonzero
// constant qualifies).
bool is_univariate_in(const GbPoly& p, size_t i);

std::optional<std::vector<std::vector<GbPoly>>> factor_univariate_gbpoly(const std::vector<GbPoly>& B, size_t n);

}  // namespace quorvane
