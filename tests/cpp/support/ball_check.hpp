// Exact containment checks for ball tests: a ball holds a value when
// |value − mid| ≤ rad, decided in exact rational arithmetic.
#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <random>

#include "core/ball/arb_ball.hpp"

namespace quorvane::testing_ball {

inline BigRat to_rat(mpfr_srcptr x) {
  BigRat q;
  mpfr_get_q(q.get_mutable(), x);
  return q;
}

inline bool holds(const ArbBall& b, const BigRat& v) {
  if (b.has_nan()) return false;
  if (mpfr_inf_p(b.rad().get())) return true;
  if (mpfr_inf_p(b.mid().get())) return false;
  BigRat d = to_rat(b.mid().get());
  mpq_sub(d.get_mutable(), v.get(), d.get());
  mpq_abs(d.get_mutable(), d.get());
  BigRat r = to_rat(b.rad().get());
  return mpq_cmp(d.get(), r.get()) <= 0;
}

inline bool holds(const ArbBall& b, mpfr_srcptr v) { return holds(b, to_rat(v)); }

inline BigRat rat(long p, unsigned long q) {
  BigRat r;
  mpq_set_si(r.get_mutable(), p, q);
  mpq_canonicalize(r.get_mutable());
  return r;
}

// A point of the ball: mid + t·rad for a dyadic t in [−1, 1], exactly.
inline BigRat point_in(const ArbBall& b, int t_num, int t_den_log2) {
  BigRat p = to_rat(b.rad().get());
  BigRat t;
  mpq_set_si(t.get_mutable(), t_num, 1);
  mpq_div_2exp(t.get_mutable(), t.get(), static_cast<mp_bitcnt_t>(t_den_log2));
  mpq_mul(p.get_mutable(), p.get(), t.get());
  BigRat m = to_rat(b.mid().get());
  mpq_add(p.get_mutable(), p.get(), m.get());
  return p;
}

// A random ball at prec: midpoint in ±scale, radius 0 or up to |mid|·2^-k.
inline ArbBall random_ball(std::mt19937_64& rng, uint32_t prec, double scale = 10.0) {
  std::uniform_real_distribution<double> u(-scale, scale);
  std::uniform_int_distribution<int> k(0, 60);
  double mid = u(rng);
  int e = k(rng);
  double rad = e > 55 ? 0.0 : std::ldexp(std::fabs(mid), -e);
  // Give the midpoint more bits than a double so rounding really happens.
  ArbBall b = ArbBall::from_f64(mid, prec);
  ArbBall tail(u(rng) * 1e-20, 0.0, prec);
  b.add_assign(tail);
  BigFloat m(b.mid()), r(static_cast<mpfr_prec_t>(prec));
  mpfr_set_d(r.get_mutable(), rad, MPFR_RNDU);
  return ArbBall::from_parts(std::move(m), std::move(r), prec);
}

}  // namespace quorvane::testing_ball
