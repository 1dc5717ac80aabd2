// Exact elliptic-curve arithmetic over Q for genus-1 integration: short
// Weierstrass models Y^2 = X^3 + a·X + b of y^2 = P(x) (P of degree 3, or of
// degree 4 with a rational root or a rational point), the chord-and-tangent
// group law, torsion orders up to 12, and functions with a given principal
// divisor as quotients of products of lines.
//
// Contract: pure functions on values; polynomials are dense over Q, lowest
// degree first, and may carry trailing zeros. Every rejection is an absent
// result, never an error. Point coordinates grow with the multiples taken
// (the height of k·P grows like k^2), so multiplication, Miller's functions
// and function_with_divisor give up (absent) once a coordinate passes
// kMaxPointBits bits, and factor exponents that would pass 2^63 give up too;
// a budget, when given, is charged per group operation by the size of its
// operands. Functions are built by double-and-add with line factors carrying
// exponents, so their size grows with the logarithm of the multiplicities.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

struct EllipticCurve;

// Bits of a coordinate's numerator plus denominator beyond which a multiple
// is not formed: far above the points of small integrands, far below the
// sizes at which one multiplication takes a noticeable time.
inline constexpr size_t kMaxPointBits = size_t(1) << 16;

// The point at infinity O (the neutral element) or an affine point.
struct CurvePoint {
  bool infinity = true;
  BigRat x, y;

  static CurvePoint at_infinity() { return {}; }
  static CurvePoint affine(BigRat x, BigRat y) { return {false, std::move(x), std::move(y)}; }
  bool is_infinity() const noexcept { return infinity; }
  friend bool operator==(const CurvePoint& p, const CurvePoint& q) {
    return p.infinity == q.infinity && (p.infinity || (p.x == q.x && p.y == q.y));
  }

  // The group law on `curve` (declared below).
  static CurvePoint neg(const CurvePoint& p);
  static CurvePoint add(const EllipticCurve& curve, const CurvePoint& p, const CurvePoint& q,
                        Budget* budget = nullptr);
  // n·P by double-and-add; absent when a coordinate would pass kMaxPointBits.
  static std::optional<CurvePoint> mul(const EllipticCurve& curve, uint64_t n, const CurvePoint& p,
                                       Budget* budget = nullptr);
  // k·P for a signed k: |k|·(−P) when k < 0.
  static std::optional<CurvePoint> mul_signed(const EllipticCurve& curve, int64_t k, const CurvePoint& p,
                                              Budget* budget = nullptr);
};

// Y^2 = X^3 + a·X + b; point arithmetic reads a only.
struct EllipticCurve {
  BigRat a, b;

  // True for O and for the affine points that satisfy the equation.
  bool contains(const CurvePoint& p) const;
};

// The short model of y^2 = c3·x^3 + c2·x^2 + c1·x + c0: (x, y) goes to
// (lead·x + c2/3, lead·y); the discriminant is nonzero.
struct WeierstrassModel {
  BigRat a, b;
  BigRat lead;  // c3, never zero
  BigRat c2;    // undivided

  static std::optional<WeierstrassModel> from_cubic(const QPoly& p);
  static BigRat discriminant(const BigRat& a, const BigRat& b);
  static bool is_nonsingular(const BigRat& a, const BigRat& b);
  static bool contains(const BigRat& a, const BigRat& b, const CurvePoint& p) { return EllipticCurve{a, b}.contains(p); }
  EllipticCurve curve() const { return {a, b}; }
};

// (lead·x + c2/3, lead·y).
CurvePoint to_short_weierstrass(const BigRat& lead, const BigRat& c2, const BigRat& x, const BigRat& y);

// The cubic Q(u) = u^4·P(r + 1/u), four coefficients lowest first; absent
// unless P has degree 4 and P(r) = 0.
std::optional<QPoly> quartic_root_to_cubic(const QPoly& p, const BigRat& r);

