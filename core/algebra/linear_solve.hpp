// Exact linear algebra by elimination, written once: Gauss–Jordan row
// reduction over an elimination domain (a Field through FieldRows, or
// simplified expressions through core/matrix/gauss_jordan.hpp's adapter),
// and the solver of A·x = b over any Field that the Risch equation solvers,
// the matrices and the prime-field toolkit share.
//
// Contract:
// - Pivots: the pivot of each column is the first row, from the next pivot
//   row down, whose entry the domain calls nonzero; no choice by size, the
//   arithmetic is exact. Rows keep their identity through the swaps.
// - gauss_jordan reduces `rows` in place to reduced row echelon form (each
//   pivot 1, zeros above and below it) and returns the pivot columns and the
//   input rows that supplied them. An elimination domain offers pivot_value
//   (absent for a zero), inverse, times, factor, factor_is_zero and
//   sub_product; `exact` says its entries are exact values: a nonzero entry
//   is its own pivot value (factor_is_zero decides), and entries left of the
//   pivot, zero by then, need no update. A domain that knows its pivots in
//   advance offers pivot_value_at(entry, row position, column) instead of
//   judging the entry alone.
// - solve_linear_system takes m rows of n field elements and m right-hand
//   values; a row of another length, or a right-hand side of another length
//   than the rows, is a ContractViolation "linear system: shape mismatch".
//   The result is the solution whose free unknowns are zero (the answer of
//   Gauss–Jordan with these pivots), or absent when the system is
//   inconsistent or a pivot has no inverse (only a structure that is not a
//   field, an AlgExt over a reducible modulus, refuses one). With m = 0
//   it is n zeros. The work is forward elimination and back substitution, so
//   a banded system stays banded. solve_unique_linear_system is the same for
//   a square system, absent unless every column has a pivot.
// - A budget, when given, is charged one unit per entry of every row update
//   (and polled on its interval), so Ctrl-C stops a large elimination; over a
//   field that tells its elements' sizes (size_bits), entries past
//   kLargeOperandBits are polled before every operation on them.
// - EchelonBasis: the same elimination one vector at a time, for a caller
//   that asks whether each new vector is independent of those before.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/algebra/number_field.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/budget.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

template <class D>
concept EliminationDomain =
    std::copyable<typename D::Element> &&
    requires(const D& d, const typename D::Element& a, typename D::Element& r, typename D::Element& scratch) {
      { d.pivot_value(a) } -> std::same_as<std::optional<typename D::Element>>;
      { d.inverse(a) } -> std::same_as<typename D::Element>;
      { d.times(a, a) } -> std::same_as<typename D::Element>;
      { d.factor(a) } -> std::same_as<typename D::Element>;
      { d.factor_is_zero(a) } -> std::same_as<bool>;
      d.sub_product(r, a, a, scratch);
      { D::exact } -> std::convertible_to<bool>;
    };

// The elimination over an exact field F. A pivot without inverse (possible
// only where F is not a field) ends gauss_jordan with a ContractViolation;
// solve_linear_system reports it as absent instead.
template <Field F>
struct FieldRows {
  using Element = FieldElement<F>;
  static constexpr bool exact = true;
  const F& field;
  std::optional<Element> pivot_value(const Element& e) const {
    if (field.is_zero(e)) return std::nullopt;
    return e;
  }
  Element inverse(const Element& v) const {
    std::optional<Element> i = field.inv(v);
    if (!i) contract_fail("pivot of a field element is invertible");
    return std::move(*i);
  }
  Element times(const Element& a, const Element& b) const { return field.mul(a, b); }
  Element factor(const Element& e) const { return e; }
  bool factor_is_zero(const Element& f) const { return field.is_zero(f); }
  void sub_product(Element& a, const Element& f, const Element& b, Element& scratch) const {
    if (!field.is_zero(b)) field_sub_product(field, a, f, b, scratch);
  }
  uint64_t size_bits(const Element& e) const
    requires requires(const F& g, const Element& x) { g.size_bits(x); }
  {
    return field.size_bits(e);
  }
};

struct RowReduction {
  std::vector<size_t> pivot_columns;  // strictly increasing
  std::vector<uint8_t> pivot_rows;    // one flag per input row: 1 when it supplied a pivot
};

