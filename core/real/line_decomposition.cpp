/*
 * Cuts the real line at the real roots of a list of integer polynomials and answers exact sign
 * questions on the pieces. The constructor does the isolation once: it merges the squarefree parts
 * into one product, isolates its roots, tightens the intervals and picks a rational sample around
 * and between them. Sign queries then evaluate only at those stored rationals, while
 * section_polynomial factors on demand, after narrowing to the polynomials that vanish at the
 * section.
 */
#include "core/real/line_decomposition.hpp"

#include <optional>
#include <string>

#include "core/algebra/factor_q.hpp"
#include "core/base/contract.hpp"
#include "core/roots/real_roots.hpp"
#include "core/roots/refine_root.hpp"

namespace quorvane {

namespace {

int sign_at(const FlintPoly& p, const BigRat& x) {
  return p.sign_at(fmpz_from_integer(x.numerator()), fmpz_from_integer(x.denominator()));
}

// 2 + (|a0| + ... + |a(n-1)|)/|an|: above every root's absolute value.
BigRat root_bound(const FlintPoly& q) {
  if (q.degree() < 1) return BigRat::from_i64(1);
  BigInt sum;
  const uint64_t n = static_cast<uint64_t>(q.degree());
  for (uint64_t i = 0; i < n; ++i) sum += integer_from_fmpz(q.coeff(i)).abs();
  return BigRat(sum, integer_from_fmpz(q.leading_coeff()).abs()) + BigRat::from_i64(2);
}

}  // namespace

BigRat rational_midpoint(const BigRat& a, const BigRat& b) { return (a + b) * BigRat(BigInt(1), BigInt(2)); }

LineDecomposition::LineDecomposition(std::vector<FlintPoly> polys, Budget* budget) : polys_(std::move(polys)) {
  // The product of the squarefree parts divided by common factors, built as
  // a running least common multiple.
  FlintPoly lcm = FlintPoly::from_i64_coeffs({1});
  squarefree_.reserve(polys_.size());
  for (const FlintPoly& p : polys_) {
    // Constant parts get an entry too, though they skip the product, so that index j means the
    // same polynomial in polys_ and squarefree_.
    squarefree_.push_back(squarefree_primitive_part(p));
    const FlintPoly& s = squarefree_.back();
    if (s.degree() < 1) continue;
    lcm = FlintPoly::div(lcm * s, FlintPoly::gcd(lcm, s));
    charge(budget);
  }
  product_ = squarefree_primitive_part(lcm);

  // Isolation may return neighbours sharing an end that is an exact root of
  // the other; shrink every interval until no end of it is a root.
  for (const RootInterval& r : isolate_real_roots(product_, budget)) {
    if (r.is_exact()) {
      sections_.push_back(r);
      continue;
    }
    RootBisection b(product_, r);
    // sign_at_section looks for a strict sign change between the ends; a zero at an end would hide
    // the root. Halving may also land on the root and make the section exact.
    while (!b.exact() && b.end_is_root()) {
      b.halve();
      charge(budget);
    }
    sections_.push_back(b.interval());
  }

  const size_t n = sections_.size();
  if (n == 0) {
    samples_.emplace_back();
    return;
  }
  const BigRat bound = root_bound(product_);
  const BigRat one = BigRat::from_i64(1);
  const BigRat& first = sections_.front().lo;
  // For x^2 - 2 the bound is 2/1 + 2 = 4; with sections [-2, -1] and [1, 2] the samples are -3, 0
  // and 3.
  samples_.push_back(-bound < first ? rational_midpoint(-bound, first) : first - one);
  // Neighbours may still share an end; the midpoint is then that end, which the loop above has
  // ensured is no root.
  for (size_t k = 0; k + 1 < n; ++k) samples_.push_back(rational_midpoint(sections_[k].hi, sections_[k + 1].lo));
  const BigRat& last = sections_.back().hi;
  samples_.push_back(last < bound ? rational_midpoint(last, bound) : last + one);
}

int LineDecomposition::sign_on_sector(size_t j, size_t k) const { return sign_at(polys_.at(j), samples_.at(k)); }

int LineDecomposition::sign_at_section(size_t j, size_t k) const {
  const RootInterval& s = sections_.at(k);
  const FlintPoly& p = polys_.at(j);
  if (s.is_exact()) return sign_at(p, s.lo);
  const FlintPoly& sf = squarefree_.at(j);
  // The squarefree part is needed here: (x^2 - 2)^2 is positive at both 1 and 2, while x^2 - 2
  // goes from -1 to 2 and shows the root.
  if (sign_at(sf, s.lo) * sign_at(sf, s.hi) < 0) return 0;
  return sign_at(p, s.lo);
}

FlintPoly LineDecomposition::vanishing_factor(size_t k) const {
  std::optional<FlintPoly> g;
  for (size_t j = 0; j < polys_.size(); ++j) {
    if (sign_at_section(j, k) != 0) continue;
    g = g ? FlintPoly::gcd(*g, squarefree_[j]) : squarefree_[j];
  }
  // Every section is a root of the product, so of some polynomial.
  if (!g || g->degree() < 1) {
    contract_fail("LineDecomposition: no polynomial vanishes at section " + std::to_string(k));
  }
  return g->primitive_part();
}

std::optional<BigRat> LineDecomposition::section_rational_root(size_t k) const {
  // Isolation reports every rational root as an exact interval.
  const RootInterval& s = sections_.at(k);
  if (s.is_exact()) return s.lo;
  return std::nullopt;
}

FlintPoly LineDecomposition::vanishing_irreducible(const FlintPoly& g, size_t k, Budget* budget) const {
  const RootInterval& s = sections_.at(k);
  std::optional<FlintPoly::Factored> f = factor_integer_poly(g, budget);
  if (f) {
    for (const auto& [factor, exponent] : f->factors) {
      // Needs a section that is not exact: with lo == hi the product of signs is a square and no
      // factor would match. section_polynomial handles exact sections before it gets here.
      if (sign_at(factor, s.lo) * sign_at(factor, s.hi) < 0) return factor.primitive_part();
    }
  }
  contract_fail("LineDecomposition: no factor vanishes at section " + std::to_string(k));
}

FlintPoly LineDecomposition::section_polynomial(size_t k, Budget* budget) const {
  const RootInterval& s = sections_.at(k);
  if (s.is_exact()) {
    BigInt n = s.lo.numerator();
    // Coefficients run from the constant term up, so the root 3/2 gives {-3, 2}, that is 2x - 3.
    return FlintPoly::from_integer_coeffs({std::move(n.negate()), s.lo.denominator()});
  }
  return vanishing_irreducible(vanishing_factor(k), k, budget);
}

}  // namespace quorvane
