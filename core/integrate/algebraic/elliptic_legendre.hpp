// The numeric Legendre reduction of 1/sqrt(P(x)) for a real P of degree 3 or
// 4: a scale s, a parameter m and an amplitude φ(x) with s·EllipticF(φ(x), m)
// an antiderivative where the chosen formula applies.
//
// Contract: pure functions of their arguments apart from interning nodes;
// polynomials are dense double lists, lowest degree first. Nothing here is
// trusted: the callers (elliptic_output.hpp) differentiate every answer and
// sample it (elliptic_sampling.hpp). No operation reports an error.
// - legendre_reduce: real roots sorted decreasing (e1 ≥ e2 ≥ …), one of five
//   formulas by (degree, reals, pairs); ok = false for any other shape. With
//   two real roots and a pair a ± bi (A = |e1 − a − bi|, B = |e2 − a − bi|)
//   m = ((e1 − e2)² − (A − B)²)/(4AB): the amplitude is real between e2 and
//   e1, where P > 0 only for a negative leading coefficient.
// - quartic_pair_map: the Möbius map t = (R·x + T)/(U·x + O) that takes a
//   quartic without real roots to Legendre form; the scale is −sqrt(r) when
//   the accepted sign pattern has ε = −e (t decreases there). The amplitude
//   legendre_reduce writes for it is not atan(t), which jumps by π where
//   U·x + O = 0, but the continuous angle with tangent t, a constant plus
//   atan(κ·x + μ), continuous on the whole line as P > 0 is.
// - exact_number_from_f64: the Integer node for integral values within
//   32 bits, else the exact binary Rational; NaN and infinities give 0.
#pragma once

#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/kernel/pool.hpp"
#include "core/numeric/polynomial_roots.hpp"

namespace quorvane {

struct LegendreForm {
  bool ok = false;
  double scale = 0.0;
  double m = 0.0;
  ExprId phi{};
};

struct QuarticPairMap {
  bool ok = false;
  double R = 0.0, T = 0.0, U = 0.0, O = 0.0;
  double m = 0.0;
  double scale = 0.0;
};

LegendreForm legendre_reduce(const std::vector<double>& p, int d, double lead, ExprId x, ExprPool& pool);
QuarticPairMap quartic_pair_map(double alpha1, double beta1, double alpha2, double beta2, double lead);
std::vector<double> amplitude_poles(const std::vector<double>& p, int d);
ExprId exact_number_from_f64(double v, ExprPool& pool);
// A finite v's exact value (a power of two as denominator).
BigRat exact_rational_from_f64(double v);

}  // namespace quorvane
