#include "core/flint/rat_mat.hpp"

#include <flint/fmpq.h>
#include <flint/fmpz.h>

#include <limits>

#include "core/base/contract.hpp"

namespace quorvane {

FlintRatMat FlintRatMat::from_square_rows(const std::vector<std::vector<BigRat>>& rows) {
  const size_t n = rows.size();
  if (n > static_cast<size_t>(std::numeric_limits<slong>::max())) {
    contract_fail("FlintRatMat: dimension exceeds 2^63 - 1");
  }
  for (const auto& r : rows) {
    if (r.size() != n) contract_fail("FlintRatMat: the rows do not make a square matrix");
  }
  FlintRatMat m(static_cast<slong>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      fmpq_set_mpq(fmpq_mat_entry(m.v_, static_cast<slong>(i), static_cast<slong>(j)), rows[i][j].get());
    }
  }
  return m;
}

namespace {

void fmpq_to_rational(const fmpq* value, BigRat& out) {
  mpq_ptr q = out.get_mutable();
  fmpz_get_mpz(mpq_numref(q), fmpq_numref(value));
  fmpz_get_mpz(mpq_denref(q), fmpq_denref(value));  // an fmpq is canonical already
}

// One FLINT rational, for the determinant's value.
struct FmpqOps {
  using Raw = fmpq;
  static void init(Raw* v) noexcept { fmpq_init(v); }
  static void clear(Raw* v) noexcept { fmpq_clear(v); }
};

class FlintRational : public FlintOwner<FlintRational, FmpqOps> {
 public:
  FlintRational() : FlintOwner() {}
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

}  // namespace

BigRat FlintRatMat::det() const {
  FlintRational d;
  fmpq_mat_det(d.get_mutable(), v_);
  BigRat out;
  fmpq_to_rational(d.get(), out);
  return out;
}

std::optional<std::vector<std::vector<BigRat>>> FlintRatMat::inverse() const {
  const slong n = fmpq_mat_nrows(v_);
  FlintRatMat inv(n);
  if (!fmpq_mat_inv(inv.v_, v_)) return std::nullopt;
  std::vector<std::vector<BigRat>> rows(static_cast<size_t>(n), std::vector<BigRat>(static_cast<size_t>(n)));
  for (slong i = 0; i < n; ++i) {
    for (slong j = 0; j < n; ++j) {
      fmpq_to_rational(fmpq_mat_entry(inv.v_, i, j), rows[static_cast<size_t>(i)][static_cast<size_t>(j)]);
    }
  }
  return rows;
}

FlintRatPoly FlintRatMat::charpoly() const {
  FlintRatPoly p;
  fmpq_mat_charpoly(p.get_mutable(), v_);
  return p;
}

FlintRatPoly FlintRatMat::minpoly() const {
  FlintRatPoly p;
  // FLINT 2.9 answers 1 for a zero matrix of size 2 or more; its minimal
  // polynomial is x.
  if (fmpq_mat_nrows(v_) > 0 && fmpq_mat_is_zero(v_)) {
    fmpq_poly_set_coeff_si(p.get_mutable(), 1, 1);
    return p;
  }
  fmpq_mat_minpoly(p.get_mutable(), v_);
  return p;
}

}  // namespace quorvane
