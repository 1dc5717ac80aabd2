// GbPoly: a sparse polynomial with rational coefficients in a fixed number of
// variables, the value every Groebner computation takes and returns.
//
// Contract:
// - The value is n_vars and a map from exponent vector (n_vars unsigned
//   32-bit entries, variable 0 first, never trimmed) to a nonzero rational in
//   lowest terms. Terms are kept in ascending lexicographic order of their
//   vectors (the Lex order), whatever order an operation is asked to use;
//   the zero polynomial has no terms. The map is stored flat (one exponent
//   array, one coefficient array), so iteration and lookups never allocate.
// - A GbPoly carries no order: every operation that needs a leading term
//   takes a MonomialOrder and scans the terms.
// - A plain value: operations take their inputs by reference and return new
//   polynomials. Binary operations need operands with equal n_vars (a
//   mismatch is a ContractViolation); the result has that n_vars.
// - Exponents never wrap: a product whose exponent in some variable would pass
//   2^32 - 1 is refused with LimitExceeded before it is built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/groebner/monomial_order.hpp"

namespace quorvane {

class GbPoly {
 public:
  // The zero polynomial in `n_vars` variables.
  explicit GbPoly(size_t n_vars = 0) : n_vars_(n_vars) {}

  // c in n variables; c = 0 gives the zero polynomial.
  static GbPoly constant(const BigRat& c, size_t n);
  // c * x^e with n_vars = e.size(); c = 0 gives the zero polynomial.
  static GbPoly monomial(ExponentView e, const BigRat& c);
  // From terms in any order, `exponents` holding n entries per coefficient;
  // like terms are added and zero sums dropped.
  static GbPoly from_terms(size_t n, std::vector<uint32_t> exponents, std::vector<BigRat> coefficients);
  // x_i in n variables (i < n; ContractViolation otherwise).
  static GbPoly variable(size_t n, size_t i);

  size_t n_vars() const noexcept { return n_vars_; }
  size_t term_count() const noexcept { return coeffs_.size(); }
  bool is_zero() const noexcept { return coeffs_.empty(); }
  // Term k in ascending Lex order (k < term_count()).
  ExponentView exponents(size_t k) const noexcept {
    return ExponentView(exps_.data() + k * n_vars_, n_vars_);
  }
  const BigRat& coefficient(size_t k) const noexcept { return coeffs_[k]; }
  // Every coefficient, term k at index k.
  std::span<const BigRat> coefficients() const noexcept { return coeffs_; }
  // The coefficient of x^e, or nullptr when there is no such term.
  const BigRat* coefficient_of(ExponentView e) const;
  // Largest total degree of a term (64-bit); 0 for zero.
  uint64_t total_degree() const noexcept;
  // Largest exponent of variable i over the terms; 0 for zero and for i >= n_vars.
  uint32_t degree_in(size_t i) const noexcept;
  // The variable that leads under Lex: the smallest index with a nonzero
  // exponent in some term; absent for constants and zero.
  std::optional<size_t> main_variable() const noexcept;
  // True when the polynomial is nonzero and no term involves a variable of
  // index below j.
  bool only_variables_from(size_t j) const noexcept;

  // --- leading terms (a scan of every term; absent for zero) -----------------------
  struct LeadingTerm {
    ExponentView exponents;
    const BigRat& coefficient;
  };
  std::optional<LeadingTerm> leading_term(MonomialOrder order) const;
  std::optional<std::vector<uint32_t>> leading_monomial(MonomialOrder order) const;
  std::optional<BigRat> leading_coefficient(MonomialOrder order) const;
  // Divided by the leading coefficient; zero stays zero.
  GbPoly monic(MonomialOrder order) const;

  // --- arithmetic ---------------------------------------------------------------------
  static GbPoly add(const GbPoly& a, const GbPoly& b);
  // a + (-b).
  static GbPoly sub(const GbPoly& a, const GbPoly& b);
  static GbPoly neg(const GbPoly& a);
  // r * a; r = 0 gives zero with a's n_vars.
  static GbPoly scale(const GbPoly& a, const BigRat& r);
  static GbPoly mul(const GbPoly& a, const GbPoly& b);
  // c * x^e * a; e must have a's n_vars entries.
  static GbPoly mul_term(const GbPoly& a, ExponentView e, const BigRat& c);
  // x_0 * a (LimitExceeded past 32-bit exponents); a must have a variable.
  static GbPoly mul_by_first_variable(const GbPoly& a);

  // "GbPoly(n_vars=2, [x0^2*x1: 3/2, 1: -1])": terms from the greatest under Lex.
  std::string debug_string() const;

  friend bool operator==(const GbPoly& a, const GbPoly& b);

 private:
  GbPoly(size_t n, std::vector<uint32_t> exps, std::vector<BigRat> coeffs)
      : n_vars_(n), exps_(std::move(exps)), coeffs_(std::move(coeffs)) {}
  static void require_same_n_vars(const GbPoly& a, const GbPoly& b, const char* op);

  size_t n_vars_;
  std::vector<uint32_t> exps_;  // n_vars_ entries per term, terms ascending under Lex
  std::vector<BigRat> coeffs_;  // nonzero, lowest terms
};

// Refuses an exponent sum that passes 2^32 - 1 with LimitExceeded.
uint32_t checked_exponent_sum(uint32_t a, uint32_t b);

}  // namespace quorvane
