/*
 * Settles what the residues of B·y dx on the curve y^2 = P say about a logarithmic part of the
 * integral. decide_sqrt_log_part collects the residues in a Divisor and goes on only if they sum
 * to zero and no possible pole is left uncovered. Divisors with conjugate poles go to
 * trager_rational_poles or trager_quadratic_pole, which write the residues as rational coordinate
 * vectors over one common field for trager_log; purely rational ones go to find_order. The answer
 * is an IntegrationError in either case, non-elementary or not implemented, and no antiderivative
 * is built here.
 */
#include "core/integrate/algebraic/log_part.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/expr_exact.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/algebra/number_field.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/flint/integer.hpp"
#include "core/flint/integer_factor.hpp"
#include "core/curves/elliptic.hpp"
#include "core/integrate/algebraic/alg_tower.hpp"
#include "core/integrate/algebraic/genus1_divisor.hpp"
#include "core/curves/find_order.hpp"

namespace quorvane {

namespace {

// The residues of B·y dx: places holds the rational ones, conjugate the records kept per minimal
// polynomial with residues res0 ± res1·y, and gaps the expansions that gave no residue. A gap is
// not a zero residue; complete has to rule it out before the other two lists can count as the
// whole divisor.
struct Divisor {
  std::vector<PlaceResidue> places;
  std::vector<ConjugatePole> conjugate;
  std::vector<ExpansionGap> gaps;
};

Divisor collect(const QPoly& p, const RatFn& b, Budget* budget) {
  // The integrand as coefficients of 1 and y, so {0, b} stands for 0 + b·y; the 2 in the calls
  // below is the index of the root. Both place searches add to the same gap list.
  const std::vector<RatFn> r{RatFn(), b};
  Divisor d;
  d.places = residues_at_places(2, p, r, budget, &d.gaps);
  for (PlaceResidue& place : residues_at_infinity(2, p, r, budget, &d.gaps)) d.places.push_back(std::move(place));
  d.conjugate = conjugate_pole_residues(2, p, r, budget);
  return d;
}

// At infinity x0 carries no meaning and is ignored, so a caller may pass any value for it.
bool has_gap(const std::vector<ExpansionGap>& gaps, const BigRat& x0, bool at_infinity) {
  return std::any_of(gaps.begin(), gaps.end(), [&](const ExpansionGap& g) {
    return g.at_infinity == at_infinity && (at_infinity || g.x0 == x0);
  });
}

// True only if every point where B·y dx could have a residue is either shown to have none or is
// covered by d. The candidates are infinity and the roots of B's denominator, taken one
// irreducible factor at a time.
bool complete(const QPoly& p, const RatFn& b, const Divisor& d, Budget* budget) {
  const QPoly pt = qpoly_trim(p);
  // Branch points carry no residue only where P has simple roots.
  if (pt.empty() || qpoly_degree(qpoly_gcd(pt, qpoly_derivative(pt), budget)) >= 1) return false;
  // For odd deg P infinity is itself a branch point, and the parity argument used for finite
  // branch points below gives residue zero there. Only even degree needs the check at infinity.
  const bool odd = (pt.size() - 1) % 2 == 1;
  if (b.is_zero()) return true;
  // With x = 1/t, B·y dx is t^(−k−2)·(a unit) dt above infinity, k = deg B +
  // deg P/2: for k ≤ −2 it has no pole there, whichever places lie there.
  const int64_t k2 = 2 * (qpoly_degree(b.numerator()) - qpoly_degree(b.denominator())) + qpoly_degree(pt);
  // k2 is 2k, which keeps the test in integers, and for even deg P the bound k2 ≥ −2 means k ≥ −1.
  // With deg P = 4, B = 1/x^3 gives k2 = −2, a simple pole t^(−1) dt that must be checked, while B
  // = 1/x^4 gives k2 = −4 and no pole.
  const bool pole_above_infinity = k2 >= -2;
  // Two places lie above infinity for even degree, and they are rational only if the leading
  // coefficient is a rational square. Otherwise their residues count as uncovered.
  if (!odd && pole_above_infinity && (!exact_rational_sqrt(pt.back()) || has_gap(d.gaps, BigRat(), true))) return false;
  for (const MonicFactor& factor : monic_factors_over_q(b.denominator(), budget)) {
    const QPoly& f = factor.coefficients;
    const bool on_branch_point = qpoly_degree(qpoly_gcd(f, pt, budget)) >= 1;
    if (f.size() == 2) {
      // The factor is monic, so its root is −f[0].
      const BigRat alpha = -f[0];
      if (on_branch_point) continue;
      // A square P(α) means two rational places over α, whose residues are in d.places unless a
      // gap was noted. With a non-square such as P(α) = 2 the places are conjugate, and control
      // falls through to the search for a record of x − α.
      if (exact_rational_sqrt(poly_eval(RationalField{}, pt, alpha))) {
        if (has_gap(d.gaps, alpha, false)) return false;
        continue;
      }
    } else if (on_branch_point) {
      // Every root of f is a simple root r of P: with x = r + t², y is odd
      // in t, so B(r + t²)·y·2t dt is even in t and has no residue there,
      // whatever the order of the pole, rational r or not.
      continue;
    }
    // The factor is monic, so a record counts only if its minimal polynomial is the same monic
    // polynomial; a multiple of it would not match.
    const bool covered = std::any_of(d.conjugate.begin(), d.conjugate.end(),
                                      [&](const ConjugatePole& c) { return qpoly_eq(qpoly_trim(c.minpoly), f); });
    if (!covered) return false;
  }
  return true;
}

// By the residue theorem the sum over all places is zero, so any other value shows that residues
// are missing. Over each root the pair res0 ± res1·y adds up to 2·res0, hence twice the trace: for
// z^2 − 2 and res0 = 1 + z the trace is 2 and the record contributes 4.
BigRat sum_of(const Divisor& d) {
  BigRat s;
  for (const PlaceResidue& place : d.places) s += place.residue;
  for (const ConjugatePole& pole : d.conjugate) {
    s += BigRat(BigInt(2)) * NumberField(qpoly_trim(pole.minpoly)).trace(pole.res0);
  }
  return s;
}

// dim zeros with the rational residue at index 0 (the basis element 1).
std::vector<BigRat> rational_place_coordinates(const PlaceResidue& place, size_t dim) {
  std::vector<BigRat> v(dim);
  v[0] = place.residue;
  return v;
}

// The rational places of B·y dx with their coordinate vectors of length dim.
struct RationalPlaces {
  std::vector<PlaceResidue> places;
  std::vector<std::vector<BigRat>> vectors;
};
// No gaps are collected here, so completeness must be settled beforehand, as decide_sqrt_log_part
// does. vectors[i] belongs to places[i], and dim must be at least 1.
RationalPlaces rational_places(const QPoly& p, std::span<const RatFn> r, size_t dim, Budget* budget) {
  RationalPlaces out;
  out.places = residues_at_places(2, p, r, budget);
  for (PlaceResidue& place : residues_at_infinity(2, p, r, budget)) out.places.push_back(std::move(place));
  for (const PlaceResidue& place : out.places) out.vectors.push_back(rational_place_coordinates(place, dim));
  return out;
}

// a(z) for z = w + s, a of degree ≤ 1: (a0 + a1·s) + a1·w.
QPoly linear_shift(const BigRat& s, const QPoly& a) {
  // Coefficients above degree 1 are dropped, so a must already be reduced modulo a quadratic. For
  // a = 3 + 2z and s = −1 the result is 1 + 2w.
  const BigRat a1 = qpoly_coeff(a, 1);
  return qpoly_trim(QPoly{qpoly_coeff(a, 0) + a1 * s, a1});
}

// a0 + a1·t modulo M.
QPoly eval_linear_mod(const QPoly& m, const QPoly& a, const QPoly& t) {
  return qpoly_trim(qpoly_rem(qpoly_add(QPoly{qpoly_coeff(a, 0)}, qpoly_scale(t, qpoly_coeff(a, 1))), m));
}

QPoly mul_mod(const QPoly& m, const QPoly& a, const QPoly& b) { return qpoly_trim(qpoly_rem(qpoly_mul(a, b), m)); }

// Entries past dim are cut off, so v must be reduced modulo a polynomial of degree at most dim for
// the vector to represent it.
std::vector<BigRat> padded(const QPoly& v, size_t dim) {
  std::vector<BigRat> out(dim);
  const QPoly t = qpoly_trim(v);
  for (size_t i = 0; i < dim && i < t.size(); ++i) out[i] = t[i];
  return out;
}

}  // namespace

// Numerator times denominator is v times a square, so it has the same squarefree part, and the
// sign is kept. For v = 12/5 the product 60 = 2^2·3·5 gives 15, and v/15 = 4/25 is the square of
// 2/5.
BigInt squarefree_kernel(const BigRat& v) {
  const BigInt m = v.numerator() * v.denominator();
  const FlintIntegerFactor factors(fmpz_from_integer(m));
  BigInt kernel(int64_t(factors.sign() < 0 ? -1 : 1));
  for (size_t i = 0; i < factors.count(); ++i) {
    if (factors.exponent(i) % 2 == 1) kernel *= integer_from_fmpz(factors.prime(i));
  }
  return kernel;
}

// Treats poles at rational α where y = ±sqrt(P(α)) is irrational. The residues are written over
// the basis 1, sqrt(d1), sqrt(d2), …, which is independent over Q for distinct squarefree kernels
// other than 1. Returns 3 for a shape it does not take, otherwise trager_log's code.
uint32_t trager_rational_poles(const QPoly& p, std::span<const RatFn> r, std::span<const ConjugatePole> records,
                               const JacobianTorsionTest& torsion, Budget* budget) {
  struct Pole {
    BigRat alpha, s;
    BigInt d;
  };
  std::vector<Pole> poles;
  std::vector<BigInt> kernels;
  for (const ConjugatePole& record : records) {
    const QPoly f = qpoly_trim(record.minpoly);
    if (record.degree != 1 || f.size() != 2) return 3;
    const BigRat alpha = -f[0] / f[1];
    const BigRat v = poly_eval(RationalField{}, p, alpha);
    if (v.is_zero()) return 3;
    const BigInt d = squarefree_kernel(v);
    // sqrt(v) = s·sqrt(d)
    const std::optional<BigRat> s = exact_rational_sqrt(v / BigRat(d));
    if (!s) return 3;
    // Poles with the same kernel share one coordinate: P values 2 and 8 both give d = 2, with s =
    // 1 and s = 2.
    if (std::find(kernels.begin(), kernels.end(), d) == kernels.end()) kernels.push_back(d);
    poles.push_back({alpha, *s, d});
  }
  // Known only once every kernel has been seen, which is why the vectors are filled in a second
  // loop. The extra coordinate holds the rational part.
  const size_t dim = kernels.size() + 1;
  const RationalPlaces rational = rational_places(p, r, dim, budget);

  std::vector<AlgebraicPlace> algebraic;
  std::vector<std::vector<BigRat>> algebraic_vectors;
  for (size_t k = 0; k < records.size(); ++k) {
    const Pole& pole = poles[k];
    const BigRat r0 = records[k].res0.empty() ? BigRat() : records[k].res0[0];
    const BigRat r1 = records[k].res1.empty() ? BigRat() : records[k].res1[0];
    const size_t j = 1 + static_cast<size_t>(std::find(kernels.begin(), kernels.end(), pole.d) - kernels.begin());
    // Both signs of y are separate places with conjugate residues. With P(α) = 8, r0 = 1 and r1 =
    // 3, the residues 1 ± 6·sqrt(2) become (1, 6) and (1, −6).
    for (int sigma : {1, -1}) {
      const BigRat sign{BigInt(int64_t(sigma))};
      // The place (α, σ·s·θ), θ^2 = d, with residue r_0 + σ·r_1·s·θ.
      algebraic.push_back({QPoly{BigRat(-pole.d), BigRat(), BigRat(BigInt(int64_t(1)))}, QPoly{pole.alpha},
                           QPoly{BigRat(), sign * pole.s}, BigInt(int64_t(0)), false});
      std::vector<BigRat> v(dim);
      v[0] = r0;
      v[j] = sign * r1 * pole.s;
      algebraic_vectors.push_back(std::move(v));
    }
  }
  return trager_log(2, p, rational.places, rational.vectors, algebraic, algebraic_vectors, dim, torsion, budget)
      .code;
}

// Treats one conjugate pair of poles α over a quadratic field, with the places (α, ±sqrt(P(α)))
// over each. All places and residues are moved into one field Q[z]/(mu) that holds the needed
// square roots, and the coordinates are those of its power basis. Returns 3 if neither tower
// construction applies.
uint32_t trager_quadratic_pole(const QPoly& p, std::span<const RatFn> r, std::span<const ConjugatePole> records,
                               const JacobianTorsionTest& torsion, Budget* budget) {
  if (records.size() != 1 || records[0].degree != 2) return 3;
  const QPoly& f = records[0].minpoly;
  if (f.size() != 3 || f[2].is_zero()) return 3;
  // α = w − h with w^2 = Δ, the pole's field K = Q[w]/(w^2 − Δ).
  const BigRat h = f[1] / f[2] / BigRat(BigInt(int64_t(2)));
  // For f = x^2 + 2x − 1 this gives h = 1 and Δ = 2, so α = sqrt(2) − 1.
  const BigRat delta = h * h - f[0] / f[2];
  const QPoly m{-delta, BigRat(), BigRat(BigInt(int64_t(1)))};
  // P(α) as a linear expression in w; reducing modulo f first is what lets linear_shift apply. The
  // records' res0 and res1 are shifted without reduction and so must already have degree at most
  // 1.
  const QPoly u = linear_shift(-h, qpoly_trim(qpoly_rem(p, f)));
  const QPoly rho0 = linear_shift(-h, records[0].res0);
  const QPoly rho1 = linear_shift(-h, records[0].res1);

  std::vector<AlgebraicPlace> algebraic;
  std::vector<std::vector<BigRat>> vectors;
  size_t dim = 1;
  // Callers pass the image of w, and the shift by −h turns it into the abscissa α. dim is captured
  // by reference and must be set from mu before the first call, or the vectors get the wrong
  // length.
  const auto add_place = [&](const QPoly& mu, const QPoly& x_part, const QPoly& y, const QPoly& residue) {
    algebraic.push_back({mu, qpoly_trim(qpoly_add(x_part, QPoly{-h})), y, BigInt(int64_t(0)), false});
    vectors.push_back(padded(residue, dim));
  };
  if (const std::optional<GaloisQuartic> t = galois_quartic_tower(m, u)) {
    const QPoly& mu = t->minpoly;
    dim = static_cast<size_t>(std::max<int64_t>(qpoly_degree(mu), 1));
    // The residue rho0(w) + rho1(w)·sqrt(u) at one place, as an element of Q[z]/(mu).
    const QPoly res = qpoly_trim(qpoly_rem(
        qpoly_add(poly_compose_mod(rho0, t->sqrt_d, mu),
                  qpoly_mul(poly_compose_mod(rho1, t->sqrt_d, mu), t->sqrt_alpha)),
        mu));
    // In this Galois field the other places are images of the first one. Abscissa, y and residue
    // must go through the same image, or a residue ends up at the wrong place.
    for (const QPoly& image : t->conjugates) {
      add_place(mu, poly_compose_mod(t->sqrt_d, image, mu), poly_compose_mod(t->sqrt_alpha, image, mu),
                poly_compose_mod(res, image, mu));
    }
  } else if (const std::optional<OcticClosure> o = octic_tower_closure(m, u)) {
    const QPoly& mu = o->minpoly;
    dim = static_cast<size_t>(std::max<int64_t>(qpoly_degree(mu), 1));
    const BigRat minus_one(BigInt(int64_t(-1)));
    const QPoly w = o->sqrt_d, neg_w = qpoly_scale(w, minus_one);
    const QPoly v = o->sqrt_alpha, u_root = o->sqrt_conj_alpha;
    // w and −w are the two conjugate poles, each with its own root of P there, so the pairing must
    // not be crossed: −w with v would not be a point on the curve. Each pair yields two places, y
    // with r0 + r1·y and −y with r0 − r1·y.
    for (const auto& [x_part, y_root] : {std::pair{w, v}, std::pair{neg_w, u_root}}) {
      const QPoly r0 = eval_linear_mod(mu, rho0, x_part);
      const QPoly r1y = mul_mod(mu, eval_linear_mod(mu, rho1, x_part), y_root);
      add_place(mu, x_part, y_root, qpoly_add(r0, r1y));
      add_place(mu, x_part, qpoly_scale(y_root, minus_one), qpoly_sub(r0, r1y));
    }
  } else {
    return 3;
  }
  // Runs after dim is final, since rational and algebraic vectors must have equal length. The
  // rational residues sit at index 0, the coefficient of z^0.
  const RationalPlaces rational = rational_places(p, r, dim, budget);
  return trager_log(2, p, rational.places, rational.vectors, algebraic, vectors, dim, torsion, budget).code;
}

namespace {

// The cap where the search for the divisor's logarithm on the model
// stopped, or, where none was met, every cap.
std::string genus1_stop_text(Genus1LogStop stop) {
  const std::string steps = std::to_string(kMaxCantorSteps), bits = std::to_string(kMaxPointBits);
  switch (stop) {
    case Genus1LogStop::NoModel:
      return "the quartic has no model (no rational root, small rational point or square leading coefficient)";
    case Genus1LogStop::SetField:
      return "the abscissae of a set of places do not generate its field";
    case Genus1LogStop::Multiplicity:
      return "a multiplicity of a residue passes " + steps;
    case Genus1LogStop::Order:
      return "its class is not of order 12 or less";
    case Genus1LogStop::Additions:
      return "the additions of the divisor times its order pass " + steps;
    case Genus1LogStop::Bits:
      return "a class's coefficients pass " + bits + " bits";
    case Genus1LogStop::Work:
      return "finding and writing its logarithm pass " + std::to_string(kMaxConjugateLogWork) + " units of work";
    // decide_sqrt_log_part handles Unchecked itself, so from there only None reaches the list of
    // all caps.
    case Genus1LogStop::Unchecked:
    case Genus1LogStop::None:
      break;
  }
  return "its class is not of order 12 or less, a multiplicity of a residue, or the additions of the divisor "
         "times its order, pass " +
         steps + ", a class's coefficients pass " + bits + " bits, finding and writing its logarithm pass " +
         std::to_string(kMaxConjugateLogWork) +
         " units of work, the abscissae of a set of places do not generate its field, or a quartic without a "
         "rational root, a small rational point or a square leading coefficient has no model";
}

// The largest degree of the records' places when every residue
// res0 ± res1·sqrt(P(z)) is rational and some place lies over an irrational
// z: res0 a rational constant and res1^2·P(z) one that is a rational square
// (mod the minimal polynomial). Absent otherwise.
std::optional<uint64_t> irrational_places_of_rational_residues(const QPoly& p,
                                                               const std::vector<ConjugatePole>& records) {
  uint64_t degree = 0;
  for (const ConjugatePole& c : records) {
    const QPoly r0 = qpoly_trim(qpoly_rem(c.res0, c.minpoly));
    const QPoly r1 = qpoly_trim(qpoly_rem(c.res1, c.minpoly));
    if (qpoly_degree(r0) >= 1) return std::nullopt;
    if (!r1.empty()) {
      // This is (res1·y)^2. If it is a constant rational square, say 9, the residues are res0 ± 3
      // although the places are irrational.
      const QPoly square = qpoly_trim(qpoly_rem(qpoly_mul(qpoly_mul(r1, r1), p), c.minpoly));
      if (qpoly_degree(square) >= 1 || (!square.empty() && !exact_rational_sqrt(square[0]))) return std::nullopt;
    }
    degree = std::max(degree, c.degree);
  }
  // Also covers an empty list of records, where degree is still 0.
  if (degree < 2) return std::nullopt;
  return degree;
}

}  // namespace

// Tests coverage of the possible poles only; whether the residues sum to zero is left to
// decide_sqrt_log_part.
bool residue_divisor_complete(const QPoly& p, const RatFn& b, Budget* budget) {
  return complete(p, b, collect(p, b, budget), budget);
}

// The caller must have ruled out an algebraic part first, because the non-elementary verdicts
// speak only about logarithms. stop affects the wording of a refusal, not the verdict.
IntegrationError decide_sqrt_log_part(const QPoly& p, const RatFn& b, Budget* budget,
                                      const JacobianTorsionTest& torsion, Genus1LogStop stop) {
  const Divisor d = collect(p, b, budget);
  // A missing residue could turn an open case into a false proof of non-elementarity, so this
  // check precedes every verdict.
  if (!sum_of(d).is_zero() || !complete(p, b, d, budget)) return integration_not_implemented(kResidueDivisorIncomplete, kCurveLogRemediation);
  const std::optional<uint64_t> genus = superelliptic_genus(2, p, budget);
  const bool genus_one = genus && *genus == 1;
  if (!d.conjugate.empty()) {
    // Residues in quadratic fields over rational poles, or in the tower
    // over one quadratic pole; other shapes stay undecided.
    const bool rational_poles = std::all_of(d.conjugate.begin(), d.conjugate.end(),
                                            [](const ConjugatePole& c) { return c.degree == 1; });
    const std::vector<RatFn> r{RatFn(), b};
    const uint32_t code = rational_poles ? trager_rational_poles(p, r, d.conjugate, torsion, budget)
                                         : trager_quadratic_pole(p, r, d.conjugate, torsion, budget);
    // Code 1 alone proves non-elementarity. Any other code, including 3 for a shape not taken,
    // falls through to a refusal.
    if (code == 1) return integration_non_elementary(kTragerNonTorsion);
    if (genus_one) {
      if (const std::optional<uint64_t> degree = irrational_places_of_rational_residues(p, d.conjugate)) {
        const std::string places = std::string(kGenus1IrrationalPlaces) + std::to_string(*degree);
        if (stop == Genus1LogStop::Unchecked) {
          return integration_not_implemented(
              places + "), and the logarithm of their divisor found on a Weierstrass model of the curve gives no "
                       "antiderivative where P > 0 (an elliptic integral beside it is not written)",
              kCurveLogRemediation);
        }
        return integration_not_implemented(places +
                                               "), and no logarithm of their divisor was found on a "
                                               "Weierstrass model of the curve: " + genus1_stop_text(stop),
                                           kCurveLogRemediation);
      }
    }
    return integration_not_implemented(genus_one ? kGenus1AlgebraicResiduesUndecided : kAlgebraicResiduesUndecided,
                                     kCurveLogRemediation);
  }
  // With the divisor complete and no conjugate records, an empty list means there are no residues
  // from which a logarithm could come.
  if (d.places.empty()) return integration_non_elementary(kNoLogNoAlgebraicPart);
  // A nonempty rational divisor needs the torsion order of its class: by
  // point arithmetic in genus 1, by `torsion` in genus ≥ 2.
  if (find_order(p, d.places, budget, torsion) == 1) return integration_non_elementary(kFindOrderNonTorsion);
  return integration_not_implemented(genus_one ? kGenus1TorsionUndecided : kTorsionUndecided, kCurveLogRemediation);
}

}  // namespace quorvane
