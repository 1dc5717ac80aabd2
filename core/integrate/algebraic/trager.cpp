/*
 * Row-reduces the matrix of residue coordinates and, for each pivot column, hands the caller's
 * torsion test one divisor with integer multiplicities. Rows hold the rational places first and
 * the algebraic ones after them, and that order ties each row back to its place. The first nonzero
 * code ends the loop; otherwise the orders are combined by lcm.
 */
#include "core/integrate/algebraic/trager.hpp"

#include <numeric>

#include "core/algebra/linear_solve.hpp"
#include "core/algebra/rational_field.hpp"

namespace quorvane {

namespace {

// lcm(a, b) with 0 for a zero operand and for a result past 32 bits (an order
// that large is no order the callers can use).
uint32_t order_lcm(uint32_t a, uint32_t b) {
  if (a == 0 || b == 0) return 0;
  const uint64_t l = uint64_t(a / std::gcd(a, b)) * b;
  return l > UINT32_MAX ? 0 : static_cast<uint32_t>(l);
}

}  // namespace

TorsionAnswer trager_log(uint64_t n, const QPoly& p, std::span<const PlaceResidue> rational,
                         std::span<const std::vector<BigRat>> rational_vectors,
                         std::span<const AlgebraicPlace> algebraic,
                         std::span<const std::vector<BigRat>> algebraic_vectors, size_t dim,
                         const JacobianTorsionTest& torsion, Budget* budget) {
  if (rational_vectors.size() != rational.size() || algebraic_vectors.size() != algebraic.size()) return {2, 1};
  const size_t count = rational.size() + algebraic.size();
  if (count == 0) return {2, 1};
  if (dim == 0) return {0, 1};
  std::vector<std::vector<BigRat>> rows;
  rows.reserve(count);
  for (auto vectors : {rational_vectors, algebraic_vectors}) {
    for (const std::vector<BigRat>& v : vectors) {
      std::vector<BigRat> row(dim);
      for (size_t i = 0; i < dim && i < v.size(); ++i) row[i] = v[i];
      rows.push_back(std::move(row));
    }
  }
  // The reduction runs on a copy, because the loop below reads its coordinates from the unreduced
  // rows.
  std::vector<std::vector<BigRat>> work = rows;
  const RationalField q;
  const RowReduction reduction = gauss_jordan(FieldRows<RationalField>{q}, work, budget);
  const std::vector<size_t>& pivots = reduction.pivot_columns;
  // No pivot means that every residue is zero, which counts as torsion of order 1.
  if (pivots.empty()) return {0, 1};

  uint32_t order = 1;
  for (size_t i = 0; i < pivots.size(); ++i) {
    poll(budget);
    // Row j is Σ_i rows[j][pivot_i]·(reduced row i): its coordinates in the basis.
    BigInt common(int64_t(1));
    // The common denominator of the pivot column makes its entries integers: coordinates 1/2 and
    // −1/3 give scale 6 and become 3 and −2.
    for (const std::vector<BigRat>& row : rows) common = BigInt::lcm(common, row[pivots[i]].denominator());
    const BigRat scale{common};
    std::vector<PlaceResidue> rational_entries(rational.begin(), rational.end());
    for (size_t j = 0; j < rational_entries.size(); ++j) rational_entries[j].residue = rows[j][pivots[i]] * scale;
    std::vector<AlgebraicPlace> algebraic_entries(algebraic.begin(), algebraic.end());
    for (size_t k = 0; k < algebraic_entries.size(); ++k) {
      algebraic_entries[k].multiplicity = (rows[rational.size() + k][pivots[i]] * scale).numerator();
    }
    if (!torsion) return {2, 1};
    const TorsionAnswer answer = torsion(n, p, rational_entries, algebraic_entries);
    if (answer.code != 0) return {answer.code, 1};
    // Once order is 0 it stays 0, but the loop goes on, since a later component may still return a
    // nonzero code.
    order = order_lcm(order, answer.order);
  }
  return {0, order};
}

}  // namespace quorvane
