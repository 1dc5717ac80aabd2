// The Smith normal form over Q[x] with both transforms, and the list-of-rows
// operations on polynomial matrices that the Hermite form shares.
//
// An operation the library offers (PolyMatrix::smith_form): no other
// operation of the system calls it (the rational canonical form reads its
// invariant factors over Q itself, core/matrix/rational_canonical_form.hpp),
// so its callers are the library's users and its tests.
//
// Contract: smith_form_poly(M) for an m×n M returns (D, U, V) with U·M·V = D,
// U (m×m) and V (n×n) of nonzero constant determinant, D zero off the
// diagonal and its min(m, n) diagonal entries monic, each dividing the next,
// zeros last. The transforms are those of the elimination in
// core/algebra/smith_elimination.hpp, fixed step by step. It never fails; for
// x·I − A every diagonal entry is nonzero, their product is the
// characteristic polynomial of A and the last one its minimal polynomial.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/algebra/poly_matrix.hpp"
#include "core/algebra/rat_uni_poly.hpp"
#include "core/algebra/ring.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

struct PolySmithForm {
  PolyMatrix d;
  PolyMatrix u;
  PolyMatrix v;
};

// The budget (the thread's current one when none is given) is charged for
// the elimination's steps.
PolySmithForm smith_form_poly(const PolyMatrix& m, Budget* budget = nullptr);

// Q[x] as a EuclideanDomain (core/algebra/ring.hpp): units normalise to
// monic, cofactors are RatUniPoly::xgcd's.
struct RatPolyDomain {
  using Element = RatUniPoly;
  RatUniPoly zero() const { return RatUniPoly(); }
  RatUniPoly one() const { return RatUniPoly::one(); }
  bool is_zero(const RatUniPoly& a) const { return a.is_zero(); }
  RatUniPoly add(const RatUniPoly& a, const RatUniPoly& b) const { return RatUniPoly::add(a, b); }
  RatUniPoly sub(const RatUniPoly& a, const RatUniPoly& b) const { return RatUniPoly::sub(a, b); }
  RatUniPoly mul(const RatUniPoly& a, const RatUniPoly& b) const { return RatUniPoly::mul(a, b); }
  RatUniPoly neg(const RatUniPoly& a) const { return RatUniPoly::neg(a); }
  std::optional<RatUniPoly> quotient_if_divides(const RatUniPoly& a, const RatUniPoly& p) const;
  RatUniPolyXgcd xgcd(const RatUniPoly& a, const RatUniPoly& b) const { return RatUniPoly::xgcd(a, b); }
  RatUniPoly exquo(const RatUniPoly& a, const RatUniPoly& g) const { return RatUniPoly::exquo(a, g); }
  // The constant 1/lc(a), absent when a is monic.
  std::optional<RatUniPoly> normalizing_unit(const RatUniPoly& a) const;
};

static_assert(EuclideanDomain<RatPolyDomain>);

using PolyRows = std::vector<std::vector<RatUniPoly>>;

// Rows i and j become [[p, q], [r, s]]·(row i, row j).
void poly_row_op(PolyRows& rows, size_t i, size_t j, const RatUniPoly& p, const RatUniPoly& q, const RatUniPoly& r,
                 const RatUniPoly& s);
// Columns i and j become (column i, column j)·[[p, r], [q, s]].
void poly_col_op(PolyRows& rows, size_t i, size_t j, const RatUniPoly& p, const RatUniPoly& q, const RatUniPoly& r,
                 const RatUniPoly& s);
// The n×n identity; n = 0 gives no rows.
PolyRows poly_identity(size_t n);

}  // namespace quorvane