namespace linear_solve_detail {

// The elimination both forms share, over the first `columns` columns of
// `rows` (further columns ride along, and so does `rhs`, a right-hand side
// value per row, when given): each pivot row made monic, its column cleared
// below it, and above it too when `reduce_above`. `inverse` answers absent
// for a pivot without inverse (the solver passes the field's inv), which
// stops the elimination; Gauss–Jordan passes the domain's, which always
// answers.
template <EliminationDomain D, class Inverse>
std::optional<RowReduction> eliminate(const D& d, std::vector<std::vector<typename D::Element>>& rows, size_t columns,
                                      bool reduce_above, const Inverse& inverse, Budget* budget,
                                      std::vector<typename D::Element>* rhs = nullptr) {
  using E = typename D::Element;
  const size_t r = rows.size();
  const size_t width = r == 0 ? 0 : rows[0].size();
  RowReduction out;
  out.pivot_rows.assign(r, 0);
  std::vector<size_t> origin(r);
  for (size_t i = 0; i < r; ++i) origin[i] = i;
  E scratch{};
  size_t p = 0;
  for (size_t c = 0; c < columns && p < r; ++c) {
    // An exact entry is its own pivot value: it is inverted in place, not
    // copied out first.
    std::optional<E> v;
    size_t k = p;
    for (; k < r; ++k) {
      if constexpr (D::exact) {
        if (!d.factor_is_zero(rows[k][c])) break;
      } else if constexpr (requires { d.pivot_value_at(rows[k][c], k, c); }) {
        if ((v = d.pivot_value_at(rows[k][c], k, c))) break;
      } else {
        if ((v = d.pivot_value(rows[k][c]))) break;
      }
    }
    if (k == r) continue;
    if (k != p) {
      std::swap(rows[k], rows[p]);
      std::swap(origin[k], origin[p]);
      if (rhs != nullptr) std::swap((*rhs)[k], (*rhs)[p]);
    }
    // Entries left of c are zero in the rows from p down: the columns before
    // are pivots eliminated from them or columns that were zero there.
    const size_t from = D::exact ? c : 0;
    const std::optional<E> inv = inverse(D::exact ? rows[p][c] : *v);
    if (!inv) return std::nullopt;
    auto scale = [&](E& e) {
      if (D::exact && d.factor_is_zero(e)) return;
      e = d.times(*inv, e);
    };
    // The pivot row's largest entry, for the updates below (fields that
    // tell their elements' sizes).
    uint64_t pivot_bits = 0;
    for (size_t j = from; j < width; ++j) {
      if constexpr (requires { d.size_bits(rows[p][j]); }) {
        poll_if_large(budget, d.size_bits(*inv) + d.size_bits(rows[p][j]));
        scale(rows[p][j]);
        pivot_bits = std::max<uint64_t>(pivot_bits, d.size_bits(rows[p][j]));
      } else {
        scale(rows[p][j]);
      }
    }
    if (rhs != nullptr) scale((*rhs)[p]);
    for (size_t i = reduce_above ? 0 : p + 1; i < r; ++i) {
      if (i == p) continue;
      // An exact zero needs no factor made of it.
      if (D::exact && d.factor_is_zero(rows[i][c])) continue;
      const E f = d.factor(rows[i][c]);
      if (!D::exact && d.factor_is_zero(f)) continue;
      charge(budget, width - from);
      if constexpr (requires { d.size_bits(f); }) {
        // One operation on entries of millions of bits takes a good part of
        // a second: the stop is then heard between any two of them.
        if (pivot_bits + d.size_bits(f) > kLargeOperandBits) {
          for (size_t j = from; j < width; ++j) {
            poll(budget);
            d.sub_product(rows[i][j], f, rows[p][j], scratch);
          }
          if (rhs != nullptr) d.sub_product((*rhs)[i], f, (*rhs)[p], scratch);
          continue;
        }
      }
      for (size_t j = from; j < width; ++j) d.sub_product(rows[i][j], f, rows[p][j], scratch);
      if (rhs != nullptr) d.sub_product((*rhs)[i], f, (*rhs)[p], scratch);
    }
    out.pivot_columns.push_back(c);
    out.pivot_rows[origin[p]] = 1;
    ++p;
  }
  return out;
}

// The solution of the echelon system (rows, rhs) whose free unknowns are
// zero, or absent when a zero row keeps a nonzero right-hand side.
template <Field F>
std::optional<std::vector<FieldElement<F>>> back_substitute(const F& f,
                                                            const std::vector<std::vector<FieldElement<F>>>& rows,
                                                            std::vector<FieldElement<F>>& rhs, const RowReduction& red,
                                                            size_t n) {
  const size_t rank = red.pivot_columns.size();
  for (size_t q = rank; q < rows.size(); ++q) {
    if (!f.is_zero(rhs[q])) return std::nullopt;
  }
  std::vector<FieldElement<F>> x(n, f.zero());
  FieldElement<F> scratch = f.zero();
  for (size_t i = rank; i-- > 0;) {
    const size_t c = red.pivot_columns[i];
    FieldElement<F> v = std::move(rhs[i]);
    for (size_t j = c + 1; j < n; ++j) {
      if (!f.is_zero(rows[i][j]) && !f.is_zero(x[j])) field_sub_product(f, v, rows[i][j], x[j], scratch);
    }
    x[c] = std::move(v);
  }
  return x;
}

template <Field F>
std::optional<std::vector<FieldElement<F>>> solve(const F& f, std::vector<std::vector<FieldElement<F>>> rows,
                                                  std::vector<FieldElement<F>> rhs, size_t n, bool unique,
                                                  Budget* budget) {
  const size_t m = rows.size();
  if (rhs.size() != m) contract_fail("linear system: shape mismatch");
  for (const auto& row : rows) {
    if (row.size() != n) contract_fail("linear system: shape mismatch");
  }
  auto inverse = [&](const FieldElement<F>& v) { return f.inv(v); };
  std::optional<RowReduction> red = eliminate(FieldRows<F>{f}, rows, n, false, inverse, budget, &rhs);
  if (!red || (unique && red->pivot_columns.size() != n)) return std::nullopt;
  return back_substitute(f, rows, rhs, *red, n);
}

}  // namespace linear_solve_detail

