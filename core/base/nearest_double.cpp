#include "core/base/nearest_double.hpp"

namespace quorvane {

double nearest_double(const BigRat& value) {
  // MPFR's emulation of IEEE double: the exponent range (the thread's own)
  // narrowed to the double's for this conversion, then the subnormal grid
  // applied to the 53-bit result with the first rounding's direction known.
  struct DoubleRange {
    mpfr_exp_t emin = mpfr_get_emin();
    mpfr_exp_t emax = mpfr_get_emax();
    DoubleRange() {
      mpfr_set_emin(-1073);
      mpfr_set_emax(1024);
    }
    ~DoubleRange() {
      mpfr_set_emin(emin);
      mpfr_set_emax(emax);
    }
  } range;
  BigFloat r(53);
  int inexact = mpfr_set_q(r.get_mutable(), value.get(), MPFR_RNDN);
  inexact = mpfr_check_range(r.get_mutable(), inexact, MPFR_RNDN);
  mpfr_subnormalize(r.get_mutable(), inexact, MPFR_RNDN);
  return r.to_double();
}

}  // namespace quorvane
