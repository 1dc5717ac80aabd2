#include "core/integrate/algebraic/genus1_divisor.hpp"

#include <cstdlib>
#include <variant>

#include "core/algebra/alg_ext.hpp"
#include "core/algebra/expr_exact.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/curves/elliptic.hpp"

namespace quorvane {

namespace {

using Residues = AlgExt<RationalField>;

// The rational constant an element of Q[z]/(f) is, absent for one of
// degree ≥ 1.
std::optional<BigRat> constant_of(const QPoly& e) {
  const QPoly t = qpoly_trim(e);
  if (t.size() > 1) return std::nullopt;
  return t.empty() ? BigRat() : t[0];
}

uint64_t class_bits(const MumfordQ& d) {
  uint64_t bits = 0;
  for (const QPoly* poly : {&d.u, &d.v}) {
    for (const BigRat& c : *poly) bits += c.numerator_bits() + c.denominator_bits();
  }
  return bits;
}

// The model's coordinates (X, Y) at the places (z, w(z)) over the roots z
// of f, as elements of Q[z]/(f); for a vertical set (w absent) X alone,
// where X depends on x alone (a cubic, a quartic through a root). Absent
// where a coordinate has a pole at z, or X depends on y for a vertical set.
std::optional<std::pair<QPoly, QPoly>> model_coordinates(const Genus1Model& model, const Residues& k,
                                                         const QPoly& w) {
  const QPoly z = k.reduce(QPoly{BigRat(), BigRat::from_i64(1)});
  const auto c = [](const BigRat& v) { return QPoly{v}; };
  const BigRat third = BigRat(BigInt(int64_t(1)), BigInt(int64_t(3)));
  if (const auto* m = std::get_if<Genus1Model::Cubic>(&model.map)) {
    return std::pair{k.add(k.mul(z, c(m->lead)), c(m->c2 * third)), k.mul(w, c(m->lead))};
  }
  if (const auto* m = std::get_if<Genus1Model::QuarticRoot>(&model.map)) {
    // u = 1/(x − root), w·u^2.
    const std::optional<QPoly> u = k.inv(k.sub(z, c(m->root)));
    if (!u) return std::nullopt;
    return std::pair{k.add(k.mul(*u, c(m->lead)), c(m->c2 * third)), k.mul(k.mul(w, k.mul(*u, *u)), c(m->lead))};
  }
  const auto& m = std::get<Genus1Model::QuarticPoint>(model.map);
  if (w.empty()) return std::nullopt;
  const QuarticPointModel& qp = m.model;
  // A reversed model reads u = 1/x and w/x^2 where it reads x and y.
  QPoly u = z, v = w;
  if (m.reversed) {
    const std::optional<QPoly> inverse = k.inv(z);
    if (!inverse) return std::nullopt;
    u = *inverse;
    v = k.mul(w, k.mul(u, u));
  }
  const QPoly t = k.sub(u, c(qp.x0));
  const std::optional<QPoly> t_inverse = k.inv(t);
  if (!t_inverse) return std::nullopt;
  // X1 = (v − y0 − s·t)/t^2, Y1 = 2·(X1^2 − d4)·t − d3 + 2·s·X1.
  const QPoly x1 = k.mul(k.sub(k.sub(v, c(qp.y0)), k.mul(t, c(qp.slope))), k.mul(*t_inverse, *t_inverse));
  QPoly y1 = k.mul(k.mul(k.sub(k.mul(x1, x1), c(qp.d4)), t), c(BigRat::from_i64(2)));
  y1 = k.add(k.sub(y1, c(qp.d3)), k.mul(x1, c(BigRat::from_i64(2) * qp.slope)));
  return std::pair{k.add(k.mul(x1, c(m.lead)), c(m.c2 * third)), k.mul(y1, c(m.lead))};
}

std::vector<BigRat> coordinates(const QPoly& e, size_t n) {
  std::vector<BigRat> out(n);
  for (size_t i = 0; i < n && i < e.size(); ++i) out[i] = e[i];
  return out;
}

// The Mumford pair (u, v) of the places (z, w(z)) on the model: u the
// minimal polynomial of X(z), v(X(z)) = Y(z); u alone for a vertical set
// (both sheets: the pair's divisor is that of u(X)). Absent when X(z) does
// not generate Q[z]/(f).
std::optional<MumfordQ> set_class(const Genus1Model& model, const Residues& k, const ConjugatePlaceSet& set,
                                  Budget* budget) {
  const std::optional<std::pair<QPoly, QPoly>> xy = model_coordinates(model, k, set.y);
  if (!xy) return std::nullopt;
  const size_t n = size_t(k.degree());
  // Column j holds the coordinates of X(z)^j.
  std::vector<std::vector<BigRat>> rows(n, std::vector<BigRat>(n));
  QPoly power = k.one();
  for (size_t j = 0; j < n; ++j) {
    const std::vector<BigRat> v = coordinates(power, n);
    for (size_t i = 0; i < n; ++i) rows[i][j] = v[i];
    power = k.mul(power, xy->first);
  }
  const std::optional<std::vector<BigRat>> low =
      solve_unique_linear_system(RationalField{}, rows, coordinates(power, n), budget);
  if (!low) return std::nullopt;
  QPoly u(n + 1);
  for (size_t i = 0; i < n; ++i) u[i] = -(*low)[i];
  u[n] = BigRat::from_i64(1);
  if (set.y.empty()) return MumfordQ{std::move(u), {}};
  const std::optional<std::vector<BigRat>> v =
      solve_unique_linear_system(RationalField{}, rows, coordinates(xy->second, n), budget);
  if (!v) return std::nullopt;
  return MumfordQ{std::move(u), qpoly_trim(QPoly(v->begin(), v->end()))};
}

// The function g = α(X) + β(X)·Y of least pole order at infinity that
// vanishes on the points of D(u, v) (α + β·v ≡ 0 mod u; its pole order is
// max(2·deg α, 2·deg β + 3), least over the remainders of Euclid's algorithm
// on u and v), and the class of its other zeros: D(u, v) = div(g/u′(X)) +
// D(u′, α/β), u′ = (α^2 − β^2·f)/u. Cantor's own reduction takes Y − v, of
// pole order up to 2·deg u − 2, and the coefficients of its steps grow with
// each of them; g leaves at most a point or two (none for the odd part of
// log(a + b·y), whose g is a + b·y itself). Absent where β has a root among
// the other zeros (both sheets vanish there): the class is summed as it is.
struct ShortFunction {
  CurveLinearForm<RationalField> g;
  MumfordQ rest;
};

std::optional<ShortFunction> short_function(const HyperellipticQ& curve, const MumfordQ& d, Budget* budget) {
  const int64_t k = qpoly_degree(d.u);
  if (k <= int64_t(curve.genus) || qpoly_trim(d.v).empty()) return std::nullopt;
  // r_i = s_i·u + t_i·v, and g = r_i − t_i·Y for the i of least order.
  QPoly r_prev = d.u, r = qpoly_trim(d.v), t_prev, t = qpoly_one();
  QPoly best_r = r, best_t = t;
  const auto order = [](const QPoly& a, const QPoly& b) {
    return std::max(2 * qpoly_degree(a), 2 * qpoly_degree(b) + 3);
  };
  while (!r.empty()) {
    charge(budget, r.size());
    if (order(r, t) < order(best_r, best_t)) {
      best_r = r;
      best_t = t;
    }
    const QPolyDivRem step = qpoly_divrem(r_prev, r);
    r_prev = std::move(r);
    r = qpoly_trim(step.remainder);
    QPoly next_t = qpoly_sub(t_prev, qpoly_mul(step.quotient, t));
    t_prev = std::move(t);
    t = qpoly_trim(std::move(next_t));
  }
  const QPoly alpha = best_r, beta = qpoly_neg(best_t);
  const QPoly norm = qpoly_sub(qpoly_mul(alpha, alpha), qpoly_mul(qpoly_mul(beta, beta), curve.f));
  const QPolyDivRem split = qpoly_divrem(norm, d.u);
  if (!qpoly_trim(split.remainder).empty()) return std::nullopt;
  const QPoly rest_u = qpoly_monic(qpoly_trim(split.quotient));
  if (rest_u.size() <= 1) return ShortFunction{{alpha, beta}, mumford_neutral(RationalField{})};
  const QPolyXgcd inverse = qpoly_xgcd(beta, rest_u, budget);
  if (qpoly_degree(inverse.g) != 0) return std::nullopt;
  // β·s ≡ g0 (mod u′), so 1/β ≡ s/g0.
  const QPoly beta_inverse = qpoly_scale(inverse.s, BigRat::from_i64(1) / inverse.g[0]);
  return ShortFunction{{alpha, beta}, {rest_u, qpoly_trim(qpoly_rem(qpoly_mul(alpha, beta_inverse), rest_u))}};
}

struct DivisorEntry {
  MumfordQ place_class;
  BigRat residue;
  bool vertical = false;
  int64_t multiplicity = 0;
  // The entry's class was replaced by that of the short function's other
  // zeros, D(u, v) = div(g/u′(X)) + D(u′, ·), u′ the new class's u.
  std::optional<CurveLinearForm<RationalField>> short_g;
};

}  // namespace

std::optional<std::vector<ConjugatePlaceSet>> rational_conjugate_places(const QPoly& poly,
                                                                        const std::vector<ConjugatePole>& poles) {
  const QPoly p = qpoly_trim(poly);
  std::vector<ConjugatePlaceSet> out;
  for (const ConjugatePole& pole : poles) {
    const QPoly f = qpoly_trim(pole.minpoly);
    if (f.size() < 2) return std::nullopt;
    const Residues k(RationalField{}, f);
    const std::optional<BigRat> r0 = constant_of(k.reduce(pole.res0));
    if (!r0) return std::nullopt;
    const QPoly r1 = k.reduce(pole.res1);
    if (r1.empty()) {
      if (!r0->is_zero()) out.push_back({f, {}, *r0});
      continue;
    }
    // res1(z)^2·P(z) = s^2 makes res1·sqrt(P) = ±s at the two places, and
    // y = s/res1 = res1·P/s at those with residue r0 + s.
    const QPoly r1_p = k.mul(r1, k.reduce(p));
    const std::optional<BigRat> square = constant_of(k.mul(r1, r1_p));
    if (!square) return std::nullopt;
    const std::optional<BigRat> s = exact_rational_sqrt(*square);
    if (!s || s->is_zero()) return std::nullopt;
    const QPoly w = k.mul(r1_p, QPoly{BigRat::from_i64(1) / *s});
    if (!(*r0 + *s).is_zero()) out.push_back({f, w, *r0 + *s});
    if (!(*r0 - *s).is_zero()) out.push_back({f, k.neg(w), *r0 - *s});
  }
  return out;
}

std::optional<Genus1DivisorFunction> genus1_divisor_function(const Genus1Model& model,
                                                             const std::vector<PlaceResidue>& places,
                                                             const std::vector<ConjugatePlaceSet>& sets,
                                                             Budget* budget, Genus1LogStop* stop) {
  const auto stopped = [&](Genus1LogStop why) -> std::optional<Genus1DivisorFunction> {
    if (stop) *stop = why;
    return std::nullopt;
  };
  const RationalField q;
  const HyperellipticQ curve{q, QPoly{model.curve.b, model.curve.a, BigRat(), BigRat::from_i64(1)}, 1};
  std::vector<DivisorEntry> entries;
  BigRat total;
  for (const PlaceResidue& place : places) {
    total += place.residue;
    const CurvePoint point = map_place(model, place);
    // The base point O adds nothing to the class nor to the function.
    if (point.is_infinity()) continue;
    entries.push_back({mumford_point(q, point.x, point.y), place.residue, false, 0, std::nullopt});
  }
  for (const ConjugatePlaceSet& set : sets) {
    const Residues k(q, set.minpoly);
    std::optional<MumfordQ> place_class = set_class(model, k, set, budget);
    if (!place_class) return stopped(Genus1LogStop::SetField);
    const BigRat places_over_roots = BigRat::from_i64(k.degree() * (set.y.empty() ? 2 : 1));
    total += set.residue * places_over_roots;
    entries.push_back({std::move(*place_class), set.residue, set.y.empty(), 0, std::nullopt});
  }
  // A residue sum other than 0 means places were missed.
  if (!total.is_zero()) return std::nullopt;
  for (DivisorEntry& e : entries) {
    if (e.vertical) continue;
    std::optional<ShortFunction> shorter = short_function(curve, e.place_class, budget);
    if (!shorter) continue;
    e.short_g = std::move(shorter->g);
    e.place_class = std::move(shorter->rest);
  }

  BigInt lcm(int64_t(1)), gcd;
  for (const DivisorEntry& e : entries) lcm = BigInt::lcm(lcm, e.residue.denominator());
  const auto scaled = [&](const BigRat& r) { return r.numerator() * BigInt::divexact(lcm, r.denominator()); };
  for (const DivisorEntry& e : entries) gcd = BigInt::gcd(gcd, scaled(e.residue));
  if (gcd.is_zero()) return std::nullopt;
  for (DivisorEntry& e : entries) {
    const BigInt m = BigInt::divexact(scaled(e.residue), gcd);
    // A larger multiplicity makes more additions, or a larger power of a
    // factor, than the cap allows (n ≥ 1).
    const int64_t cap = int64_t(kMaxCantorSteps);
    if (!m.fits_i64() || m.to_i64() > cap || m.to_i64() < -cap) return stopped(Genus1LogStop::Multiplicity);
    e.multiplicity = m.to_i64();
  }

  // The class of the divisor, then its order on the model.
  MumfordQ sum = mumford_neutral(q);
  for (const DivisorEntry& e : entries) {
    if (e.vertical) continue;
    const uint64_t times = uint64_t(std::llabs(e.multiplicity));
    std::optional<MumfordQ> multiple = mumford_try_mul(curve, times, e.place_class, kMaxPointBits, budget);
    if (!multiple) return stopped(Genus1LogStop::Bits);
    sum = mumford_add(curve, sum, e.multiplicity < 0 ? mumford_neg(q, *multiple) : *multiple);
    if (class_bits(sum) > kMaxPointBits) return stopped(Genus1LogStop::Bits);
  }
  uint32_t order = 1;
  if (!mumford_is_neutral(sum)) {
    const CurvePoint point =
        CurvePoint::affine(-qpoly_coeff(sum.u, 0), sum.v.empty() ? BigRat() : qpoly_coeff(sum.v, 0));
    const std::optional<uint32_t> n = torsion_order(model.curve, point, budget);
    if (!n) return stopped(Genus1LogStop::Order);
    order = *n;
  }

  // The function, one addition at a time: D_target = D_current + div(h).
  // The additions are taken in turn from every entry, each as far along its
  // own count as the others (the next copy is the one due first, copy k of a
  // count n being due at k/n): the partial sum Σ k_e·D_e then stays within
  // one copy of each D_e of a fraction of the whole, which is principal, so
  // its height is bounded whatever the multiplicities. Taken entry after
  // entry (3·P1, then 3·P1 + 3·P2, ...) the partial sums' heights grow with
  // the square of the counts, and so do the coefficients of the lines
  // through them.
  std::vector<uint64_t> todo(entries.size()), done(entries.size());
  uint64_t additions = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const DivisorEntry& e = entries[i];
    const uint64_t times = uint64_t(std::llabs(e.multiplicity)) * order;  // ≤ 12·kMaxCantorSteps
    if (times > kMaxCantorSteps) return stopped(Genus1LogStop::Additions);
    if (!e.vertical && !mumford_is_neutral(e.place_class)) todo[i] = times;
    additions += todo[i];
  }
  if (additions > kMaxCantorSteps) return stopped(Genus1LogStop::Additions);
  Genus1DivisorFunction out;
  MumfordQ current = mumford_neutral(q);
  for (uint64_t step = 0; step < additions; ++step) {
    std::optional<size_t> next;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (done[i] == todo[i]) continue;
      if (!next || (done[i] + 1) * todo[*next] < (done[*next] + 1) * todo[i]) next = i;
    }
    const DivisorEntry& e = entries[*next];
    ++done[*next];
    // A unit per word of the operands, as the function written out is charged.
    charge(budget, 1 + (class_bits(current) + class_bits(e.place_class)) / 64);
    // −D(u, v) = D(u, −v) − div(u(X)).
    const bool negative = e.multiplicity < 0;
    MumfordStepFunction<RationalField> function;
    current = mumford_add_with_function(curve, current, negative ? mumford_neg(q, e.place_class) : e.place_class,
                                        function);
    if (negative) function.den.push_back({e.place_class.u, {}});
    if (class_bits(current) > kMaxPointBits) return stopped(Genus1LogStop::Bits);
    // The factors in the order of the steps: a product taken in this order
    // is at every step the function of a partial sum, as small as its class.
    for (CurveLinearForm<RationalField>& f : function.num) out.factors.push_back({std::move(f), 1});
    for (CurveLinearForm<RationalField>& f : function.den) out.factors.push_back({std::move(f), -1});
  }
  if (!mumford_is_neutral(current)) return std::nullopt;
  for (const DivisorEntry& e : entries) {
    const int64_t times = e.multiplicity * int64_t(order);
    if (e.vertical) {
      out.factors.push_back({{e.place_class.u, {}}, times});
      continue;
    }
    if (e.short_g) {
      out.factors.push_back({*e.short_g, times});
      if (e.place_class.u.size() > 1) out.factors.push_back({{e.place_class.u, {}}, -times});
    }
  }
  out.coefficient = BigRat(gcd, lcm * BigInt(int64_t(order)));
  return out;
}

}  // namespace quorvane
