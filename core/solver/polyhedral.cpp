/*
 * Builds start systems and a homotopy for two polynomials in two variables from their Newton
 * polygons. A generic direction λ lifts the polygons, pairs of edges that pass a sign test become
 * cells, and a cell's two binomials are solved directly for its start points. The homotopy then
 * weights every term of the target by a power of τ and a random complex twist, so the twisted
 * binomials remain at τ = 0 and the untwisted target stands at τ = 1. Cells, lifting and twists
 * must come from the same run, since twists and heights are matched to terms by position.
 */
#include "core/solver/polyhedral.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/ball/arb_ball.hpp"
#include "core/base/contract.hpp"
#include "core/algebra/smith_form_integer.hpp"

namespace quorvane {

namespace {

using Wide = __int128;

// Widened before multiplying: exponent differences may need about 32 bits, so a product can reach
// 2^64 and pass a 64-bit integer.
Wide cross(const LatticePoint& a, const LatticePoint& b) { return Wide(a.x) * Wide(b.y) - Wide(a.y) * Wide(b.x); }
Wide dot(const LatticePoint& a, const LatticePoint& b) { return Wide(a.x) * Wide(b.x) + Wide(a.y) * Wide(b.y); }
LatticePoint minus(const LatticePoint& a, const LatticePoint& b) { return LatticePoint{a.x - b.x, a.y - b.y}; }
int sign(Wide v) { return (v > 0) - (v < 0); }
bool point_less(const LatticePoint& a, const LatticePoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

// Returns 0.0 when no value is positive, which the callers test for. Zeros are skipped because the
// ends of a cell's own edges have height zero.
double least_positive(const std::vector<double>& values) {
  double least = 0.0;
  for (double v : values) {
    if (v > 0 && (least == 0.0 || v < least)) least = v;
  }
  return least;
}

// Yields two entries for any point. Negative coordinates are clamped to 0, since the unsigned cast
// would wrap them to huge exponents.
std::vector<uint32_t> exponents_of(const LatticePoint& p) {
  return {static_cast<uint32_t>(std::max<int64_t>(p.x, 0)), static_cast<uint32_t>(std::max<int64_t>(p.y, 0))};
}

// A point with no term in f gets coefficient 1, so the quotient in binomial_start_points is still
// defined.
BigRat exact_coefficient(const GbPoly& f, const LatticePoint& point) {
  const std::vector<uint32_t> e = exponents_of(point);
  const BigRat* c = f.coefficient_of(ExponentView(e.data(), e.size()));
  return c != nullptr ? *c : BigRat::from_i64(1);
}

// Keeps only the terms at the edge's two ends; support points in the interior of the edge are left
// out of the start system.
GbPoly binomial(const GbPoly& f, const HullEdge& edge) {
  const std::vector<uint32_t> a = exponents_of(edge.a), b = exponents_of(edge.b);
  return GbPoly::add(GbPoly::monomial(ExponentView(a.data(), 2), exact_coefficient(f, edge.a)),
                     GbPoly::monomial(ExponentView(b.data(), 2), exact_coefficient(f, edge.b)));
}

// log|q| for a nonzero rational, to nearest through a 128-bit enclosure.
double log_abs(const BigRat& q) {
  std::optional<ArbBall> l = ArbBall::from_rational(q.abs(), 128).log();
  if (!l) contract_fail("log_abs: logarithm of zero");
  return l->mid_f64();
}

// The fractional part of n/d (d > 0) as a double in [0, 1).
double fraction(BigInt n, const BigInt& d) {
  // Whole turns are removed in integers, before rounding, so a large n costs no digits of the
  // fraction: 7/4 becomes 3/4, then 0.75.
  n.reduce_mod(d);
  return coefficient_f64(BigRat(n, d));
}

}  // namespace

// The last vertex wraps to the first. A two-point polygon therefore gives its segment in both
// directions, and a single point gives one edge with zero direction, which forms no cell because
// its cross product with any edge is 0.
std::vector<HullEdge> hull_edges(const std::vector<LatticePoint>& polygon) {
  std::vector<HullEdge> edges;
  const size_t m = polygon.size();
  for (size_t i = 0; i < m; ++i) {
    const LatticePoint& a = polygon[i];
    const LatticePoint& b = polygon[(i + 1) % m];
    edges.push_back(HullEdge{a, b, minus(b, a)});
  }
  return edges;
}

double gbpoly_coefficient_f64(const GbPoly& p, const LatticePoint& point) {
  const std::vector<uint32_t> e = exponents_of(point);
  const BigRat* c = p.coefficient_of(ExponentView(e.data(), e.size()));
  return c != nullptr ? coefficient_f64(*c) : 1.0;
}

// Picks λ orthogonal to no edge of either polygon. A zero dot product would make r or s zero in
// polyhedral_cells, and the strict sign test there could not place that pair of edges.
PolyhedralLifting polyhedral_lifting(const std::vector<LatticePoint>& p, const std::vector<LatticePoint>& q) {
  std::vector<LatticePoint> directions;
  for (const std::vector<LatticePoint>* polygon : {&p, &q}) {
    for (const HullEdge& e : hull_edges(*polygon)) {
      if (e.d.x != 0 || e.d.y != 0) directions.push_back(e.d);
    }
  }
  auto fits = [&](const LatticePoint& lambda) {
    return std::none_of(directions.begin(), directions.end(),
                        [&](const LatticePoint& d) { return dot(d, lambda) == 0; });
  };
  // Directions of no small lattice vector first; then (1, k), of which each
  // edge direction rules out at most one.
  static const LatticePoint kCandidates[] = {
      {1000003, 1618033}, {-1618033, 1000003}, {1414213, -1732051}, {-2718281, -3141593}};
  LatticePoint lambda{1, 2};
  bool found = false;
  for (const LatticePoint& c : kCandidates) {
    if (fits(c)) {
      lambda = c;
      found = true;
      break;
    }
  }
  // Ends because there are finitely many edges and each excludes at most one k: direction (-2, 1)
  // excludes only k = 2, since -2 + 2 = 0, and k = 3 passes.
  for (int64_t k = 2; !found; ++k) {
    lambda = LatticePoint{1, k};
    found = fits(lambda);
  }
  // Half the 1-norm of λ keeps the lift on the scale of the heights, which grow with λ too; the
  // first candidate gives 1309018.
  return PolyhedralLifting{lambda, (std::fabs(double(lambda.x)) + std::fabs(double(lambda.y))) / 2};
}

// One twist per term, in term order. A single state runs through both draws of every term, so
// changing the order of the draws changes all later twists for the same seed.
std::vector<std::vector<Complex>> polyhedral_twists(const std::vector<GbPoly>& f, uint64_t seed) {
  std::vector<std::vector<Complex>> twists;
  uint64_t state = seed;
  for (const GbPoly& p : f) {
    std::vector<Complex>& row = twists.emplace_back();
    for (size_t t = 0; t < p.term_count(); ++t) {
      const double angle = next_seeded_unit(state) * 6.283185307179586;
      // The offset of 0.5 keeps the modulus away from zero; binomial_start_points takes its
      // logarithm and divides by the twist.
      const double radius = 0.5 + next_seeded_unit(state);
      row.push_back(Complex{radius * std::cos(angle), radius * std::sin(angle)});
    }
  }
  return twists;
}

// Returns the heights of f1's terms followed by f2's, in support order; the homotopy uses this
// position as its term index. For edge direction (2, 0) from (0, 0) with s = 0.5, the corner (0,
// 1) has cross product 2 and height 1, while both ends of the edge have height 0.
std::vector<double> cell_heights(const GbPoly& f1, const GbPoly& f2, const PolyhedralCell& cell,
                                 const PolyhedralLifting& lifting) {
  // A corner of the polygon lies on the lifted plane, every other support
  // point ε above it; the height over the cell's plane adds s·n1·(a − a1)
  // (r·n2·(b − a2) for F2), n·w = cross(d, w) for the inner normal n of d.
  std::vector<double> heights;
  const GbPoly* polys[2] = {&f1, &f2};
  const HullEdge* edges[2] = {&cell.first, &cell.second};
  const double multipliers[2] = {cell.s, cell.r};
  for (size_t i = 0; i < 2; ++i) {
    const std::vector<LatticePoint> support = support_points(*polys[i]);
    std::vector<LatticePoint> corners = convex_hull_2d(support);
    // Binary search needs this lexicographic order, which the walk around the hull does not give.
    // Only the corners are sorted; the support must keep its term order.
    std::sort(corners.begin(), corners.end(), point_less);
    for (const LatticePoint& a : support) {
      const bool corner = std::binary_search(corners.begin(), corners.end(), a, point_less);
      const Wide height = cross(edges[i]->d, minus(a, edges[i]->a));
      heights.push_back((corner ? 0.0 : lifting.epsilon) + multipliers[i] * static_cast<double>(height));
    }
  }
  return heights;
}

// Fills lifting as well as returning the cells: λ and ε are needed by the loop, and the unit can
// be set only once all cells are known.
std::vector<PolyhedralCell> polyhedral_cells(const GbPoly& f1, const GbPoly& f2,
                                             const std::vector<std::vector<Complex>>& twists,
                                             PolyhedralLifting& lifting) {
  const std::vector<LatticePoint> s1 = support_points(f1), s2 = support_points(f2);
  const std::vector<LatticePoint> p = convex_hull_2d(s1), q = convex_hull_2d(s2);
  lifting = polyhedral_lifting(p, q);
  const LatticePoint& lambda = lifting.lambda;
  auto twist_at = [&](size_t i, const std::vector<LatticePoint>& support, const LatticePoint& point) {
    // A point's position in the support doubles as its term's index in the twist row. A point that
    // is not found gives an index past the end, which at() rejects.
    const size_t k = static_cast<size_t>(std::find(support.begin(), support.end(), point) - support.begin());
    return twists.at(i).at(k);
  };
  std::vector<PolyhedralCell> cells;
  for (const HullEdge& e1 : hull_edges(p)) {
    for (const HullEdge& e2 : hull_edges(q)) {
      const Wide det = cross(e1.d, e2.d);
      // Parallel edges, and the zero edge of a one-point polygon, meet in no single point.
      if (det == 0) continue;
      // λ = r·n2 − s·n1 with n = (−d.y, d.x), the inner normal of a
      // counter-clockwise edge: r = −(d1·λ)/det, s = −(d2·λ)/det.
      const Wide r_num = -dot(e1.d, lambda), s_num = -dot(e2.d, lambda);
      // Keeps the pair only when r and s are both positive, decided on exact integers before any
      // rounding. For two unit squares and λ = (1000003, 1618033), edges (-1, 0) and (0, -1) give
      // det = 1, r = 1000003 and s = 1618033 and are kept; (1, 0) and (0, 1) give r = -1000003 and
      // are dropped.
      if (sign(r_num) != sign(det) || sign(s_num) != sign(det)) continue;
      PolyhedralCell cell;
      cell.start_system = {binomial(f1, e1), binomial(f2, e2)};
      cell.first = e1;
      cell.second = e2;
      cell.r = static_cast<double>(r_num) / static_cast<double>(det);
      cell.s = static_cast<double>(s_num) / static_cast<double>(det);
      // The order is a then b for the first edge, then for the second; binomial_start_points reads
      // them as entries 2i and 2i + 1.
      cell.end_twists[0] = twist_at(0, s1, e1.a);
      cell.end_twists[1] = twist_at(0, s1, e1.b);
      cell.end_twists[2] = twist_at(1, s2, e2.a);
      cell.end_twists[3] = twist_at(1, s2, e2.b);
      cells.push_back(std::move(cell));
    }
  }
  // The unit of t: the largest least positive height over the cells.
  double unit = 0.0;
  for (const PolyhedralCell& cell : cells) unit = std::max(unit, least_positive(cell_heights(f1, f2, cell, lifting)));
  // One unit serves all cells, so t means the same on each. The fallback to 1 covers no cells or
  // no positive height and avoids a later division by zero.
  lifting.unit = unit > 0 ? unit : 1.0;
  return cells;
}

// Finds all solutions with nonzero coordinates in polar form: moduli from a real linear system in
// logarithms, arguments from the same matrix plus a discrete part that tells the |det| roots
// apart. A zero determinant returns no points.
std::vector<ComplexPoint> binomial_start_points(const PolyhedralCell& cell) {
  // x^(a_i − b_i) = r_i, r_i = −(c_b·ζ_b)/(c_a·ζ_a).
  const LatticePoint w1 = minus(cell.first.a, cell.first.b), w2 = minus(cell.second.a, cell.second.b);
  const Wide det = cross(w1, w2);
  if (det == 0) return {};
  double log_modulus[2], turn[2];
  int negative[2];
  for (int i = 0; i < 2; ++i) {
    const HullEdge& e = i == 0 ? cell.first : cell.second;
    const GbPoly& g = cell.start_system[i];
    const BigRat ratio = -(exact_coefficient(g, e.b) / exact_coefficient(g, e.a));
    const Complex za = cell.end_twists[2 * i], zb = cell.end_twists[2 * i + 1];
    // The sign of the rational ratio is a half turn, carried as an integer into the exact part
    // below, while the twists' angles stay in floating point.
    negative[i] = ratio.sign() < 0 ? 1 : 0;
    log_modulus[i] = log_abs(ratio) + std::log(modulus(zb)) - std::log(modulus(za));
    turn[i] = (std::atan2(zb.im, zb.re) - std::atan2(za.im, za.re)) / 6.283185307179586;
  }
  // log|x| = A⁻¹·log|r| and arg x/2π = A⁻¹·(b/2 + turn + k), b_i = 1 for a
  // negative ratio, k integer. The continuous parts by A⁻¹ directly:
  const double u = double(w1.x), v = double(w1.y), p = double(w2.x), q = double(w2.y), d = double(det);
  // Inverts the matrix with rows (u, v) and (p, q) by its adjugate. For x^2 and y^3, d = 6 and the
  // first result is 3·z0/6 = z0/2, the logarithm of a square root.
  auto inverse = [&](const double z[2]) { return std::pair{(q * z[0] - v * z[1]) / d, (u * z[1] - p * z[0]) / d}; };
  const auto [log_x, log_y] = inverse(log_modulus);
  const auto [turn_x, turn_y] = inverse(turn);
  const double rho[2] = {std::exp(log_x), std::exp(log_y)};
  const double shift[2] = {turn_x, turn_y};
  // The discrete part exactly: with U·A·V = diag(s1, s2), A⁻¹(b/2 + k) =
  // V·w, w_j = ((U·b)_j + 2 m_j)/(2 s_j) for m_j in [0, s_j): the s1·s2 =
  // |det| solutions, each once.
  const IntegerSmithRows smith = smith_form_integer({{BigInt(w1.x), BigInt(w1.y)}, {BigInt(w2.x), BigInt(w2.y)}});
  const BigInt& s1 = smith.d[0][0];
  const BigInt& s2 = smith.d[1][1];
  if (!s1.fits_u64() || !s2.fits_u64()) contract_fail("binomial_start_points: invariant factor past 64 bits");
  BigInt ub[2];
  for (int j = 0; j < 2; ++j) {
    ub[j] = smith.u[j][0] * BigInt(int64_t{negative[0]}) + smith.u[j][1] * BigInt(int64_t{negative[1]});
  }
  // A common denominator keeps both coordinates' angles exact. For x^2 = -1, y = 1 with U and V
  // both the swap, s1 = 1, s2 = 2 and U·b = (0, 1): the denominator is 4, wb is 1 then 3, and x
  // sits at 1/4 and 3/4 of a turn, which is ±i.
  const BigInt denominator = BigInt(int64_t{2}) * s1 * s2;
  const uint64_t n1 = s1.to_u64(), n2 = s2.to_u64();
  std::vector<ComplexPoint> points;
  // |det| comes from the caller's exponents: a count no list can hold is a
  // memory failure, not a broken length.
  if (static_cast<unsigned __int128>(n1) * n2 > points.max_size()) throw std::bad_alloc();
  points.reserve(static_cast<size_t>(n1 * n2));
  for (uint64_t m1 = 0; m1 < n1; ++m1) {
    const BigInt wa = (ub[0] + BigInt(static_cast<int64_t>(2 * m1))) * s2;  // 2·s1·s2·w_1
    for (uint64_t m2 = 0; m2 < n2; ++m2) {
      const BigInt wb = (ub[1] + BigInt(static_cast<int64_t>(2 * m2))) * s1;
      ComplexPoint point(2);
      for (int k = 0; k < 2; ++k) {
        const double turns = fraction(smith.v[k][0] * wa + smith.v[k][1] * wb, denominator) + shift[k];
        const double angle = 6.283185307179586 * turns;
        point[k] = Complex{rho[k] * std::cos(angle), rho[k] * std::sin(angle)};
      }
      points.push_back(point);
    }
  }
  return points;
}

// The seed fixes the twists and so the start points. The lifting and the full twist rows are
// dropped on return; a cell keeps only the twists at its edge ends.
std::vector<PolyhedralCell> polyhedral_start_system(const GbPoly& f1, const GbPoly& f2, uint64_t seed) {
  PolyhedralLifting lifting;
  std::vector<PolyhedralCell> cells = polyhedral_cells(f1, f2, polyhedral_twists({f1, f2}, seed), lifting);
  for (PolyhedralCell& cell : cells) cell.start_points = binomial_start_points(cell);
  return cells;
}

// --- the polyhedral homotopy ----------------------------------------------------------

PolyhedralHomotopy::PolyhedralHomotopy(const std::vector<GbPoly>& f, const PolyhedralCell& cell,
                                       const PolyhedralLifting& lifting,
                                       const std::vector<std::vector<Complex>>& twists) {
  // The two-entry exponent vectors and the fixed loops over 2 and 4 below rely on this shape.
  if (f.size() != 2 || f[0].n_vars() != 2 || f[1].n_vars() != 2) contract_fail("PolyhedralHomotopy: two by two");
  terms_ = PolyBatch({&f[0], &f[1]});
  std::vector<GbPoly> partials;
  for (size_t i = 0; i < 2; ++i) {
    for (size_t k = 0; k < 2; ++k) {
      partials.push_back(gbpoly_partial(f[i], k));
      // A partial's terms come, in order, from the terms with a positive
      // exponent of variable k (lowering it keeps Lex order).
      for (size_t t = 0; t < f[i].term_count(); ++t) {
        // Records which original term a partial's term came from, so it can borrow that term's
        // weight. With x·y and y at positions 0 and 1, the partial in x has source 0 and the
        // partial in y has sources 0 and 1.
        if (f[i].exponents(t)[k] != 0) partial_source_.push_back(static_cast<uint32_t>(terms_.poly_begin(i) + t));
      }
    }
    twist_.insert(twist_.end(), twists.at(i).begin(), twists.at(i).end());
  }
  // Entry 2i + k is the partial of polynomial i in variable k, the layout jacobian unpacks.
  partials_ = PolyBatch({&partials[0], &partials[1], &partials[2], &partials[3]});
  // In τ = t^(1/μ) the least positive power is 2; t's unit makes μ ≥ 2.
  // The heights' ratios are not integers: with a least power of 1 a power
  // such as τ^1.06 would give the path a slope that vanishes at τ = 0 and a
  // curvature without bound there, which no Euler step from τ = 0 follows.
  // With every positive power at least 2 the path's second derivative is
  // bounded and its slope at τ = 0 is 0.
  exponent_of_term_ = cell_heights(f[0], f[1], cell, lifting);
  const double least = least_positive(exponent_of_term_);
  if (least > 0) {
    // With this scaling τ^e equals t^(height/unit) whenever unit ≥ least. Heights 0, 3 and 4.5
    // become 0, 2 and 3; with unit 6, μ is 4, and τ^3 = t^(3/4) = t^(4.5/6).
    for (double& e : exponent_of_term_) e = 2 * (e / least);
    mu_ = 2 * std::max(1.0, lifting.unit / least);
  }
  exponents_ = exponent_of_term_;
  // Equal exponents are merged so that weights calls pow once per distinct value. The lower_bound
  // below finds an exact match, because the list is a copy of the same doubles.
  std::sort(exponents_.begin(), exponents_.end());
  exponents_.erase(std::unique(exponents_.begin(), exponents_.end()), exponents_.end());
  for (double e : exponent_of_term_) {
    exponent_index_.push_back(
        static_cast<uint32_t>(std::lower_bound(exponents_.begin(), exponents_.end(), e) - exponents_.begin()));
  }
  weight_.resize(exponent_of_term_.size());
  power_.resize(exponents_.size());
  d_power_.resize(exponents_.size());
}

// Fills weight_ with w = τ^e·((1 - T)·ζ + T), T = τ^μ, or with dw/dτ when derivative is set.
// Although const, it writes buffers shared by the evaluators, so one object must not be evaluated
// from two threads at once.
void PolyhedralHomotopy::weights(double tau, bool derivative) const {
  // Both kinds of weight share one buffer, so the flag belongs to the cache key. A value and a
  // Jacobian at the same τ reuse the weights.
  if (tau == weight_tau_ && derivative == weight_derivative_) return;
  weight_tau_ = tau;
  weight_derivative_ = derivative;
  const double big_t = mu_ == 1.0 ? tau : std::pow(tau, mu_);
  const double d_big_t = mu_ == 1.0 ? 1.0 : mu_ * std::pow(tau, mu_ - 1);
  for (size_t j = 0; j < exponents_.size(); ++j) {
    const double e = exponents_[j];
    power_[j] = e == 0 ? 1.0 : std::pow(tau, e);
    // The zero case is split off because at τ = 0 the general formula would be 0 times infinity,
    // which is NaN.
    d_power_[j] = e == 0 ? 0.0 : e * std::pow(tau, e - 1);
  }
  const Complex one{1.0, 0.0};
  for (size_t t = 0; t < exponent_of_term_.size(); ++t) {
    const double power = power_[exponent_index_[t]];
    const Complex blend = scale(1 - big_t, twist_[t]) + Complex{big_t, 0.0};
    if (!derivative) {
      weight_[t] = scale(power, blend);
      continue;
    }
    const Complex d_blend = scale(d_big_t, one - twist_[t]);
    // Product rule: the power times the blend's slope, plus the power's slope times the blend.
    weight_[t] = scale(power, d_blend) + scale(d_power_[exponent_index_[t]], blend);
  }
}

// When requested, magnitude sums |re| + |im| of the terms before cancellation, a scale against
// which a small residual can be judged.
void PolyhedralHomotopy::value(const ComplexPoint& y, double tau, std::vector<Complex>& out,
                               std::vector<double>* magnitude) const {
  weights(tau, false);
  terms_.monomials(y, monomial_);
  out.assign(2, Complex{});
  if (magnitude != nullptr) magnitude->assign(2, 0.0);
  for (size_t i = 0; i < 2; ++i) {
    for (size_t t = terms_.poly_begin(i); t < terms_.poly_begin(i + 1); ++t) {
      const Complex term = scale(terms_.coefficient(t), weight_[t] * monomial_[t]);
      out[i] = out[i] + term;
      if (magnitude != nullptr) (*magnitude)[i] += std::fabs(term.re) + std::fabs(term.im);
    }
  }
}

// Differentiates in y only. The weights do not depend on y, so a partial's term keeps the weight
// of the term it came from.
void PolyhedralHomotopy::jacobian(const ComplexPoint& y, double tau, ComplexMatrix& out) const {
  weights(tau, false);
  partials_.monomials(y, monomial_);
  out.assign(2, std::vector<Complex>(2));
  for (size_t entry = 0; entry < 4; ++entry) {
    Complex sum{};
    for (size_t t = partials_.poly_begin(entry); t < partials_.poly_begin(entry + 1); ++t) {
      sum = sum + scale(partials_.coefficient(t), weight_[partial_source_[t]] * monomial_[t]);
    }
    out[entry / 2][entry % 2] = sum;
  }
}

// The derivative is in τ, the path parameter used here, not in t = τ^μ. Only the weights depend on
// τ, so the monomials are the same as in value.
void PolyhedralHomotopy::t_derivative(const ComplexPoint& y, double tau, std::vector<Complex>& out) const {
  weights(tau, true);
  terms_.monomials(y, monomial_);
  out.assign(2, Complex{});
  for (size_t i = 0; i < 2; ++i) {
    for (size_t t = terms_.poly_begin(i); t < terms_.poly_begin(i + 1); ++t) {
      out[i] = out[i] + scale(terms_.coefficient(t), weight_[t] * monomial_[t]);
    }
  }
}

}  // namespace quorvane
