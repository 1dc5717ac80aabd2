// The one check an antiderivative passes before an integrator returns it,
// whatever the method (the radicals over a tower, the substitutions of genus
// 0, the logarithmic parts of genus 1, the elliptic answers): its derivative
// agrees with the integrand, relative to the integrand's scale, at points
// spread over where the integrand is real, and it does not jump inside an
// interval where the integrand is continuous.
//
// Contract:
// - numeric_eval_at: e at x = v in double precision, by the one double
//   evaluation of the system (ValueWalker, core/numeric_eval/value_walk.hpp:
//   each distinct node once, no recursion): x is v; Integer and Rational
//   nodes are numbers (value_rules.hpp); every call by its row's point
//   kernel (builtin_table.hpp's point_kernel), a radical written as a call
//   without a row (cbrt) by the real root its reading gives
//   (radical_reader.hpp); a Piecewise takes its first branch whose
//   condition compares values that decide it. Anything else (a Float,
//   another symbol, a call without a kernel, a RootSum, an undecided
//   condition) makes the value absent. NaN and infinities are values.
// - simplified_derivative: diff then simplify, steps dropped; absent when
//   either fails with the system's error (an interrupt propagates). A real
//   cube root y = cbrt(g), which has no row to differentiate by, is
//   differentiated as y′ = g′/(3·y²) (from y³ = g, for every real g ≠ 0),
//   inner roots first.
// - check_antiderivative(F, f, x, how): F′ (simplified) against f at the
//   check's own points, the same for every method: first its abscissae
//   (kCheckAbscissae, spread over both signs and away from simple
//   rationals, each gap within how.tolerance), then, when the radicand reads
//   as a polynomial over Q in x, spread_abscissae of it (within
//   how.spread_tolerance), and, only while fewer than how.least_points were
//   compared, a grid of step 0.2113 out to ±60 (within how.tolerance). In
//   balls, where the spread gives points, those come first and the own
//   abscissae join the grid as the fallback: each ball comparison proves or
//   refutes, and the spread already reaches every interval where the
//   radicand is positive. A
//   point is passed over only where the radicand, when given, is within
//   how.radicand_floor of zero (on either side: a real cube root has a value
//   below it; a spread point: exactly 0), or where f has no value: none in
//   doubles (a pole, outside its real domain), or, where doubles gave it
//   one, a proof in balls that it has none (a square root or fractional
//   power of a number below zero, a logarithm of one at or below zero, a
//   negative power of an exact zero). Where F′ has no finite value but f
//   has one, the point is judged in balls, and where balls cannot decide
//   (f or F′ without an enclosure: a call without a ball, such as sign or
//   cbrt) its two neighbours at ±1e-5·(1 + |a|) stand for it and must be
//   compared. In doubles every gap
//   |F′ − f| must be within the point's tolerance times the scale, the
//   largest |f| compared (gaps_within_scale): scaling the integrand never
//   changes a verdict and no absolute floor hides a term the answer lacks.
//   A point whose double gap is not within, or where F′ has no double
//   value though f has, is judged again in balls (128, 512, 2048 bits,
//   then, where f or F holds an exact number of b bits with 2·b + 256 past
//   2048, at that many bits, at most kMaxRejudgePrecision: an answer may
//   cancel about b bits, x + sqrt(x^2 + 10^-330) at x < 0) before it
//   rejects, since doubles cancel where a right answer does not
//   ((−1 + √P)/x at x = 1e−17): an enclosure without zero rejects, a bound
//   within 2^(−prec/2) of the scale passes the point, one passed at no
//   precision rejects, as does one whose f balls cannot enclose, and one
//   where balls prove f has no value (doubles placed it inside f's domain)
//   is passed over. Where the radicand, read as a
//   polynomial, is at most 1e-6 of the sum of its terms' sizes (beside a
//   double root, or a near-double one doubles cannot tell from one), its
//   floor, f and F′ are judged in balls from the start (in doubles, as
//   anywhere, where balls cannot decide), and the gap there is
//   held to the larger of the scale and its own |f|, which sets no scale for
//   the other points (f may be 10^7 times its size elsewhere).
//   Then how.scaled_abscissae, points a method places where the
//   integrand's terms trade sizes (far beyond the spread, or close to 0),
//   passed over within the radicand's floor as the own abscissae are,
//   within how.spread_tolerance and setting no scale for the others: one
//   beyond every point above of its own |f|, as the integrand may be 10^20
//   times smaller or larger there, one among them of the scale or of its own
//   |f|, whichever is larger (a pole the other points missed).
//   Then how.sized_abscissae, each held to spread_tolerance of the size
//   the method gives there (not of |f|, which may cancel, nor of the
//   scale: close to 0 or beside a root of P, f may be 10^-20 of its size
//   elsewhere), with no radicand floor (in balls where P cancels in
//   doubles), setting no scale.
//   In balls (how.ball_precisions) an enclosure of F′ − f without zero
//   rejects at once, and every bound must be within 2^(−prec/2) of the
//   scale (2^−1024 past 2048 bits, where a double would underflow), tried
//   again at the next precision when it is not, or when f or F′ has no
//   enclosure at a point (f proven without a value aside). The
//   ball evaluations charge the budget given. At least
//   how.least_points points must be compared. Then the continuity test: at
//   every real pole c of the argument of an arctangent in F (one inside an
//   amplitude included: the zeros of the polynomial bases of its negative
//   powers), where f is finite on [c − h, c + h], h = 1e-4·(1 + |c|), and F
//   is real at both ends, F(c + h) − F(c − h) must equal the 8-point
//   Gauss–Legendre quadrature of f there within 1e-6 of the scale times h
//   (and the rounding of F): an arctangent that jumps by π there
//   (EllipticF with it, by 2·K(m)) makes no antiderivative on that interval
//   however well F′ agrees. A failed differentiation or simplification
//   rejects; an interrupt or exhausted budget propagates.
// - spread_abscissae: points over every real interval where the polynomial
//   p (doubles) is positive: seven inside each bounded one, ten out to 400
//   past the outer real roots, both ways from 0 when p has none, eleven
//   within 3·b of re for each pair of roots re ± b·i (not on top of a real
//   root).
// - gaps_within_scale: every gap within its tol times the scale, the
//   largest size of the samples in_scale (or its own size, where larger);
//   with every size zero every gap must be zero; a gap or size that is not
//   finite fails.
// - horner_f64: a dense double list at t, the empty list as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::optional<double> numeric_eval_at(const ExprPool& pool, ExprId e, ExprId x, double v);
std::optional<ExprId> simplified_derivative(ExprPool& pool, ExprId F, ExprId x, Budget* budget);

