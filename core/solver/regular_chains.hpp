// Regular chains read off Lex Groebner bases, and the triangular
// decomposition of a polynomial system into them.
//
// Contract:
// - The main variable of a polynomial is its Lex-leading variable: the
//   smallest index it involves (variable 0 is the most significant). A
//   RegularChain holds at most one polynomial per main variable, each monic
//   under Lex, ascending by main variable; n_vars is the ring's.
// - RegularChain::from_basis(B, n, order) takes, per main variable, the first
//   element of least degree in it (constants and zeros skipped), made monic.
//   Exponent vectors must have n entries.
// - triangularize(pool, equations, vars) converts the equations over `vars`
//   (SolverError::NotPolynomial on failure), computes the reduced Lex basis B
//   and returns chains whose zero sets together make up V(B): the chain C read
//   off B is kept only when its saturated ideal (C) : h^∞ equals B : h^∞ (h the
//   product of its initials), so every equation vanishes on the chain's
//   regular zeros and none of them is lost; the points where h vanishes are
//   decomposed the same way from B + (h). A chain whose polynomial in the last
//   variable alone has two or more irreducible factors (of its squarefree
//   part) is split into one chain per factor, in FLINT's order. The unit
//   ideal gives []; no equation at all (or only zeros) gives one empty chain;
//   no variable gives []. A basis whose chain does not describe its zero set,
//   or a splitting deeper than kMaxTriangularDepth, is
//   SolverError::TriangularDecomposition: nothing is dropped silently. When
//   the product of the initials already lies in the ideal, the points on the
//   initials are split by each initial in turn; a chain reached twice is listed
//   once. A failed factorisation is
//   SolverError::NotPolynomial, "triangularize factorization: ...".
// - Only reads the pool. A Budget, when given, is charged by the Groebner
//   computations and may stop them.
#pragma once

#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/groebner/gb_poly.hpp"

namespace quorvane {

inline constexpr size_t kMaxTriangularDepth = 48;

struct RegularChain {
  std::vector<GbPoly> polys;
  size_t n_vars = 0;

  static RegularChain from_basis(const std::vector<GbPoly>& basis, size_t n_vars, MonomialOrder order);
};

// The coefficient of the highest power of the main variable, as a polynomial
// (the polynomial must have a main variable).
GbPoly initial_of(const GbPoly& p);

std::vector<RegularChain> triangularize(const ExprPool& pool, const std::vector<ExprId>& equations,
                                        const std::vector<ExprId>& vars, Budget* budget = nullptr);
// The same from polynomials in n_vars variables.
std::vector<RegularChain> triangularize_polys(std::vector<GbPoly> polys, size_t n_vars, Budget* budget = nullptr);

}  // namespace quorvane
