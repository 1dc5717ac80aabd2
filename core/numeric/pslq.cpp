#include "core/numeric/pslq.hpp"

#include <algorithm>
#include <string>

#include "core/errors/area_error.hpp"
#include "core/kernel/contract.hpp"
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
    if (mpz_cmpabs(row[i].get(), bound->get()) > 0) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<BigInt>> guess_integer_relation(const std::vector<BigFloat>& constants,
                                                          uint32_t precision_bits,
                                                          const std::optional<BigInt>& max_abs_coeff) {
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
    mpfr_set(v.get_mutable(), c.get(), MPFR_RNDN);
    if (!v.is_nan() && mpfr_cmpabs(v.get(), largest.get()) > 0) mpfr_abs(largest.get_mutable(), v.get(), MPFR_RNDN);
  }
  if (largest.is_zero()) throw vanished();
  for (BigFloat& v : x) mpfr_div(v.get_mutable(), v.get(), largest.get(), MPFR_RNDN);

  // Rows (e_j, round(2^e x_j)): a relation makes the last entry small.
  const long tolerance_exponent = static_cast<long>(3 * static_cast<uint64_t>(prec) / 4);
  const long scale_exponent = std::min(tolerance_exponent, kRelationMaxScaleExponent);
  std::vector<BigInt> last_column(n);
  BigFloat scaled(prec);
  for (size_t j = 0; j < n; ++j) {
    mpfr_mul_2si(scaled.get_mutable(), x[j].get(), scale_exponent, MPFR_RNDN);
    if (!mpfr_number_p(scaled.get())) throw vanished();
    mpfr_get_z(last_column[j].get_mutable(), scaled.get(), MPFR_RNDN);  // ties to even
  }
  // Refused as the reduction refuses an oversized basis, before n^2 entries
  // are allocated.
  if (n > kRelationMaxConstants) {
    const LatticeError oversized = lll_aborted(0);
    throw PslqError::wrapping(PslqErrorKind::Lattice, oversized, oversized.message());
  }
  LatticeBasis rows(n, LatticeRow(n + 1));
  for (size_t j = 0; j < n; ++j) {
    mpz_set_ui(rows[j][j].get_mutable(), 1);
    mpz_swap(rows[j][n].get_mutable(), last_column[j].get_mutable());
  }

  LatticeBasis reduced;
  try {
    reduced = lll_reduce(rows);
  } catch (const LatticeError& e) {
    throw PslqError::wrapping(PslqErrorKind::Lattice, e, e.message());
  }

  BigFloat tolerance(prec), residual(prec), best(prec), term(prec);
  mpfr_set_ui(tolerance.get_mutable(), static_cast<unsigned long>(n), MPFR_RNDN);
  mpfr_mul_2si(tolerance.get_mutable(), tolerance.get(), -tolerance_exponent, MPFR_RNDN);
  const LatticeRow* kept = nullptr;
  for (const LatticeRow& row : reduced) {
    if (std::all_of(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n),
                    [](const BigInt& a) { return a.is_zero(); })) {
      continue;
    }
    if (exceeds_bound(row, n, max_abs_coeff)) continue;
    mpfr_set_zero(residual.get_mutable(), 1);
    for (size_t i = 0; i < n; ++i) {
      mpfr_set_z(term.get_mutable(), row[i].get(), MPFR_RNDN);
      mpfr_mul(term.get_mutable(), term.get(), x[i].get(), MPFR_RNDN);
      mpfr_add(residual.get_mutable(), residual.get(), term.get(), MPFR_RNDN);
    }
    mpfr_abs(residual.get_mutable(), residual.get(), MPFR_RNDN);
    if (kept == nullptr || mpfr_less_p(residual.get(), best.get())) {
      kept = &row;
      mpfr_set(best.get_mutable(), residual.get(), MPFR_RNDN);
    }
  }
  if (kept == nullptr || !mpfr_lessequal_p(best.get(), tolerance.get())) return std::nullopt;
  return std::vector<BigInt>(kept->begin(), kept->begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace quorvane
