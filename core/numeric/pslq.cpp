#include "core/numeric/pslq.hpp"

#include <algorithm>
#include <string>

#include "core/errors/area_error.hpp"
#include "core/base/contract.hpp"
#include "core/lattice/integral_lll.hpp"
#include "core/lattice/lll.hpp"

namespace quorvane {

namespace {

PslqError vanished() {
  return PslqError(PslqErrorKind::VanishedMagnitudes, "scaled magnitudes vanished (check precision or literals)");
}

bool exceeds_bound(const LatticeRow& row, size_t n, const std::optional<BigInt>& bound) {
  if (!bound) return false;
  for (size_t i = 0; i < n; ++i) {
    if (BigInt::compare_abs(row[i], *bound) > 0) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<BigInt>> guess_integer_relation(const std::vector<BigFloat>& constants,
                                                          uint32_t precision_bits,
                                                          const std::optional<BigInt>& max_abs_coeff,
                                                          Budget* budget) {
  const size_t n = constants.size();
  if (n < 2) {
    throw PslqError(PslqErrorKind::TooFewConstants, "guess_integer_relation needs at least two floating scalars");
  }
  if (precision_bits < 64) {
    throw PslqError(PslqErrorKind::PrecisionTooLow,
                    "precision_bits (" + std::to_string(precision_bits) + "); require \xE2\x89\xA5" "64 MPFR bits");
  }
  if (max_abs_coeff && (max_abs_coeff->sign() < 0 || max_abs_coeff->bit_length() > 128)) {
    contract_fail("guess_integer_relation: max_abs_coeff must be a non-negative 128-bit integer");
  }
  const mpfr_prec_t prec = std::min(precision_bits, kRelationMaxPrecision);

  std::vector<BigFloat> x;
  x.reserve(n);
  BigFloat largest(0.0, prec);
  for (const BigFloat& c : constants) {
    BigFloat& v = x.emplace_back(prec);
    v.assign(c);
    if (!v.is_nan() && BigFloat::compare_abs(v, largest) > 0) largest.assign(v).make_abs();
  }
  if (largest.is_zero()) throw vanished();
  for (BigFloat& v : x) v /= largest;

  // Rows (e_j, round(2^e x_j)): a relation makes the last entry small.
  const long tolerance_exponent = static_cast<long>(3 * static_cast<uint64_t>(prec) / 4);
  const long scale_exponent = std::min(tolerance_exponent, kRelationMaxScaleExponent);
  std::vector<BigInt> last_column(n);
  BigFloat scaled(prec);
  for (size_t j = 0; j < n; ++j) {
    scaled.assign_mul_2exp(x[j], scale_exponent);
    if (!scaled.is_finite()) throw vanished();
    last_column[j] = scaled.to_integer_nearest();
  }
  // Refused as the reduction refuses an oversized basis (its code), before
  // n^2 entries are allocated.
  if (n > kRelationMaxConstants) {
    const LatticeError oversized(LatticeErrorKind::Aborted, "");
    PslqError e = PslqError::wrapping(PslqErrorKind::Lattice, oversized,
                                      "integer-relation search takes at most " +
                                          std::to_string(kRelationMaxConstants) + " constants; " +
                                          std::to_string(n) + " were given");
    e.set_remediation("look for a relation among at most " + std::to_string(kRelationMaxConstants) +
                      " constants at a time");
    throw e;
  }
  LatticeBasis rows(n, LatticeRow(n + 1));
  for (size_t j = 0; j < n; ++j) {
    rows[j][j] = BigInt(1);
    rows[j][n].swap(last_column[j]);
  }

  LatticeBasis reduced;
  try {
    reduced = lll_reduce(rows, budget);
  } catch (const LatticeError& e) {
    throw PslqError::wrapping(PslqErrorKind::Lattice, e, e.message());
  }

  BigFloat tolerance(prec), residual(prec), best(prec), term(prec);
  tolerance.assign(uint64_t{n}).assign_mul_2exp(tolerance, -tolerance_exponent);
  const LatticeRow* kept = nullptr;
  for (const LatticeRow& row : reduced) {
    if (std::all_of(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n),
                    [](const BigInt& a) { return a.is_zero(); })) {
      continue;
    }
    if (exceeds_bound(row, n, max_abs_coeff)) continue;
    residual.assign(uint64_t{0});
    for (size_t i = 0; i < n; ++i) residual.add_product(row[i], x[i], term);
    residual.make_abs();
    if (kept == nullptr || residual < best) {
      kept = &row;
      best.assign(residual);
    }
  }
  if (kept == nullptr || !(best <= tolerance)) return std::nullopt;
  return std::vector<BigInt>(kept->begin(), kept->begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace quorvane
