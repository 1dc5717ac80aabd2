// FLINT as the independent reference for integer matrices: its Smith and
// Hermite forms and the determinant.
#pragma once

#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <string>

#include "core/algebra/int_matrix.hpp"

namespace quorvane::test {

// FLINT as the independent reference: its Smith and Hermite forms and the
// determinant, on a matrix owned for the length of one call.
class FlintReference {
 public:
  explicit FlintReference(const IntMatrix& a) {
    fmpz_mat_init(v_, static_cast<slong>(a.rows), static_cast<slong>(a.cols));
    for (size_t i = 0; i < a.rows; ++i) {
      for (size_t j = 0; j < a.cols; ++j) fmpz_set_str(fmpz_mat_entry(v_, i, j), a.at(i, j).to_string().c_str(), 10);
    }
  }
  ~FlintReference() { fmpz_mat_clear(v_); }
  FlintReference(const FlintReference&) = delete;
  FlintReference& operator=(const FlintReference&) = delete;

  std::string snf() const { return apply(fmpz_mat_snf); }
  std::string hnf() const { return apply(fmpz_mat_hnf); }
  std::string det() const {
    fmpz_t d;
    fmpz_init(d);
    fmpz_mat_det(d, v_);
    char* s = fmpz_get_str(nullptr, 10, d);
    std::string out(s);
    flint_free(s);
    fmpz_clear(d);
    return out;
  }

 private:
  std::string apply(void (*form)(fmpz_mat_t, const fmpz_mat_t)) const {
    fmpz_mat_t r;
    fmpz_mat_init(r, fmpz_mat_nrows(v_), fmpz_mat_ncols(v_));
    form(r, v_);
    std::string s = "[";
    for (slong i = 0; i < fmpz_mat_nrows(r); ++i) {
      s += i ? ", [" : "[";
      for (slong j = 0; j < fmpz_mat_ncols(r); ++j) {
        char* e = fmpz_get_str(nullptr, 10, fmpz_mat_entry(r, i, j));
        s += (j ? ", " : "") + std::string(e);
        flint_free(e);
      }
      s += "]";
    }
    fmpz_mat_clear(r);
    return s + "]";
  }
  fmpz_mat_t v_;
};

inline bool unimodular(const IntMatrix& m) {
  if (m.rows != m.cols) return false;
  if (m.rows == 0) return true;
  const std::string d = FlintReference(m).det();
  return d == "1" || d == "-1";
}

}  // namespace quorvane::test
