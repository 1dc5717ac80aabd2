#include "core/curves/find_order.hpp"

#include <algorithm>
#include <numeric>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/rational_roots.hpp"

namespace quorvane {

namespace {

BigRat eval(const QPoly& p, const BigRat& x) {
  BigRat acc;
  for (size_t i = p.size(); i-- > 0;) acc = acc * x + p[i];
  return acc;
}

BigRat residue_sum(const std::vector<PlaceResidue>& divisor) {
  BigRat s;
  for (const PlaceResidue& e : divisor) s += e.residue;
  return s;
}

bool all_zero(const std::vector<PlaceResidue>& divisor) {
  return std::all_of(divisor.begin(), divisor.end(), [](const PlaceResidue& e) { return e.residue.is_zero(); });
}

}  // namespace

std::optional<uint64_t> superelliptic_genus(uint64_t n, const QPoly& poly, Budget* budget) {
  const QPoly p = qpoly_trim(poly);
  if (n < 2 || p.size() < 2) return std::nullopt;
  if (qpoly_degree(qpoly_gcd(p, qpoly_derivative(p), budget)) >= 1) return std::nullopt;
  const uint64_t d = p.size() - 1;
  const uint64_t h = std::gcd(n, d);
  // 2g = d·(n − 1) − n − h + 2 by Riemann–Hurwitz; wide enough for any
  // degree an array can hold and any n below 2^62.
  const __int128 t = __int128(d) * __int128(n - 1) - __int128(n) - __int128(h) + 2;
  if (t < 0 || t % 2 != 0 || t / 2 > __int128(UINT64_MAX)) return std::nullopt;
  return uint64_t(t / 2);
}

std::optional<BigRat> rational_root(const QPoly& poly, Budget* budget) {
  const QPoly p = qpoly_trim(poly);
  if (p.size() < 2) return std::nullopt;
  if (p[0].is_zero()) return BigRat();
  const std::vector<BigRat> roots = rational_roots(p, budget);
  if (roots.empty()) return std::nullopt;
  return roots.front();
}

namespace {

// The place of y^2 = P as a place of w^2 = u^4·P(1/u) (u = 1/x, w = y/x^2):
// x0 = 0 goes above infinity with sign y0, the places above infinity to
// (0, their sign). P(0) ≠ 0, so the reversed quartic keeps degree 4.
PlaceResidue reversed_place(const PlaceResidue& e) {
  PlaceResidue r = e;
  if (e.at_infinity) {
    r.at_infinity = false;
    r.x0 = BigRat();
    return r;
  }
  if (e.x0.is_zero()) {
    r.at_infinity = true;
    return r;
  }
  BigRat u = e.x0;
  u.invert();
  r.x0 = u;
  r.y0 = e.y0 * u * u;
  return r;
}

}  // namespace

std::optional<std::pair<BigRat, BigRat>> find_rational_point(const QPoly& poly) {
  const QPoly p = qpoly_trim(poly);
  if (p.size() != 5) return std::nullopt;
  for (int64_t u = 1; u <= 4; ++u) {
    for (int64_t v = -8; v <= 8; ++v) {
      const BigRat x{BigInt(v), BigInt(u)};
      // A point off the x-axis: y ≠ 0.
      const BigRat px = eval(p, x);
      if (px.is_zero()) continue;
      if (const std::optional<BigRat> y = exact_rational_sqrt(px)) return std::pair{x, *y};
    }
  }
  return std::nullopt;
}

std::optional<Genus1Model> genus1_model(const QPoly& poly, const std::vector<PlaceResidue>& divisor) {
  const QPoly p = qpoly_trim(poly);
  if (p.size() == 4) {
    const std::optional<WeierstrassModel> w = WeierstrassModel::from_cubic(p);
    if (!w) return std::nullopt;
    return Genus1Model{w->curve(), Genus1Model::Cubic{w->lead, w->c2}};
  }
  if (p.size() != 5) return std::nullopt;
  // A place above infinity of a quartic is mapped by its sign (y/x^2 there);
  // one recorded without it cannot be told from the other place.
  for (const PlaceResidue& e : divisor) {
    if (e.at_infinity && !e.residue.is_zero() && e.y0.is_zero()) return std::nullopt;
  }
  if (const std::optional<BigRat> r = rational_root(p)) {
    const std::optional<QuarticRootModel> m = quartic_root_model(p, *r);
    if (!m) return std::nullopt;
    return Genus1Model{{m->a, m->b}, Genus1Model::QuarticRoot{m->root, m->lead, m->c2}};
  }
  std::optional<QuarticPointModel> m;
  bool reversed = false;
  if (const std::optional<std::pair<BigRat, BigRat>> point = find_rational_point(p)) {
    m = QuarticPointModel::make(p, point->first, point->second);
  } else if (const std::optional<BigRat> s = exact_rational_sqrt(p.back())) {
    // A square leading coefficient makes the places above infinity
    // rational: the model goes through one of them, as (0, s) of the
    // reversed quartic, where the search grid may find no point at all.
    m = QuarticPointModel::make(QPoly(p.rbegin(), p.rend()), BigRat(), *s);
    reversed = true;
  }
  if (!m) return std::nullopt;
  const std::optional<WeierstrassModel> w = WeierstrassModel::from_cubic(m->cubic);
  if (!w) return std::nullopt;
  BigRat lead = m->cubic[3], c2 = m->cubic[2];
  return Genus1Model{w->curve(), Genus1Model::QuarticPoint{std::move(*m), std::move(lead), std::move(c2), reversed}};
}

CurvePoint map_place(const Genus1Model& model, const PlaceResidue& e) {
  if (const auto* c = std::get_if<Genus1Model::Cubic>(&model.map)) {
    if (e.at_infinity) return CurvePoint::at_infinity();
    return to_short_weierstrass(c->lead, c->c2, e.x0, e.y0);
  }
  if (const auto* r = std::get_if<Genus1Model::QuarticRoot>(&model.map)) {
    // u = 1/(x − root) → 0 and v = y·u^2 → y/x^2 above infinity.
    if (e.at_infinity) return to_short_weierstrass(r->lead, r->c2, BigRat(), e.y0);
    if (e.x0 == r->root) return CurvePoint::at_infinity();
    return quartic_root_to_short_weierstrass(r->root, r->lead, r->c2, e.x0, e.y0);
  }
  const auto& qp = std::get<Genus1Model::QuarticPoint>(model.map);
  if (qp.reversed) {
    const Genus1Model::QuarticPoint direct{qp.model, qp.lead, qp.c2, false};
    return map_place(Genus1Model{model.curve, direct}, reversed_place(e));
  }
  const QuarticPointModel& m = qp.model;
  // X1 = (y − y0 − s·t)/t^2 and Y1 = 2·(X1^2 − d4)·t + 2·s·X1 − d3 at the
  // places where the formula has no value: above infinity X1 → y/x^2 and
  // 2·(X1^2 − d4)·t → 2·(d3 − 2·s·X1), so Y1 → d3 − 2·s·X1; at (x0, y0)
  // the expansion of y gives X1 = (d2 − s^2)/(2·y0) with t = 0; at
  // (x0, −y0) X1 has a pole (O).
  if (e.at_infinity) {
    const BigRat& x1 = e.y0;
    return to_short_weierstrass(qp.lead, qp.c2, x1, m.d3 - BigRat(BigInt(int64_t{2})) * m.slope * x1);
  }
  if (e.x0 == m.x0) {
    if (!(e.y0 == m.y0)) return CurvePoint::at_infinity();
    // The cubic's X^2 coefficient is 4·d2.
    const BigRat d2 = m.cubic[2] / BigRat(BigInt(int64_t{4}));
    const BigRat x1 = (d2 - m.slope * m.slope) / (BigRat(BigInt(int64_t{2})) * m.y0);
    return to_short_weierstrass(qp.lead, qp.c2, x1, BigRat(BigInt(int64_t{2})) * m.slope * x1 - m.d3);
  }
  const std::optional<std::pair<BigRat, BigRat>> xy = m.map_point(e.x0, e.y0);
  if (!xy) return CurvePoint::at_infinity();
  return to_short_weierstrass(qp.lead, qp.c2, xy->first, xy->second);
}

uint32_t find_order(const QPoly& p, const std::vector<PlaceResidue>& divisor, Budget* budget,
                    const JacobianTorsionTest& torsion) {
  if (!residue_sum(divisor).is_zero()) return 2;
  if (all_zero(divisor)) return 0;
  const std::optional<uint64_t> genus = superelliptic_genus(2, p, budget);
  if (!genus) return 2;
  if (*genus == 0) return 0;
  // The class of D is torsion exactly when that of (L/G)·D is.
  const PrimitiveMultiple m = primitive_multiple(divisor);
  if (*genus >= 2) {
    if (!torsion) return 2;
    // The torsion test reads integer coefficients in the residue field.
    std::vector<PlaceResidue> integral = divisor;
    for (size_t i = 0; i < integral.size(); ++i) integral[i].residue = BigRat(m.multiplicity[i]);
    return torsion(2, qpoly_trim(p), integral, {}).code;
  }
  const std::optional<Genus1Model> model = genus1_model(p, divisor);
  if (!model) return 2;
  const std::optional<MappedDivisor> mapped = map_divisor(*model, divisor, m.multiplicity, budget);
  if (!mapped) return 2;
  return torsion_order(model->curve, mapped->sum, budget) ? 0 : 1;
}

PrimitiveMultiple primitive_multiple(const std::vector<PlaceResidue>& divisor) {
  PrimitiveMultiple out{{}, BigInt(int64_t{1}), BigInt()};
  for (const PlaceResidue& e : divisor) out.lcm = BigInt::lcm(out.lcm, e.residue.denominator());
  for (const PlaceResidue& e : divisor) {
    out.multiplicity.push_back(e.residue.numerator() * BigInt::divexact(out.lcm, e.residue.denominator()));
    out.gcd = BigInt::gcd(out.gcd, out.multiplicity.back());
  }
  if (!out.gcd.is_zero()) {
    for (BigInt& k : out.multiplicity) k = BigInt::divexact(k, out.gcd);
  }
  return out;
}

std::optional<MappedDivisor> map_divisor(const Genus1Model& model, const std::vector<PlaceResidue>& divisor,
                                         const std::vector<BigInt>& multiplicity, Budget* budget) {
  MappedDivisor out{{}, CurvePoint::at_infinity()};
  for (size_t i = 0; i < divisor.size(); ++i) {
    CurvePoint point = map_place(model, divisor[i]);
    // O (a place above infinity, the model's base point) adds nothing.
    if (point.is_infinity()) {
      out.points.emplace_back(std::move(point), 0);
      continue;
    }
    if (!model.curve.contains(point) || !multiplicity[i].fits_i64()) return std::nullopt;
    const int64_t k = multiplicity[i].to_i64();
    const std::optional<CurvePoint> multiple = CurvePoint::mul_signed(model.curve, k, point, budget);
    if (!multiple) return std::nullopt;
    out.sum = CurvePoint::add(model.curve, out.sum, *multiple, budget);
    out.points.emplace_back(std::move(point), k);
  }
  return out;
}

BigRat sum_place_residues(const std::vector<std::pair<BigRat, BigRat>>& entries) {
  BigRat s;
  for (const auto& e : entries) s += e.second;
  return s;
}

uint32_t find_order_genus0(uint64_t n, const QPoly& p, const std::vector<std::pair<BigRat, BigRat>>& entries) {
  if (!sum_place_residues(entries).is_zero()) return 2;
  if (std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e.second.is_zero(); })) return 0;
  const std::optional<uint64_t> g = superelliptic_genus(n, p);
  return g && *g == 0 ? 0 : 2;
}

}  // namespace quorvane