struct QuarticRootModel {
  BigRat a, b;
  BigRat root;
  BigRat lead;  // Q's u^3 coefficient, P′(root)
  BigRat c2;    // Q's u^2 coefficient
};
std::optional<QuarticRootModel> quartic_root_model(const QPoly& p, const BigRat& r);
// u = 1/(x − root), v = y/(x − root)^2, then to_short_weierstrass; x ≠ root.
CurvePoint quartic_root_to_short_weierstrass(const BigRat& root, const BigRat& lead, const BigRat& c2,
                                             const BigRat& x, const BigRat& y);

// y^2 = P(x) carried to Y1^2 = D(X1) through the rational point (x0, y0),
// y0 ≠ 0, by y = y0 + s·t + X1·t^2, t = x − x0.
struct QuarticPointModel {
  QPoly cubic;  // D, exactly four coefficients, leading −8·y0
  BigRat x0, y0;
  BigRat slope;  // s = d1/(2·y0)
  BigRat d3, d4;  // t^3 and t^4 coefficients of P(x0 + t)

  static std::optional<QuarticPointModel> make(const QPoly& p, const BigRat& x0, const BigRat& y0);
  // (X1, Y1); absent at x = x0, where (x0, −y0) is O of the model and
  // (x0, y0) a finite point the formula does not reach (map_place).
  std::optional<std::pair<BigRat, BigRat>> map_point(const BigRat& x, const BigRat& y) const;
  QuarticPointModel clone() const { return *this; }
};

// The least k in 1..12 with k·P = O (12 additions at most); absent: P has
// infinite order.
std::optional<uint32_t> torsion_order(const EllipticCurve& curve, const CurvePoint& p, Budget* budget = nullptr);

// X − x0 (vertical) or Y − λ·X − ν (line).
struct LineFactor {
  enum class Kind : uint8_t { Vertical, Line };
  Kind kind = Kind::Vertical;
  BigRat x0;          // Vertical
  BigRat lambda, nu;  // Line

  static LineFactor vertical(BigRat x0) { return {Kind::Vertical, std::move(x0), {}, {}}; }
  static LineFactor line(BigRat lambda, BigRat nu) { return {Kind::Line, {}, std::move(lambda), std::move(nu)}; }
  friend bool operator==(const LineFactor& f, const LineFactor& g) {
    if (f.kind != g.kind) return false;
    return f.kind == Kind::Vertical ? f.x0 == g.x0 : (f.lambda == g.lambda && f.nu == g.nu);
  }
};

// A factor raised to a positive exponent.
struct FactorPower {
  LineFactor factor;
  uint64_t exponent = 1;
  friend bool operator==(const FactorPower&, const FactorPower&) = default;
};

// Π num / Π den; empty lists stand for 1.
struct CurveFunction {
  std::vector<FactorPower> num, den;

  // Equal factors within a list merged (first place kept), then every factor
  // that stands in both lists reduced by the smaller exponent; the others keep
  // their order. False when a merged exponent would pass 2^63.
  bool cancel_common();
  friend bool operator==(const CurveFunction&, const CurveFunction&) = default;
};

struct LineStep {
  std::vector<LineFactor> top, bottom;
  CurvePoint sum;
};
// The tangent at R: divisor 2·(R) − (2R) − (O).
LineStep tangent_step(const EllipticCurve& curve, const CurvePoint& r, Budget* budget = nullptr);
// The line through R and P: divisor (R) + (P) − (R + P) − (O).
LineStep line_step(const EllipticCurve& curve, const CurvePoint& r, const CurvePoint& p, Budget* budget = nullptr);

// f_n with divisor n·(P) − (n·P) − (n − 1)·(O), by Miller's double-and-add;
// n = 0 gives 1. Absent when a point or an exponent passes its cap.
std::optional<CurveFunction> miller_function(const EllipticCurve& curve, const CurvePoint& p, uint64_t n,
                                             Budget* budget = nullptr);

// A function with divisor Σ m·(P) − (Σ m)·(O), common factors cancelled;
// absent when Σ m·P ≠ O or a cap is passed.
std::optional<CurveFunction> function_with_divisor(const EllipticCurve& curve,
                                                   const std::vector<std::pair<CurvePoint, int64_t>>& entries,
                                                   Budget* budget = nullptr);

}  // namespace quorvane
