// Exact real algebraic numbers from Calcium (qqbar): the independent
// reference of the real-algebra tests, on the tests' one qqbar owner.
#pragma once

#include <algorithm>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/flint/companions.hpp"
#include "core/flint/poly.hpp"
#include "tests/cpp/support/qqbar_eval.hpp"

namespace quorvane::test {

class RealAlgebraic {
 public:
  RealAlgebraic() = default;
  explicit RealAlgebraic(const BigRat& q) : v_(qqbar_of(q)) {}

  // The distinct real roots of all the polynomials (zero ones skipped), ascending.
  static std::vector<RealAlgebraic> distinct_real_roots(const std::vector<FlintPoly>& polys) {
    std::vector<RealAlgebraic> out;
    for (const FlintPoly& p : polys) {
      const slong n = fmpz_poly_degree(p.get());
      if (n < 1) continue;
      qqbar_ptr roots = _qqbar_vec_init(n);
      qqbar_roots_fmpz_poly(roots, p.get(), 0);
      for (slong i = 0; i < n; ++i) {
        if (!qqbar_is_real(roots + i)) continue;
        RealAlgebraic r;
        qqbar_set(r.v_.get(), roots + i);
        out.push_back(std::move(r));
      }
      _qqbar_vec_clear(roots, n);
    }
    std::sort(out.begin(), out.end(), [](const RealAlgebraic& a, const RealAlgebraic& b) { return a.compare(b) < 0; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const RealAlgebraic& a, const RealAlgebraic& b) { return a.compare(b) == 0; }),
              out.end());
    return out;
  }

  bool is_rational() const { return qqbar_is_rational(v_.get()) != 0; }
  int compare(const RealAlgebraic& o) const { return qqbar_cmp_re(v_.get(), o.v_.get()); }
  int compare(const BigRat& q) const { return compare(RealAlgebraic(q)); }
  // The exact sign of p at this number.
  int sign_of(const FlintPoly& p) const {
    Qqbar y;
    qqbar_evaluate_fmpz_poly(y.get(), p.get(), v_.get());
    return qqbar_sgn_re(y.get());
  }
  // (a + b) / 2, and a + k.
  static RealAlgebraic midpoint(const RealAlgebraic& a, const RealAlgebraic& b) {
    RealAlgebraic r;
    qqbar_add(r.v_.get(), a.v_.get(), b.v_.get());
    qqbar_mul_2exp_si(r.v_.get(), r.v_.get(), -1);
    return r;
  }
  RealAlgebraic plus(slong k) const {
    RealAlgebraic r;
    qqbar_add_si(r.v_.get(), v_.get(), k);
    return r;
  }

 private:
  Qqbar v_;
};

}  // namespace quorvane::test
