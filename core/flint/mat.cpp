#include "core/flint/mat.hpp"

#include <limits>

#include "core/kernel/contract.hpp"

namespace quorvane {

FlintMat::FlintMat(uint64_t rows, uint64_t cols) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (rows > kMax || cols > kMax) contract_fail("FlintMat::new: dimension exceeds 2^63 - 1");
  fmpz_mat_init(v_, static_cast<slong>(rows), static_cast<slong>(cols));
}

FlintMat::FlintMat(const FlintMat& other) { fmpz_mat_init_set(v_, other.v_); }

FlintMat::FlintMat(FlintMat&& other) noexcept {
  fmpz_mat_init(v_, 0, 0);
  fmpz_mat_swap(v_, other.v_);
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

void FlintMat::hnf_transform(FlintMat& h, FlintMat& u) const {
  if (h.rows() != rows() || h.cols() != cols() || u.rows() != rows() || u.cols() != rows()) {
    contract_fail("FlintMat::hnf_transform: H must be rows x cols and U rows x rows");
  }
  if (&h == this || &u == this || &h == &u) contract_fail("FlintMat::hnf_transform: outputs may not alias");
  fmpz_mat_hnf_transform(h.v_, u.v_, v_);
}

bool operator==(const FlintMat& a, const FlintMat& b) noexcept {
  return a.rows() == b.rows() && a.cols() == b.cols() && fmpz_mat_equal(a.v_, b.v_) != 0;
}

}  // namespace quorvane