// Reduced row echelon form in place; the pivots found.
template <EliminationDomain D>
RowReduction gauss_jordan(const D& d, std::vector<std::vector<typename D::Element>>& rows, Budget* budget = nullptr) {
  const size_t columns = rows.empty() ? 0 : rows[0].size();
  auto inverse = [&](const typename D::Element& v) { return std::optional<typename D::Element>(d.inverse(v)); };
  return std::move(*linear_solve_detail::eliminate(d, rows, columns, true, inverse, budget));
}

template <Field F>
std::optional<std::vector<FieldElement<F>>> solve_linear_system(const F& f, std::vector<std::vector<FieldElement<F>>> rows,
                                                                std::vector<FieldElement<F>> rhs, size_t n,
                                                                Budget* budget = nullptr) {
  return linear_solve_detail::solve(f, std::move(rows), std::move(rhs), n, false, budget);
}

// An n×n system (n = the number of rows) with a unique solution.
template <Field F>
std::optional<std::vector<FieldElement<F>>> solve_unique_linear_system(const F& f,
                                                                       std::vector<std::vector<FieldElement<F>>> rows,
                                                                       std::vector<FieldElement<F>> rhs,
                                                                       Budget* budget = nullptr) {
  const size_t n = rows.size();
  return linear_solve_detail::solve(f, std::move(rows), std::move(rhs), n, true, budget);
}

// Vectors of F^n kept in echelon form, each monic at its pivot (its first
// nonzero entry): the incremental test of linear independence, one vector at
// a time (a Krylov chain's next vector against the columns taken so far). A
// plain value, so a trial insertion works on a copy. insert reduces v (n
// entries) by the vectors held and keeps what is left when it is nonzero;
// true when v was independent of them.
template <Field F>
class EchelonBasis {
 public:
  using Element = FieldElement<F>;

  EchelonBasis(F field, size_t n) : field_(std::move(field)), n_(n) {}
  size_t size() const noexcept { return rows_.size(); }
  // The pivot position of each stored row: the inputs kept, restricted to
  // these positions, form a nonsingular square matrix.
  const std::vector<size_t>& pivots() const noexcept { return pivots_; }

  bool insert(std::vector<Element> v) {
    Element scratch = field_.zero();
    for (size_t k = 0; k < rows_.size(); ++k) {
      const Element f = v[pivots_[k]];
      if (field_.is_zero(f)) continue;
      for (size_t j = 0; j < n_; ++j) field_sub_product(field_, v[j], f, rows_[k][j], scratch);
    }
    size_t p = 0;
    while (p < n_ && field_.is_zero(v[p])) ++p;
    if (p == n_) return false;
    const std::optional<Element> inv = field_.inv(v[p]);
    if (!inv) contract_fail("pivot of a field element is invertible");
    for (Element& e : v) e = field_.mul(e, *inv);
    rows_.push_back(std::move(v));
    pivots_.push_back(p);
    return true;
  }

 private:
  F field_;
  size_t n_;
  std::vector<std::vector<Element>> rows_;
  std::vector<size_t> pivots_;
};

// Over Q.
std::optional<std::vector<BigRat>> solve_linear_system_q(std::vector<std::vector<BigRat>> rows, std::vector<BigRat> rhs,
                                                         size_t n, Budget* budget = nullptr);
// Over a number field K.
std::optional<std::vector<QPoly>> solve_linear_system_k(const NumberField& k, std::vector<std::vector<QPoly>> rows,
                                                        std::vector<QPoly> rhs, size_t n, Budget* budget = nullptr);

}  // namespace quorvane
