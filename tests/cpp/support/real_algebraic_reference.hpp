// Exact real algebraic numbers from Calcium (qqbar): the independent
// reference of the real-algebra tests. Each value is held by a small owner
// that clears it; only tests use them.
#pragma once

#include <algorithm>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/flint/companions.hpp"
#include "core/flint/poly.hpp"

namespace quorvane::test {

class RealAlgebraic {
 public:
  RealAlgebraic() { qqbar_init(v_); }
  explicit RealAlgebraic(const BigRat& q) : RealAlgebraic() {
    fmpq_t r;
    fmpq_init(r);
    fmpz_set_mpz(fmpq_numref(r), mpq_numref(q.get()));
    fmpz_set_mpz(fmpq_denref(r), mpq_denref(q.get()));
    qqbar_set_fmpq(v_, r);
    fmpq_clear(r);
  }
  RealAlgebraic(const RealAlgebraic& o) : RealAlgebraic() { qqbar_set(v_, o.v_); }
  RealAlgebraic(RealAlgebraic&& o) noexcept : RealAlgebraic() { qqbar_swap(v_, o.v_); }
  RealAlgebraic& operator=(RealAlgebraic o) noexcept {
    qqbar_swap(v_, o.v_);
    return *this;
  }
  ~RealAlgebraic() { qqbar_clear(v_); }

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
        qqbar_set(r.v_, roots + i);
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

  int compare(const RealAlgebraic& o) const { return qqbar_cmp_re(v_, o.v_); }
  int compare(const BigRat& q) const { return compare(RealAlgebraic(q)); }
  // The exact sign of p at this number.
  int sign_of(const FlintPoly& p) const {
    qqbar_t y;
    qqbar_init(y);
    qqbar_evaluate_fmpz_poly(y, p.get(), v_);
    const int s = qqbar_sgn_re(y);
    qqbar_clear(y);
    return s;
  }
  // (a + b) / 2, and a + k.
  static RealAlgebraic midpoint(const RealAlgebraic& a, const RealAlgebraic& b) {
    RealAlgebraic r;
    qqbar_add(r.v_, a.v_, b.v_);
    qqbar_mul_2exp_si(r.v_, r.v_, -1);
    return r;
  }
  RealAlgebraic plus(slong k) const {
    RealAlgebraic r;
    qqbar_add_si(r.v_, v_, k);
    return r;
  }

 private:
  qqbar_t v_;
};

}  // namespace quorvane::test
