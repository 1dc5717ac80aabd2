// Fraction-free (Bareiss) elimination over an integral domain, written once
// for every ring the matrix operations use (the integers, integer
// polynomials in the generators of symbolic entries).
//
// Contract: the domain is an IntegralDomain (core/algebra/ring.hpp), whose
// divexact(a, b) is the quotient of a by a nonzero b that divides it: Z
// (IntegerRing), integer polynomials in generators (matrix/generator_poly).
// Every division the elimination makes is exact (Sylvester's
// identity), so entries stay in the ring and grow like minors, not like
// products of them. Work is O(n³) ring operations for an n×n matrix; a
// Budget, when given, is charged per row update and may stop the work.
//
// Beside it, the exact values of a rational matrix built on it and on
// FLINT (determinant, inverse, characteristic and minimal polynomials) and
// the memory checks that come before them: each value is the same whatever
// the route, FLINT's one call where it is fast and can be heard, a polled
// recurrence over Z on entries past kLargeOperandBits bits.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/algebra/ring.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/flint/rat_mat.hpp"

namespace quorvane {

template <IntegralDomain D>
using DomainRows = std::vector<std::vector<typename D::Element>>;

// One step of the elimination: each row below `pivot_row` becomes
// (pivot·row − (its entry in `column`)·(pivot row)) / `previous` right of
// `column`, and its entry in `column` zero. `previous` is the last step's
// pivot (one at the first); the division is exact by Sylvester's identity,
// also past a column that had no pivot. Charged per row and polled per entry:
// one entry of grown polynomials, or of integers of millions of bits, can take
// a second (PolledIntegerRing also hears a stop inside one).
template <IntegralDomain D>
void fraction_free_step(const D& d, DomainRows<D>& rows, size_t pivot_row, size_t column,
                        const typename D::Element& previous, Budget* budget) {
  const std::vector<typename D::Element>& pivot = rows[pivot_row];
  const size_t width = pivot.size();
  for (size_t i = pivot_row + 1; i < rows.size(); ++i) {
    charge(budget, width - column);
    std::vector<typename D::Element>& row = rows[i];
    for (size_t j = column + 1; j < width; ++j) {
      poll(budget);
      // The products (over polynomials the step's largest values) and the
      // entry they replace are freed before the division, whose room is
      // then read beside the difference alone.
      const typename D::Element difference = d.sub(d.mul(pivot[column], row[j]), d.mul(row[column], pivot[j]));
      row[j] = d.zero();
      row[j] = d.divexact(difference, previous);
    }
    row[column] = d.zero();
  }
}

// Forward elimination of the n×n left block of `m` (n rows, each n + extra
// entries; the extra columns ride along). Afterwards row k holds the k-th
// leading minor pattern: m[k][k] is the (signed) leading principal minor of
// order k + 1 of the row-exchanged matrix, m[n−1][n−1] ± the determinant.
// Returns the number of row exchanges, or absent when the block is singular.
template <IntegralDomain D>
std::optional<size_t> bareiss_forward(const D& d, DomainRows<D>& m, size_t n, Budget* budget = nullptr) {
  if (m.size() != n) contract_fail("bareiss_forward: the block is the whole of the rows");
  size_t swaps = 0;
  typename D::Element prev = d.one();
  for (size_t k = 0; k < n; ++k) {
    size_t p = k;
    while (p < n && d.is_zero(m[p][k])) ++p;
    if (p == n) return std::nullopt;
    if (p != k) {
      std::swap(m[p], m[k]);
      ++swaps;
    }
    fraction_free_step(d, m, k, k, prev, budget);
    prev = m[k][k];
  }
  return swaps;
}

// The determinant of a square matrix.
template <IntegralDomain D>
typename D::Element bareiss_determinant(const D& d, DomainRows<D> m, Budget* budget = nullptr) {
  const size_t n = m.size();
  if (n == 0) return d.one();
  std::optional<size_t> swaps = bareiss_forward(d, m, n, budget);
  if (!swaps) return d.zero();
  return *swaps % 2 == 0 ? m[n - 1][n - 1] : d.neg(m[n - 1][n - 1]);
}

// A field read as an integral domain: every nonzero element divides, and
// divexact multiplies by the inverse. Bareiss over a field keeps its entries
// minors of the matrix, so over Q(x) they grow like determinants, not like
// products of them.
template <Field F>
struct FieldAsDomain {
  using Element = FieldElement<F>;
  const F& field;

