/*
 * Reduces y^2 = P(x) for cubic and quartic P to simpler cubic models, adds points on the short
 * models, and builds functions with a prescribed divisor. Cubics go straight to the short form;
 * quartics first become a cubic through a rational root or a rational point. Sums and lines share
 * one slope formula, so each line step returns both its factors and the next point. The divisor
 * functions rest on this: they walk the bits of a multiplicity, collect line factors and cancel as
 * they go. Exact coordinates and exponents can explode, so the loops test caps after each step and
 * give up with an absent result.
 */
#include "core/curves/elliptic.hpp"

#include <algorithm>

namespace quorvane {

namespace {

BigRat q(int64_t v) { return BigRat::from_i64(v); }

// The larger of the two coordinate sizes, each counted as numerator plus denominator bits; O
// counts as 0 and so never trips the cap.
size_t point_bits(const CurvePoint& p) {
  if (p.infinity) return 0;
  return std::max(p.x.numerator_bits() + p.x.denominator_bits(), p.y.numerator_bits() + p.y.denominator_bits());
}

bool too_large(const CurvePoint& p) { return point_bits(p) > kMaxPointBits; }

// One unit per group operation, plus one per kilobit of its operands, so a
// budget bounds the time of a run whatever the heights.
void charge_operation(Budget* budget, const CurvePoint& p) { charge(budget, 1 + point_bits(p) / 1024); }

QPoly trimmed(const QPoly& p) { return qpoly_trim(p); }

// The cap is INT64_MAX, so a sum of exactly 2^63 is refused. The output is written even on
// failure, and it may alias an input, so a caller must drop the value when this returns false.
bool checked_add(uint64_t a, uint64_t b, uint64_t& out) {
  return !__builtin_add_overflow(a, b, &out) && out <= uint64_t(INT64_MAX);
}

}  // namespace

bool EllipticCurve::contains(const CurvePoint& p) const {
  if (p.infinity) return true;
  return p.y * p.y == p.x * p.x * p.x + a * p.x + b;
}

BigRat WeierstrassModel::discriminant(const BigRat& a, const BigRat& b) {
  return q(-16) * (q(4) * a * a * a + q(27) * b * b);
}

bool WeierstrassModel::is_nonsingular(const BigRat& a, const BigRat& b) { return !discriminant(a, b).is_zero(); }

std::optional<WeierstrassModel> WeierstrassModel::from_cubic(const QPoly& poly) {
  const QPoly p = trimmed(poly);
  // Four coefficients after trimming mean degree exactly 3, so c3 is nonzero.
  if (p.size() != 4) return std::nullopt;
  const BigRat &c0 = p[0], &c1 = p[1], &c2 = p[2], &c3 = p[3];
  // Multiplying the equation by c3^2 and putting X = c3·x + c2/3, Y = c3·y makes the cubic monic
  // and removes its square term.
  BigRat a = c1 * c3 - c2 * c2 / q(3);
  BigRat b = c0 * c3 * c3 - c1 * c2 * c3 / q(3) + q(2) * c2 * c2 * c2 / q(27);
  // A repeated root ends here: x^3 + 3x^2 gives a = -3, b = 2 and 4·(-27) + 27·4 = 0.
  if (!is_nonsingular(a, b)) return std::nullopt;
  return WeierstrassModel{std::move(a), std::move(b), c3, c2};
}

CurvePoint to_short_weierstrass(const BigRat& lead, const BigRat& c2, const BigRat& x, const BigRat& y) {
  return CurvePoint::affine(lead * x + c2 / q(3), lead * y);
}

std::optional<QPoly> quartic_root_to_cubic(const QPoly& poly, const BigRat& r) {
  const QPoly p = trimmed(poly);
  if (p.size() != 5) return std::nullopt;
  // Synthetic division by x − r: b3 to b0 are the quotient's coefficients and the last remainder
  // is P(r), which must vanish.
  const BigRat b3 = p[4];
  const BigRat b2 = b3 * r + p[3];
  const BigRat b1 = b2 * r + p[2];
  const BigRat b0 = b1 * r + p[1];
  if (!(b0 * r + p[0]).is_zero()) return std::nullopt;
  const BigRat r2 = r * r;
  // The quotient at r + 1/u, times u^3. For x^4 − 1 and r = 1 all four b are 1, giving 1 + 4u +
  // 6u^2 + 4u^3.
  return QPoly{b3, b2 + q(3) * r * b3, b1 + q(2) * r * b2 + q(3) * r2 * b3, b0 + r * b1 + r2 * b2 + r2 * r * b3};
}

std::optional<QuarticRootModel> quartic_root_model(const QPoly& p, const BigRat& r) {
  const std::optional<QPoly> cubic = quartic_root_to_cubic(p, r);
  if (!cubic) return std::nullopt;
  const std::optional<WeierstrassModel> w = WeierstrassModel::from_cubic(*cubic);
  if (!w) return std::nullopt;
  return QuarticRootModel{w->a, w->b, r, w->lead, w->c2};
}

CurvePoint quartic_root_to_short_weierstrass(const BigRat& root, const BigRat& lead, const BigRat& c2,
                                             const BigRat& x, const BigRat& y) {
  BigRat u = x - root;
  u.invert();
  return to_short_weierstrass(lead, c2, u, y * u * u);
}

std::optional<QuarticPointModel> QuarticPointModel::make(const QPoly& poly, const BigRat& x0, const BigRat& y0) {
  const QPoly p = trimmed(poly);
  // The slope below divides by 2·y0, hence the refusal of y0 = 0.
  if (p.size() != 5 || y0.is_zero()) return std::nullopt;
  // The coefficients of P(x0 + t) = Σ c_k·(x0 + t)^k.
  QPoly d(5), power{q(1)};
  // On entry to round k, power holds the coefficients of (x0 + t)^k; the product after the last
  // round is skipped.
  for (size_t k = 0; k < 5; ++k) {
    for (size_t i = 0; i < power.size(); ++i) d[i] += p[k] * power[i];
    if (k + 1 < 5) power = qpoly_mul(power, QPoly{x0, q(1)});
  }
  // The constant term is P(x0), so this rejects a point that is not on the curve.
  if (!(d[0] == y0 * y0)) return std::nullopt;
  BigRat s = d[1] / (q(2) * y0);
  const BigRat v = d[2] - s * s;
  // Substituting y = y0 + s·t + X1·t^2 and dividing by t^2 leaves a quadratic in t: (X1^2 −
  // d4)·t^2 + (2·s·X1 − d3)·t + (2·y0·X1 − v) = 0. Its discriminant is this cubic. For x^4 + 1
  // through (0, 1), s = v = 0 and it is 8·X1 − 8·X1^3.
  QPoly cubic{d[3] * d[3] - q(4) * d[4] * v, q(8) * y0 * d[4] - q(4) * s * d[3], q(4) * d[2], q(-8) * y0};
  return QuarticPointModel{std::move(cubic), x0, y0, std::move(s), d[3], d[4]};
}

std::optional<std::pair<BigRat, BigRat>> QuarticPointModel::map_point(const BigRat& x, const BigRat& y) const {
  const BigRat t = x - x0;
  if (t.is_zero()) return std::nullopt;
  BigRat X1 = (y - y0 - slope * t) / (t * t);
  // The derivative of that quadratic at its root t, whose square is the discriminant.
  BigRat Y1 = q(2) * t * (X1 * X1 - d4) + q(2) * slope * X1 - d3;
  return std::pair{std::move(X1), std::move(Y1)};
}

CurvePoint CurvePoint::neg(const CurvePoint& p) {
  if (p.infinity) return p;
  return affine(p.x, -p.y);
}

namespace {

// The slope of the chord or tangent through P and Q, both affine, Q ≠ −P.
BigRat slope(const EllipticCurve& curve, const CurvePoint& p, const CurvePoint& r) {
  // With Q ≠ −P, equal x on the curve means equal points with y ≠ 0, so neither division is by
  // zero.
  if (p.x == r.x) return (q(3) * p.x * p.x + curve.a) / (q(2) * p.y);
  return (r.y - p.y) / (r.x - p.x);
}

bool opposite(const CurvePoint& p, const CurvePoint& r) { return p.x == r.x && (p.y + r.y).is_zero(); }

// The line's third intersection, already reflected in the x-axis. Doubling (2, 3) on Y^2 = X^3 + 1
// has slope 12/6 = 2, so x3 = 4 − 4 = 0 and y3 = 2·2 − 3 = 1.
CurvePoint third_point(const BigRat& lambda, const CurvePoint& p, const CurvePoint& r) {
  BigRat x3 = lambda * lambda - p.x - r.x;
  BigRat y3 = lambda * (p.x - x3) - p.y;
  return CurvePoint::affine(std::move(x3), std::move(y3));
}

}  // namespace

CurvePoint CurvePoint::add(const EllipticCurve& curve, const CurvePoint& p, const CurvePoint& r, Budget* budget) {
  if (p.infinity) return r;
  if (r.infinity) return p;
  charge_operation(budget, p);
  // Must come before the slope, which would divide by zero for P + (−P).
  if (opposite(p, r)) return at_infinity();
  return third_point(slope(curve, p, r), p, r);
}

std::optional<CurvePoint> CurvePoint::mul(const EllipticCurve& curve, uint64_t n, const CurvePoint& p,
                                          Budget* budget) {
  // Multiples of a point of finite order repeat: k·P = (k mod t)·P keeps
  // the coordinates small whatever k.
  if (n > 12) {
    // If P has order 6, n = 100 becomes 4; a multiple of the order becomes 0, skips the loop and
    // yields O.
    if (const std::optional<uint32_t> t = torsion_order(curve, p, budget)) n %= *t;
  }
  // Before each round, acc + n·t equals the wanted multiple.
  CurvePoint acc = at_infinity(), t = p;
  while (n != 0) {
    if (n & 1) {
      acc = add(curve, acc, t, budget);
      if (too_large(acc)) return std::nullopt;
    }
    n >>= 1;
    // Stops before a doubling nobody would use, which could pass the size cap and lose a valid
    // result.
    if (n == 0) break;
    t = add(curve, t, t, budget);
    if (too_large(t)) return std::nullopt;
  }
  return acc;
}

std::optional<CurvePoint> CurvePoint::mul_signed(const EllipticCurve& curve, int64_t k, const CurvePoint& p,
                                                 Budget* budget) {
  // The magnitude of a negative 64-bit k is exact in unsigned arithmetic.
  if (k < 0) return mul(curve, uint64_t(0) - uint64_t(k), neg(p), budget);
  return mul(curve, uint64_t(k), p, budget);
}

// At the test r equals k·P, so O itself has order 1. Stopping at 12 is enough because, by Mazur's
// theorem, no rational point of finite order has a larger one.
std::optional<uint32_t> torsion_order(const EllipticCurve& curve, const CurvePoint& p, Budget* budget) {
  CurvePoint r = p;
  for (uint32_t k = 1; k <= 12; ++k) {
    if (r.infinity) return k;
    if (k < 12) r = CurvePoint::add(curve, r, p, budget);
  }
  return std::nullopt;
}

namespace {

// The line through R and P (the tangent when they are equal), neither
// vertical: numerator the line, denominator the vertical at R + P.
LineStep chord_step(const EllipticCurve& curve, const CurvePoint& r, const CurvePoint& p, Budget* budget) {
  charge_operation(budget, r);
  BigRat lambda = slope(curve, r, p);
  BigRat nu = r.y - lambda * r.x;
  CurvePoint s = third_point(lambda, r, p);
  // The line also meets the curve at −(R + P); the vertical through R + P cancels that zero. The
  // sum is computed first because lambda is moved away here.
  LineStep out{{LineFactor::line(std::move(lambda), std::move(nu))}, {}, std::move(s)};
  out.bottom.push_back(LineFactor::vertical(out.sum.x));
  return out;
}

}  // namespace

LineStep tangent_step(const EllipticCurve& curve, const CurvePoint& r, Budget* budget) {
  if (r.infinity) return {{}, {}, r};
  // A point with y = 0 is its own negative: the tangent is vertical and 2R = O, so no denominator
  // is needed.
  if (r.y.is_zero()) return {{LineFactor::vertical(r.x)}, {}, CurvePoint::at_infinity()};
  return chord_step(curve, r, r, budget);
}

LineStep line_step(const EllipticCurve& curve, const CurvePoint& r, const CurvePoint& p, Budget* budget) {
  if (r.infinity || p.infinity) return {{}, {}, CurvePoint::add(curve, r, p, budget)};
  // Opposite points share their x, so this test has to precede the next one, which takes equal x
  // to mean equal points.
  if (opposite(r, p)) return {{LineFactor::vertical(r.x)}, {}, CurvePoint::at_infinity()};
  if (r.x == p.x) return tangent_step(curve, r, budget);
  return chord_step(curve, r, p, budget);
}

namespace {

// Factors are moved out as the scan goes, so after a false return the list is no longer usable.
bool merge_into(std::vector<FactorPower>& list) {
  std::vector<FactorPower> out;
  for (FactorPower& f : list) {
    auto it = std::find_if(out.begin(), out.end(), [&](const FactorPower& g) { return g.factor == f.factor; });
    if (it == out.end()) {
      out.push_back(std::move(f));
    } else if (!checked_add(it->exponent, f.exponent, it->exponent)) {
      return false;
    }
  }
  list = std::move(out);
  return true;
}

void append(std::vector<FactorPower>& list, const std::vector<LineFactor>& factors, uint64_t exponent = 1) {
  for (const LineFactor& f : factors) list.push_back({f, exponent});
}

// f ← f^2: every exponent doubled; false past 2^63.
bool square(CurveFunction& f) {
  // A failure can leave some exponents doubled and others not; the function must then be
  // discarded.
  for (auto* list : {&f.num, &f.den}) {
    for (FactorPower& p : *list) {
      if (!checked_add(p.exponent, p.exponent, p.exponent)) return false;
    }
  }
  return true;
}

bool absorb(CurveFunction& f, const LineStep& step) {
  append(f.num, step.top);
  append(f.den, step.bottom);
  return f.cancel_common();
}

}  // namespace

bool CurveFunction::cancel_common() {
  if (!merge_into(num) || !merge_into(den)) return false;
  // After merging, a factor occurs once per list, so one match suffices. Erasing brings the next
  // factor to index j, so j then stays put. L^5 over L^3 leaves L^2 above and nothing below.
  for (size_t j = 0; j < num.size();) {
    auto it = std::find_if(den.begin(), den.end(), [&](const FactorPower& g) { return g.factor == num[j].factor; });
    if (it == den.end()) {
      ++j;
      continue;
    }
    const uint64_t common = std::min(it->exponent, num[j].exponent);
    it->exponent -= common;
    num[j].exponent -= common;
    if (it->exponent == 0) den.erase(it);
    if (num[j].exponent == 0) {
      num.erase(num.begin() + static_cast<std::ptrdiff_t>(j));
    } else {
      ++j;
    }
  }
  return true;
}

std::optional<CurveFunction> miller_function(const EllipticCurve& curve, const CurvePoint& p, uint64_t n,
                                             Budget* budget) {
  CurveFunction f;
  // Also keeps zero away from __builtin_clzll, whose result is undefined there.
  if (n == 0) return f;
  CurvePoint t = p;
  // The top bit is covered by the start t = P, f = 1. For n = 13 (1101) the points run P, 2P, 3P,
  // 6P, 12P, 13P.
  int bit = 63 - __builtin_clzll(n);
  while (bit-- > 0) {
    // Squaring comes before the tangent's factors join, since f_2m is f_m^2 times the tangent step
    // at m·P.
    if (!square(f)) return std::nullopt;
    LineStep doubled = tangent_step(curve, t, budget);
    if (!absorb(f, doubled)) return std::nullopt;
    t = std::move(doubled.sum);
    if (too_large(t)) return std::nullopt;
    if ((n >> bit) & 1) {
      LineStep added = line_step(curve, t, p, budget);
      if (!absorb(f, added)) return std::nullopt;
      t = std::move(added.sum);
      if (too_large(t)) return std::nullopt;
    }
  }
  return f;
}

std::optional<CurveFunction> function_with_divisor(const EllipticCurve& curve,
                                                   const std::vector<std::pair<CurvePoint, int64_t>>& entries,
                                                   Budget* budget) {
  // Between entries, total has divisor Σ m·(P) − (R) − (Σ m − 1)·(O) over the entries done, with R
  // their sum.
  CurveFunction total;
  CurvePoint r = CurvePoint::at_infinity();
  for (const auto& [p, m] : entries) {
    // An entry at O would contribute m·(O) − m·(O), which is nothing.
    if (m == 0 || p.infinity) continue;
    const uint64_t k = m < 0 ? uint64_t(0) - uint64_t(m) : uint64_t(m);
    // f_k has divisor k·(P) − (kP) − (k − 1)·(O).
    std::optional<CurveFunction> f = miller_function(curve, p, k, budget);
    if (!f) return std::nullopt;
    std::optional<CurvePoint> multiple = CurvePoint::mul(curve, k, p, budget);
    if (!multiple) return std::nullopt;
    if (m < 0) {
      // 1/f_k has divisor m·(P) + (kP) + (k − 1)·(O); with the vertical
      // X − x(kP), whose divisor is (kP) + (−kP) − 2·(O), divided out this
      // is m·(P) − (mP) − (m − 1)·(O).
      std::swap(f->num, f->den);
      if (!multiple->infinity) f->den.push_back({LineFactor::vertical(multiple->x), 1});
      multiple = CurvePoint::neg(*multiple);
    }
    for (FactorPower& g : f->num) total.num.push_back(std::move(g));
    for (FactorPower& g : f->den) total.den.push_back(std::move(g));
    // The chord through the running sum and mP: (R) + (mP) − (R + mP) − (O).
    LineStep step = line_step(curve, r, *multiple, budget);
    if (!absorb(total, step)) return std::nullopt;
    r = std::move(step.sum);
    if (too_large(r)) return std::nullopt;
  }
  if (!total.cancel_common()) return std::nullopt;
  // Only with R = O does the leftover −(R) merge into the multiple of (O); otherwise the requested
  // divisor is not principal.
  if (!r.infinity) return std::nullopt;
  return total;
}

}  // namespace quorvane
