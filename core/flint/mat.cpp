#include "core/flint/mat.hpp"

#include <flint/fmpz_lll.h>
#include <flint/nmod_mat.h>

#include <cmath>
#include <limits>

#include "core/base/contract.hpp"
#include "core/flint/rat_mat.hpp"

namespace quorvane {

namespace {

// FLINT's matrices modulo a word, for the rank test.
struct NmodMatOps {
  using Raw = nmod_mat_struct;
  static void init(Raw* v, slong rows, slong cols, mp_limb_t modulus) noexcept {
    nmod_mat_init(v, rows, cols, modulus);
  }
  static void clear(Raw* v) noexcept { nmod_mat_clear(v); }
};

class NmodMat : public FlintOwner<NmodMat, NmodMatOps> {
 public:
  NmodMat(slong rows, slong cols, mp_limb_t modulus) : FlintOwner(rows, cols, modulus) {}
  using FlintOwner::get_mutable;
};

// A rational matrix of any shape, for a solution.
class RatMatrix : public FlintOwner<RatMatrix, FmpqMatOps> {
 public:
  RatMatrix(slong rows, slong cols) : FlintOwner(rows, cols) {}
  using FlintOwner::get_mutable;
};

}  // namespace

void FmpzMatOps::init(Raw* v, uint64_t rows, uint64_t cols) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (rows > kMax || cols > kMax) contract_fail("FlintMat::new: dimension exceeds 2^63 - 1");
  fmpz_mat_init(v, static_cast<slong>(rows), static_cast<slong>(cols));
}

FlintInteger FlintMat::entry(uint64_t i, uint64_t j) const {
  if (i >= rows() || j >= cols()) contract_fail("FlintMat::entry: index out of range");
  FlintInteger r;
  fmpz_set(r.get_mutable(), fmpz_mat_entry(v_, static_cast<slong>(i), static_cast<slong>(j)));
  return r;
}

void FlintMat::set_entry(uint64_t i, uint64_t j, const FlintInteger& value) {
  if (i >= rows() || j >= cols()) contract_fail("FlintMat::set_entry: index out of range");
  fmpz_set(fmpz_mat_entry(v_, static_cast<slong>(i), static_cast<slong>(j)), value.get());
}

FlintMat FlintMat::from_rows(const std::vector<std::vector<BigInt>>& rows, uint64_t cols) {
  FlintMat m(rows.size(), cols);
  for (uint64_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() != cols) contract_fail("FlintMat::from_rows: rows differ in length");
    for (uint64_t j = 0; j < cols; ++j) m.set_entry(i, j, fmpz_from_integer(rows[i][j]));
  }
  return m;
}

std::vector<std::vector<BigInt>> FlintMat::to_rows() const {
  std::vector<std::vector<BigInt>> out(rows());
  for (uint64_t i = 0; i < rows(); ++i) {
    out[i].reserve(cols());
    for (uint64_t j = 0; j < cols(); ++j) {
      out[i].push_back(integer_from_fmpz(fmpz_mat_entry(v_, static_cast<slong>(i), static_cast<slong>(j))));
    }
  }
  return out;
}

bool FlintMat::rows_independent() const {
  if (rows() > cols()) return false;
  if (rows() == 0) return true;
  // A rank modulo p never exceeds the rank over Q, so a full one settles it.
  constexpr mp_limb_t kPrime = (mp_limb_t(1) << 61) - 1;
  NmodMat reduced(fmpz_mat_nrows(v_), fmpz_mat_ncols(v_), kPrime);
  fmpz_mat_get_nmod_mat(reduced.get_mutable(), v_);
  slong rank = nmod_mat_rank(reduced.get_mutable());
  if (static_cast<uint64_t>(rank) == rows()) return true;
  return static_cast<uint64_t>(fmpz_mat_rank(v_)) == rows();
}

std::optional<FlintMat::RationalSolution> FlintMat::solve(const FlintMat& b) const {
  if (rows() != cols() || b.rows() != rows()) contract_fail("FlintMat::solve: need a square matrix and b with as many rows");
  RationalSolution out{FlintMat(rows(), b.cols()), FlintInteger::from_i64(1)};
  if (rows() == 0 || b.cols() == 0) return out;
  RatMatrix x(fmpz_mat_nrows(v_), fmpz_mat_ncols(b.v_));
  if (fmpq_mat_solve_fmpz_mat(x.get_mutable(), v_, b.v_) == 0) return std::nullopt;
  fmpq_mat_get_fmpz_mat_matwise(out.numerators.v_, out.denominator.get_mutable(), x.get_mutable());
  return out;
}

void FlintMat::lll_in_place(double delta, double eta) {
  if (!(delta > 0.25 && delta < 1.0 && eta >= 0.5 && eta < std::sqrt(delta))) {
    contract_fail("FlintMat::lll_in_place: need 1/4 < delta < 1 and 1/2 <= eta < sqrt(delta)");
  }
  if (!rows_independent()) contract_fail("FlintMat::lll_in_place: the rows are linearly dependent");
  if (rows() == 0) return;
  fmpz_lll_t context;
  fmpz_lll_context_init(context, delta, eta, Z_BASIS, APPROX);
  fmpz_lll(v_, nullptr, context);
}

void FlintMat::hnf_transform(FlintMat& h, FlintMat& u) const {
  if (h.rows() != rows() || h.cols() != cols() || u.rows() != rows() || u.cols() != rows()) {
    contract_fail("FlintMat::hnf_transform: H must be rows x cols and U rows x rows");
  }
  if (&h == this || &u == this || &h == &u) contract_fail("FlintMat::hnf_transform: outputs may not alias");
  fmpz_mat_hnf_transform(h.v_, u.v_, v_);
}

}  // namespace quorvane