// The check's own abscissae, before the points it spreads over the
// radicand's real intervals.
inline constexpr double kCheckAbscissae[] = {0.3,  0.55, 0.8,  1.1,  1.3,  1.6,  2.1,  2.7,  2.9,  3.4,  3.7,  4.6,
                                             5.1,  5.5,  7.1,  9.3,  -0.4, -0.7, -0.9, -1.6, -1.9, -2.7, -3.3, -3.5,
                                             0.15, 0.7,  0.9,  1.4,  1.9,  2.6,  3.6,  3.9,  4.7,  4.9,  5.3};

// What a method asks of the check; the points are the check's.
struct AntiderivativeCheck {
  // The share of the scale a gap may take in doubles, at the check's own
  // abscissae and grid, and at the points spread over the radicand's
  // intervals (near branch points and far out, where double evaluation
  // loses a few digits more).
  double tolerance = 1e-6;
  double spread_tolerance = 1e-6;
  std::optional<ExprId> radicand;
  // Own abscissae and grid points are passed over where the radicand is
  // within this of zero, on either side.
  double radicand_floor = 0.0;
  // Compared after the spread (see above).
  std::vector<double> scaled_abscissae;
  // Points with the size the method gives f there (the sum of its terms'
  // magnitudes), each gap held to spread_tolerance of that size alone;
  // passed over only where f has no value.
  std::vector<std::pair<double, double>> sized_abscissae;
  // Empty: doubles; else balls at each precision in turn.
  std::vector<uint32_t> ball_precisions;
  size_t least_points = 2;
};

bool check_antiderivative(ExprPool& pool, ExprId F, ExprId f, ExprId x, const AntiderivativeCheck& how,
                          Budget* budget = nullptr);

// One comparison at a check point: gap bounds |F′ − f| there, size is |f|,
// tol the allowed share of the scale. A sample taken where the radicand
// cancels (beside a near-double root, where f may be 10^7 times its size
// elsewhere) sets no scale but its own: in_scale false. A sample at a scaled
// abscissa beyond the check's other points is held to its own size alone:
// own_size (and not in_scale).
struct SampleGap {
  double gap;
  double size;
  double tol;
  bool in_scale = true;
  bool own_size = false;
};
bool gaps_within_scale(const std::vector<SampleGap>& samples);

double horner_f64(const std::vector<double>& p, double t);

// The most bits of an exact number in e (an Integer's, or a Rational's
// numerator or denominator); 0 when it holds none. Each distinct node once.
size_t largest_number_bits(const ExprPool& pool, ExprId e);
// The highest precision at which the check takes a point again in balls,
// and the margin past twice the bits of its largest number it asks for.
inline constexpr uint32_t kMaxRejudgePrecision = uint32_t(1) << 16;
inline constexpr uint32_t kRejudgeMargin = 256;
std::vector<double> spread_abscissae(const std::vector<double>& p);

}  // namespace quorvane