  Element zero() const { return field.zero(); }
  Element one() const { return field.one(); }
  bool is_zero(const Element& a) const { return field.is_zero(a); }
  Element add(const Element& a, const Element& b) const { return field.add(a, b); }
  Element sub(const Element& a, const Element& b) const { return field.sub(a, b); }
  Element mul(const Element& a, const Element& b) const { return field.mul(a, b); }
  Element neg(const Element& a) const { return field.neg(a); }
  Element divexact(const Element& a, const Element& b) const {
    const std::optional<Element> inverse = field.inv(b);
    if (!inverse) contract_fail("fraction-free elimination divides by a nonzero field element");
    return field.mul(a, *inverse);
  }
};

// The determinant of a square matrix over any field.
template <Field F>
FieldElement<F> field_determinant(const F& f, std::vector<std::vector<FieldElement<F>>> m, Budget* budget = nullptr) {
  return bareiss_determinant(FieldAsDomain<F>{f}, std::move(m), budget);
}

// (X, δ) with X = δ·m⁻¹ and δ = ± det m, both in the ring; absent for a
// singular m. X is found by fraction-free back substitution, whose divisions
// are exact because δ·m⁻¹ is the adjugate up to sign.
template <IntegralDomain D>
std::optional<std::pair<DomainRows<D>, typename D::Element>> bareiss_inverse(const D& d, const DomainRows<D>& a,
                                                                            Budget* budget = nullptr) {
  using E = typename D::Element;
  const size_t n = a.size();
  DomainRows<D> m(n);
  for (size_t i = 0; i < n; ++i) {
    m[i].reserve(2 * n);
    m[i].insert(m[i].end(), a[i].begin(), a[i].end());
    for (size_t j = 0; j < n; ++j) m[i].push_back(i == j ? d.one() : d.zero());
  }
  if (n == 0) return std::make_pair(DomainRows<D>{}, d.one());
  if (!bareiss_forward(d, m, n, budget)) return std::nullopt;
  const E delta = m[n - 1][n - 1];
  DomainRows<D> x(n, std::vector<E>(n, d.zero()));
  for (size_t c = 0; c < n; ++c) {
    for (size_t ii = n; ii-- > 0;) {
      charge(budget, n - ii);
      E acc = d.mul(delta, m[ii][n + c]);
      for (size_t k = ii + 1; k < n; ++k) acc = d.sub(acc, d.mul(m[ii][k], x[k][c]));
      x[ii][c] = d.divexact(acc, m[ii][ii]);
    }
  }
  return std::make_pair(std::move(x), delta);
}

// Refuses (LimitExceeded, naming `op`) a rows × cols rational matrix, entries
// row-major, some of whose minors could pass kMaxPowerBits: every exact
// elimination over Q (Gauss–Jordan, LU, Gram–Schmidt, the characteristic
// polynomial) makes values that are quotients of such minors, and GMP stops
// the process when memory for one of them runs out. The bound is Hadamard's
// on the minors of order min(rows, cols), over the rows cleared of
// denominators (each row's widest numerator times its denominators, and
// √cols a row: the largest min(rows, cols) of them), or over the columns
// likewise, whichever is smaller.
void check_minor_size(const char* op, size_t rows, size_t cols, const std::vector<RationalRef>& entries);

// Bits bounded by Hadamard's bound (as check_minor_size reads it) for a
// rows × cols rational matrix: `largest`, a minor of order min(rows, cols);
// `held`, all the entries of a fraction-free elimination at its end (entry
// (i, j) a minor of order min(i, j) + 1), which bounds what any of the
// eliminations (FLINT's determinant, inverse and echelon form, LU over Q)
// holds at once up to a constant; `inverse`, the numerators and
// denominators of an inverse's entries.
struct MinorBits {
  double largest = 0.0;
  double held = 0.0;
  double inverse = 0.0;
};
MinorBits minor_bits(size_t rows, size_t cols, const std::vector<RationalRef>& entries);
void check_minor_size(const char* op, const MinorBits& bits);

// The memory of an elimination, in units of the `held` (or `inverse`) bits
// above, measured on FLINT's determinant (2.4), its inverse (2.5 of
// `inverse`), LU over Q (5.1) and FLINT's characteristic polynomial of an
// integer matrix (2.2, Berkowitz's and the multimodular one alike), with a
// margin.
inline constexpr double kDeterminantRoom = 3.0;
inline constexpr double kInverseRoom = 4.0;
inline constexpr double kLuRoom = 8.0;
inline constexpr double kCharpolyRoom = 3.0;
// Refuses (AllocationRefused, MemoryError in Python; naming `what`) an
// elimination that would hold about `bits` bits at once where the process
// cannot allocate them: GMP ends the process when an allocation fails
// inside FLINT's single calls. Below kUncheckedAllocationBytes it returns
// at once; else an abandoned operation of the budget's helper is waited for
// first (polling), so the room read counts what it held.
void require_room_for_elimination(const char* what, double bits, Budget* budget);
// The same for exact work on a rows × cols matrix of these entries, some of
// which hold more than kLargeOperandBits bits: every such route copies the
// entries (cleared rows, a grid, the integer matrix A = d·M) and then, with
// two rows and two columns or more, multiplies two of them on the helper
// thread (kProductRoom, kLargeOperationReserve). What that much takes is
// checked before the copies, which alone can pass the room left.
void require_room_for_large_entries(const char* what, size_t rows, size_t cols,
                                    const std::vector<RationalRef>& entries, Budget* budget);

// Whether some entry holds more than kLargeOperandBits bits (numerator and
// denominator together). FLINT's eliminations are single calls: on entries
// of millions of bits they run seconds to minutes deaf to Ctrl-C, so such
// matrices go to elimination over Z, which polls between two operations on
// entries.
bool has_large_entry(const std::vector<RationalRef>& entries);

// The determinant and the inverse (absent when singular) of a square rational
// matrix (ContractViolation otherwise). Each is one value whatever the
// method: FLINT's multimodular routines compute them, far ahead of
// elimination over Z at every size. Their memory is checked first
// (require_room_for_elimination); past kLargeOperandBits bits of entries in
// all FLINT's call is a polled_call, so Ctrl-C is heard during it. Entries
// past kLargeOperandBits bits each are eliminated over Z, polled.
BigRat rational_determinant(const std::vector<std::vector<BigRat>>& rows, Budget* budget = nullptr);
std::optional<std::vector<std::vector<BigRat>>> rational_inverse(const std::vector<std::vector<BigRat>>& rows,
                                                                  Budget* budget = nullptr);
// The same of the n×n matrix of these entries, row-major, read in place (no
// copy of them is made before FLINT's).
BigRat rational_determinant(size_t n, const std::vector<RationalRef>& entries, Budget* budget = nullptr);
std::optional<std::vector<std::vector<BigRat>>> rational_inverse(size_t n, const std::vector<RationalRef>& entries,
                                                                  Budget* budget = nullptr);

// The characteristic polynomial det(x·I − M) of the n×n rational matrix of
// these entries (row-major, read in place), monic, lowest degree first.
// Fractions past a word, orders up to 5, by sums of principal minors over
// the rows cleared of their denominators, each product of large operands
// polled and checked for room; other matrices as det(x·I − A) for the
// integer matrix A = d·M, d the common denominator: FLINT's integer characteristic polynomial, checked and heard
// as the determinant is, or on entries past kLargeOperandBits bits each
// Berkowitz's division-free recurrence over Z, polled likewise.
std::vector<BigRat> rational_charpoly(size_t n, const std::vector<RationalRef>& entries, Budget* budget = nullptr);
// The monic minimal polynomial of that matrix, lowest degree first (n ≥ 1):
// the characteristic polynomial where the minimal polynomial modulo a word
// prime has degree n already (FlintRatMat::nonderogatory_modulo_prime), else
// FLINT's, checked and heard as the determinant is (a derogatory matrix of
// long entries keeps that call busy for minutes).
std::vector<BigRat> rational_minimal_polynomial(size_t n, const std::vector<RationalRef>& entries,
                                                Budget* budget = nullptr);

}  // namespace quorvane
