#include "core/curves/jacobian_torsion.hpp"

#include <algorithm>
#include <cmath>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/algebra/prime_field.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/curves/find_order.hpp"
#include "core/flint/word_prime.hpp"
#include "core/curves/mumford.hpp"

namespace quorvane {

namespace {

constexpr uint64_t kLargestCandidatePrime = 199;
constexpr size_t kMaxRecords = 4;
constexpr size_t kMinRecords = 2;

TorsionVerdict undecided() { return {kUndecided, 0}; }
TorsionVerdict not_torsion() { return {kNotTorsion, 0}; }
TorsionVerdict torsion(uint32_t order) { return {kTorsion, order}; }

BigInt abs_of(const BigInt& n) { return n.sign() < 0 ? -n : n; }

bool fits_word(const BigInt& n) { return abs_of(n).fits_u64(); }

// The residue of a rational modulo p, absent when p divides its denominator.
std::optional<uint64_t> residue(const PrimeField& field, const BigRat& r) { return field.from_rational(r); }

std::optional<FpPoly> residues(const PrimeField& field, const QPoly& q) {
  std::optional<FpPoly> out = reduce_rationals(field, q);
  if (out) *out = poly_trim(field, std::move(*out));
  return out;
}

// Q_k = c_k·ℓ^(d−1−k), Q_d = 1: the monic model of c(X/ℓ)·ℓ^(d−1) for the
// leading coefficient ℓ; over F_p as over Q.
template <Field F>
DensePoly<F> monic_model(const F& field, const DensePoly<F>& c) {
  const size_t d = c.size() - 1;
  const FieldElement<F>& lead = c.back();
  DensePoly<F> q(c.size(), field.zero());
  FieldElement<F> power = field.one();  // ℓ^(d−1−k), k from d − 1 down
  for (size_t k = d; k-- > 0;) {
    q[k] = field.mul(c[k], power);
    power = field.mul(power, lead);
  }
  q[d] = field.one();
  return q;
}

// The class of (x, y) on the monic model, X = ℓ·x and Y = ℓ^g·y, when that
// point lies on it.
template <Field F>
std::optional<MumfordClass<F>> model_point(const HyperellipticCurve<F>& curve, const FieldElement<F>& lead,
                                           const FieldElement<F>& lead_g, const FieldElement<F>& x,
                                           const FieldElement<F>& y) {
  const F& k = curve.field;
  const FieldElement<F> mx = k.mul(lead, x);
  const FieldElement<F> my = k.mul(lead_g, y);
  if (!k.eq(poly_eval(k, curve.f, mx), k.mul(my, my))) return std::nullopt;
  return mumford_point(k, mx, my);
}

// m·E (m nonzero, |m| < 2^64) added to acc.
template <Field F>
std::optional<MumfordClass<F>> add_multiple(const HyperellipticCurve<F>& curve, const MumfordClass<F>& acc,
                                            const MumfordClass<F>& e, const BigInt& m, uint64_t max_bits,
                                            Budget* budget) {
  std::optional<MumfordClass<F>> multiple = mumford_try_mul(curve, abs_of(m).to_u64(), e, max_bits, budget);
  if (!multiple) return std::nullopt;
  if (m.sign() < 0) *multiple = mumford_neg(curve.field, *multiple);
  charge(budget);
  return mumford_add(curve, acc, *multiple);
}

// The class of the divisor modulo p on the monic model, absent when p is
// unusable for it (bad reduction, a coordinate not reducible or off the
// reduced curve, a family that does not split into distinct linear factors).
struct ReducedDivisor {
  HyperellipticFp curve;
  MumfordFp divisor;
};

std::optional<ReducedDivisor> reduce_divisor(uint64_t p, const QPoly& poly, uint64_t genus,
                                             std::span<const WeightedPoint> points,
                                             std::span<const ConjugatePoints> families, Budget* budget) {
  const PrimeField field{p};
  const std::optional<FpPoly> c = reduce_rationals(field, poly);
  if (!c || c->back() == 0) return std::nullopt;
  const uint64_t lead = c->back();
  const uint64_t lead_g = field.pow(lead, genus);
  HyperellipticFp curve{field, monic_model(field, *c), genus};
  const FpPoly derivative = poly_derivative(field, curve.f);
  if (derivative.empty() || poly_degree(field, *poly_try_gcd(field, curve.f, derivative, budget)) >= 1) {
    return std::nullopt;
  }
  MumfordFp divisor = mumford_neutral(field);
  const auto add_point = [&](uint64_t x, uint64_t y, const BigInt& m) {
    const std::optional<MumfordFp> e = model_point(curve, lead, lead_g, x, y);
    if (!e) return false;
    divisor = *add_multiple(curve, divisor, *e, m, ~uint64_t(0), budget);
    return true;
  };
  for (const WeightedPoint& point : points) {
    const std::optional<uint64_t> x = residue(field, point.x);
    const std::optional<uint64_t> y = residue(field, point.y);
    if (!x || !y || !fits_word(point.multiplicity) || !add_point(*x, *y, point.multiplicity)) return std::nullopt;
  }
  for (const ConjugatePoints& family : families) {
    const QPoly u = qpoly_trim(family.u);
    if (u.size() < 2) return std::nullopt;
    const std::optional<FpPoly> ubar = reduce_rationals(field, u);
    if (!ubar || ubar->back() == 0) return std::nullopt;
    std::vector<uint64_t> roots;
    for (uint64_t a = 0; a < p; ++a) {
      if (poly_eval(field, *ubar, a) == 0) roots.push_back(a);
    }
    if (roots.size() != u.size() - 1 || !fits_word(family.multiplicity)) return std::nullopt;
    if (family.multiplicity.is_zero()) continue;
    const std::optional<FpPoly> a = residues(field, family.a);
    const std::optional<FpPoly> b = residues(field, family.b);
    if (!a || !b) return std::nullopt;
    if (!family.all_roots) roots.resize(1);
    for (uint64_t root : roots) {
      if (!add_point(poly_eval(field, *a, root), poly_eval(field, *b, root), family.multiplicity)) {
        return std::nullopt;
      }
    }
  }
  return ReducedDivisor{std::move(curve), std::move(divisor)};
}

bool is_candidate_prime(uint64_t p) {
  if (p == 3 || p == 5 || p == 7) return true;
  if (p % 3 == 0 || p % 5 == 0) return false;
  return is_prime_u64(p);
}

// The last k the order search tries: the Hasse–Weil bound on the group
// order plus 4, or no bound when that bound is not a finite word.
uint64_t hasse_weil_last_multiple(uint64_t p, uint64_t genus) {
  const double bound = std::ceil(std::pow(std::sqrt(static_cast<double>(p)) + 1.0,
                                          static_cast<double>(static_cast<uint32_t>(2 * genus))));
  if (!std::isfinite(bound) || bound >= 18446744073709551616.0) return ~uint64_t(0);
  const uint64_t b = bound <= 0 ? 0 : static_cast<uint64_t>(bound);
  return b > ~uint64_t(0) - 4 ? ~uint64_t(0) : b + 4;
}

// The order of D in the group of the curve modulo p, or absent when the step
// limit or the Hasse–Weil bound is reached first.
std::optional<uint64_t> order_modulo_p(const ReducedDivisor& reduced, uint64_t steps, Budget* budget) {
  const MumfordFp& d = reduced.divisor;
  if (mumford_is_neutral(d)) return 1;
  const uint64_t last = hasse_weil_last_multiple(reduced.curve.field.p, reduced.curve.genus);
  MumfordFp multiple = d;
  for (uint64_t k = 2; k <= last && k - 1 <= steps; ++k) {
    charge(budget);
    multiple = mumford_add(reduced.curve, multiple, d);
    if (mumford_is_neutral(multiple)) return k;
    if (k == ~uint64_t(0)) break;
  }
  return std::nullopt;
}

// The distinct prime factors of n by trial division, increasing.
std::vector<uint64_t> prime_factors(uint64_t n) {
  std::vector<uint64_t> out;
  for (uint64_t q = 2; q <= n / q; ++q) {
    if (n % q != 0) continue;
    out.push_back(q);
    while (n % q == 0) n /= q;
  }
  if (n >= 2) out.push_back(n);
  return out;
}

uint32_t valuation(uint64_t n, uint64_t ell) {
  uint32_t e = 0;
  while (n % ell == 0) {
    n /= ell;
    ++e;
  }
  return e;
}

// The candidate order from the per-prime orders: absent for NotTorsion.
std::optional<BigInt> combine_orders(std::span<const TorsionPrimeRecord> records) {
  std::vector<uint64_t> ells;
  for (const TorsionPrimeRecord& record : records) {
    for (uint64_t ell : prime_factors(record.order)) {
      if (std::find(ells.begin(), ells.end(), ell) == ells.end()) ells.push_back(ell);
    }
  }
  BigInt n(int64_t(1));
  for (uint64_t ell : ells) {
    const std::vector<uint32_t> v = order_valuations(records, ell);
    if (v.empty()) continue;
    if (std::any_of(v.begin(), v.end(), [&](uint32_t e) { return e != v.front(); })) return std::nullopt;
    const uint32_t e = v.front();
    for (const TorsionPrimeRecord& record : records) {
      if (record.p == ell && valuation(record.order, ell) > e) return std::nullopt;
    }
    n *= BigInt::pow(BigInt(static_cast<int64_t>(ell)), e);
  }
  return n;
}

// The exact check over Q: N·D principal on the monic model.
TorsionVerdict confirm_over_q(const QPoly& p, uint64_t genus, std::span<const WeightedPoint> points, uint32_t n,
                              const TorsionLimits& limits, Budget* budget) {
  const RationalField q;
  const BigRat& lead = p.back();
  HyperellipticQ curve{q, monic_model(q, p), genus};
  const BigRat lead_g = rational_pow(lead, static_cast<int64_t>(genus));
  MumfordQ d = mumford_neutral(q);
  for (const WeightedPoint& point : points) {
    const std::optional<MumfordQ> e = model_point(curve, lead, lead_g, point.x, point.y);
    if (!e || !fits_word(point.multiplicity)) return undecided();
    std::optional<MumfordQ> sum = add_multiple(curve, d, *e, point.multiplicity, limits.exact_bits, budget);
    if (!sum) return undecided();
    d = std::move(*sum);
  }
  const std::optional<MumfordQ> multiple = mumford_try_mul(curve, n, d, limits.exact_bits, budget);
  if (!multiple) return undecided();
  return mumford_is_neutral(*multiple) ? torsion(n) : not_torsion();
}

// Every point of the divisor lies on y² = P over Q: a point off it may still
// land on the reduced curve modulo some primes, whose orders would then
// decide about a divisor that does not exist.
bool divisor_on_curve(const QPoly& p, std::span<const WeightedPoint> points,
                      std::span<const ConjugatePoints> families) {
  const RationalField q;
  for (const WeightedPoint& point : points) {
    if (point.y * point.y != poly_eval(q, p, point.x)) return false;
  }
  for (const ConjugatePoints& family : families) {
    const QPoly u = qpoly_trim(family.u);
    if (u.size() < 2) return false;
    // P(a) − b² modulo u, by Horner with each step reduced.
    QPoly value;
    const QPoly a = qpoly_rem(family.a, u);
    for (size_t i = p.size(); i-- > 0;) value = qpoly_rem(qpoly_add(qpoly_mul(value, a), QPoly{p[i]}), u);
    if (!qpoly_is_zero(qpoly_rem(qpoly_sub(value, qpoly_mul(family.b, family.b)), u))) return false;
  }
  return true;
}

// A family with all_roots clear is one point over the field Q[t]/(u),
// reduced modulo p at the prime its smallest residue root picks. That is a
// reduction of the divisor only when u is irreducible (a split u swaps its
// rational roots from prime to prime) and, with several such fields, when
// their picks come from one prime of the compositum, which holds for every
// choice exactly when the fields are linearly disjoint. Otherwise some
// primes reduce another divisor (points traded for conjugates), whose orders
// can disagree with the true ones and fake an infinite order. Decided here:
// one field, or quadratic fields Q(sqrt(Δ_i)) no nonempty product of whose
// discriminants is a rational square.
constexpr size_t kMaxQuadraticFields = 12;

bool single_points_reduce_consistently(std::span<const ConjugatePoints> families, Budget* budget) {
  std::vector<QPoly> fields;  // the distinct monic u of degree ≥ 2
  for (const ConjugatePoints& family : families) {
    const QPoly u = qpoly_trim(family.u);
    if (family.all_roots || u.size() < 3) continue;
    QPoly monic = qpoly_monic(u);
    if (std::find(fields.begin(), fields.end(), monic) == fields.end()) fields.push_back(std::move(monic));
  }
  if (fields.empty()) return true;
  if (fields.size() == 1 && fields[0].size() > 3) {
    const std::vector<MonicFactor> factors = monic_factors_over_q(fields[0], budget);
    return factors.size() == 1 && factors[0].multiplicity == 1;
  }
  if (fields.size() > kMaxQuadraticFields) return false;
  std::vector<BigInt> discriminants;  // each in the square class of Δ
  for (const QPoly& u : fields) {
    if (u.size() != 3) return false;
    const BigRat delta = u[1] * u[1] - BigRat::from_i64(4) * u[0];
    discriminants.push_back(delta.numerator() * delta.denominator());
  }
  for (uint64_t subset = 1; subset < (uint64_t(1) << discriminants.size()); ++subset) {
    charge(budget);
    BigInt product(int64_t(1));
    for (size_t i = 0; i < discriminants.size(); ++i) {
      if ((subset >> i) & 1) product *= discriminants[i];
    }
    if (BigInt::exact_sqrt(product)) return false;
  }
  return true;
}

}  // namespace

BigRat rational_pow(const BigRat& r, int64_t k) {
  const uint64_t magnitude = k < 0 ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
  BigRat power = magnitude == 0 ? BigRat::from_i64(1) : BigRat::pow(r, magnitude);
  if (k < 0) power = BigRat::from_i64(1) / power;
  return power;
}

std::vector<uint32_t> order_valuations(std::span<const TorsionPrimeRecord> records, uint64_t ell) {
  std::vector<uint32_t> out;
  for (const TorsionPrimeRecord& record : records) {
    if (record.p != ell) out.push_back(valuation(record.order, ell));
  }
  return out;
}

std::optional<OddModel> odd_model_from_root(const QPoly& p, const BigRat& r, std::span<const WeightedPoint> points) {
  const QPoly pt = qpoly_trim(p);
  if (pt.size() < 2) return std::nullopt;
  const size_t d = pt.size() - 1;
  const QPoly s = qpoly_compose_linear(pt, BigRat::from_i64(1), r);  // P(x + r)
  QPoly model(d + 1);
  for (size_t i = 0; i <= d; ++i) model[i] = qpoly_coeff(s, static_cast<int64_t>(d - i));
  model = qpoly_trim(std::move(model));
  if (model.size() != d) return std::nullopt;
  OddModel out{std::move(model), {}};
  for (const WeightedPoint& point : points) {
    if (point.x == r) return std::nullopt;
    const BigRat t = BigRat::from_i64(1) / (point.x - r);
    out.points.push_back({t, point.y * rational_pow(t, static_cast<int64_t>(d / 2)), point.multiplicity});
  }
  return out;
}

TorsionVerdict torsion_by_reduction(const QPoly& p, std::span<const WeightedPoint> points,
                                    std::span<const ConjugatePoints> families, Budget* budget,
                                    const TorsionLimits& limits) {
  const QPoly pt = qpoly_trim(p);
  if (pt.size() < 6 || pt.size() % 2 == 1) return undecided();
  const uint64_t genus = (pt.size() - 2) / 2;
  if (!divisor_on_curve(pt, points, families)) return undecided();
  if (!single_points_reduce_consistently(families, budget)) return undecided();

  std::vector<TorsionPrimeRecord> records;
  for (uint64_t prime = 3; prime <= kLargestCandidatePrime && records.size() < kMaxRecords; prime += 2) {
    if (!is_candidate_prime(prime)) continue;
    poll(budget);
    const std::optional<ReducedDivisor> reduced = reduce_divisor(prime, pt, genus, points, families, budget);
    if (!reduced) continue;
    if (const std::optional<uint64_t> order = order_modulo_p(*reduced, limits.steps_per_prime, budget)) {
      records.push_back({prime, *order});
    }
  }
  if (records.size() < kMinRecords) return undecided();

  const std::optional<BigInt> candidate = combine_orders(records);
  if (!candidate || !candidate->fits_u64()) return not_torsion();
  const uint64_t n = candidate->to_u64();
  if (n == 0 || n > UINT32_MAX) return undecided();
  const uint32_t order = static_cast<uint32_t>(n);

  if (!families.empty()) {
    // Weierstrass points only: the class is killed by 2, and N says by what.
    const bool weierstrass = std::all_of(points.begin(), points.end(), [](const WeightedPoint& w) {
      return w.y.is_zero();
    }) && std::all_of(families.begin(), families.end(), [](const ConjugatePoints& f) {
      return qpoly_is_zero(f.b);
    });
    if (weierstrass) return torsion(order);
    return order == 1 ? torsion(1) : undecided();
  }
  return confirm_over_q(pt, genus, points, order, limits, budget);
}

TorsionVerdict jacobian_torsion(uint64_t n, const QPoly& p, std::span<const DivisorPlace> places,
                                std::span<const ConjugatePoints> families, Budget* budget,
                                const TorsionLimits& limits) {
  if (n != 2) return undecided();
  const QPoly pt = qpoly_trim(p);
  if (pt.size() < 6) return undecided();
  const size_t degree = pt.size() - 1;

  // Integer multiplicities: scaled by the lcm of the denominators, then
  // divided by their gcd, so the primitive divisor is the one decided.
  BigInt lcm(int64_t(1));
  for (const DivisorPlace& place : places) {
    if (!place.at_infinity) lcm = BigInt::lcm(lcm, place.multiplicity.denominator());
  }
  std::vector<BigInt> a;
  for (const DivisorPlace& place : places) {
    if (!place.at_infinity) a.push_back((place.multiplicity * BigRat(lcm)).numerator());
  }
  std::vector<BigInt> b;
  for (const ConjugatePoints& family : families) b.push_back(family.multiplicity * lcm);
  BigInt g;
  for (const std::vector<BigInt>* list : {&a, &b}) {
    for (const BigInt& m : *list) g = BigInt::gcd(g, m);
  }
  if (g.is_zero()) return undecided();

  std::vector<WeightedPoint> points;
  size_t next = 0;
  for (const DivisorPlace& place : places) {
    if (place.at_infinity) continue;
    BigInt m = BigInt::divexact(a[next++], g);
    if (!m.is_zero()) points.push_back({place.x, place.y, std::move(m)});
  }
  std::vector<ConjugatePoints> kept;
  for (size_t j = 0; j < families.size(); ++j) {
    BigInt m = BigInt::divexact(b[j], g);
    if (m.is_zero()) continue;
    kept.push_back({qpoly_trim(families[j].u), families[j].a, qpoly_trim(families[j].b), std::move(m),
                    families[j].all_roots});
  }
  if (points.empty() && kept.empty()) return undecided();
  if (degree % 2 == 1) return torsion_by_reduction(pt, points, kept, budget, limits);

  // Even degree: a rational root r carrying no point of the divisor moves the
  // place above it to infinity, the model to odd degree.
  if (!kept.empty()) return undecided();
  if (std::any_of(places.begin(), places.end(),
                  [](const DivisorPlace& place) { return place.at_infinity && !place.multiplicity.is_zero(); })) {
    return undecided();
  }
  QPoly w = pt;
  for (;;) {
    const std::optional<BigRat> r = rational_root(w, budget);
    if (!r) return undecided();
    if (std::none_of(points.begin(), points.end(), [&](const WeightedPoint& point) { return point.x == *r; })) {
      const std::optional<OddModel> model = odd_model_from_root(pt, *r, points);
      if (!model) return undecided();
      return torsion_by_reduction(model->r, model->points, {}, budget, limits);
    }
    w = qpoly_trim(qpoly_divrem(w, QPoly{-*r, BigRat::from_i64(1)}).quotient);
    if (w.size() < 2) return undecided();
  }
}

TorsionVerdict jacobian_torsion_points(uint64_t n, const QPoly& p, std::span<const DivisorPlace> places,
                                       Budget* budget, const TorsionLimits& limits) {
  return jacobian_torsion(n, p, places, {}, budget, limits);
}

TorsionVerdict residue_divisor_torsion(uint64_t n, const QPoly& p, std::span<const PlaceResidue> rational,
                                       std::span<const AlgebraicPlace> algebraic, Budget* budget,
                                       const TorsionLimits& limits) {
  std::vector<DivisorPlace> places;
  places.reserve(rational.size());
  for (const PlaceResidue& place : rational) {
    places.push_back({place.at_infinity, place.x0, place.y0, place.residue, place.branch, place.ramification});
  }
  // Each algebraic place is one point over its field, not its orbit: the
  // components of a residue divisor are not Galois-stable (the places
  // (α, ±sqrt(d)) carry opposite coordinates along sqrt(d)), and the orbit
  // sum of such a component is another class altogether.
  std::vector<ConjugatePoints> families;
  families.reserve(algebraic.size());
  for (const AlgebraicPlace& place : algebraic) {
    if (place.multiplicity.is_zero()) continue;
    if (place.at_infinity) return undecided();
    families.push_back({place.minpoly, place.x, place.y, place.multiplicity, false});
  }
  return jacobian_torsion(n, p, places, families, budget, limits);
}

JacobianTorsionTest jacobian_torsion_test(Budget* budget) {
  return [budget](uint64_t n, const QPoly& p, const std::vector<PlaceResidue>& rational,
                  const std::vector<AlgebraicPlace>& algebraic) {
    return residue_divisor_torsion(n, p, rational, algebraic, budget);
  };
}

}  // namespace quorvane
