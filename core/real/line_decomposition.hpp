// The cylindrical decomposition of the real line by a list of integer
// polynomials: the distinct real roots of all of them (sections) and the open
// intervals between (sectors), with the exact sign of every polynomial on
// every cell.
//
// Contract:
// - Cells run in ascending order: sector 0, section 0, sector 1, ...,
//   section n-1, sector n. Each sector has a rational sample point strictly
//   inside it; each section is an isolating interval of its root that is exact
//   (lo == hi, a rational root) or whose closed hull [lo, hi] holds no other
//   root of any of the polynomials, its ends included.
// - Signs are exact, never from a double: at a rational point by evaluation;
//   at an irrational root a of the squarefree product, a polynomial vanishes
//   when its squarefree part changes sign across [lo, hi] (its roots are roots
//   of the product, so a is the only candidate there), and otherwise it has
//   no root in [lo, hi] and its sign at a is its sign at lo.
// - Sector samples: between two sections the midpoint of the gap between their
//   intervals; below the first and above the last, the midpoint with the root
//   bound -B or B, B = 2 + (|a0| + ... + |a(n-1)|)/|an| of the product (or a
//   unit beyond the interval if that lies outside); with no root, 0.
// - Zero polynomials are allowed (sign 0 everywhere) and add no root.
//   Isolation failures are RealRootError; the Budget, when given, is charged
//   by the isolation and one unit per bisection step.
#pragma once

#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/flint/poly.hpp"
#include "core/roots/root_interval.hpp"

namespace quorvane {

class LineDecomposition {
 public:
  explicit LineDecomposition(std::vector<FlintPoly> polys, Budget* budget = nullptr);

  size_t section_count() const noexcept { return sections_.size(); }
  size_t poly_count() const noexcept { return polys_.size(); }
  // Section k, k < section_count().
  const RootInterval& section(size_t k) const { return sections_.at(k); }
  // The sample of sector k, k <= section_count().
  const BigRat& sector_sample(size_t k) const { return samples_.at(k); }
  // The sign of polynomial j on sector k and at section k.
  int sign_on_sector(size_t j, size_t k) const;
  int sign_at_section(size_t j, size_t k) const;
  // The root at section k when it is rational (then the section is exact).
  std::optional<BigRat> section_rational_root(size_t k) const;
  // The irreducible factor that vanishes at section k of the common factor of
  // the polynomials vanishing there (only that is factored, not the product):
  // primitive, with a positive leading coefficient (d·x - n at a rational root
  // n/d). The Budget is polled around the factorisation.
  FlintPoly section_polynomial(size_t k, Budget* budget = nullptr) const;
  // The squarefree primitive product whose roots the sections are.
  const FlintPoly& product() const noexcept { return product_; }

 private:
  // The gcd of the squarefree parts of the polynomials vanishing at section k
  // (positive leading coefficient): its one root in the section is the
  // section's.
  FlintPoly vanishing_factor(size_t k) const;
  // The irreducible factor of g (vanishing_factor(k)) whose root section k is.
  FlintPoly vanishing_irreducible(const FlintPoly& g, size_t k, Budget* budget) const;

  std::vector<FlintPoly> polys_;
  std::vector<FlintPoly> squarefree_;  // primitive squarefree parts of polys_
  FlintPoly product_;
  std::vector<RootInterval> sections_;
  std::vector<BigRat> samples_;
};

// (a + b) / 2.
BigRat rational_midpoint(const BigRat& a, const BigRat& b);

}  // namespace quorvane
