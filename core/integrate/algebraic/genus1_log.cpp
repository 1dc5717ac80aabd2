#include "core/integrate/algebraic/genus1_log.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/algebra/expr_qpoly.hpp"
#include "core/base/contract.hpp"
#include "core/curves/find_order.hpp"
#include "core/integrate/algebraic/elliptic_sampling.hpp"
#include "core/integrate/algebraic/hermite_curve.hpp"
#include "core/integrate/algebraic/residues.hpp"
#include "core/integrate/risch/sampling.hpp"
#include "core/kernel/queries.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

BigRat q(int64_t v) { return BigRat::from_i64(v); }

// Writes line factors on the model back in x and y: the model's coordinates
// are X = lead·Xc + c2/3 and Y = lead·Yc, with Xc and the term lead·Yc
// expressions in x and y fixed by the model's kind.
struct FactorBuilder {
  ExprPool& pool;
  ExprId xc;      // Xc
  ExprId y_term;  // lead·Yc
  BigRat lead;
  BigRat c2_third;

  ExprId constant(const BigRat& v) const { return rational_to_expr(pool, v); }

  ExprId factor(const LineFactor& f) const {
    if (f.kind == LineFactor::Kind::Vertical) {
      return pool.add({pool.mul({constant(lead), xc}), constant(c2_third - f.x0)});
    }
    return pool.add({y_term, pool.mul({constant(-(f.lambda * lead)), xc}), constant(-(f.lambda * c2_third) - f.nu)});
  }

  // Π factor^exponent; Integer 1 for an empty list.
  ExprId product(const std::vector<FactorPower>& list) const {
    if (list.empty()) return pool.integer_i32(1);
    std::vector<ExprId> out;
    for (const FactorPower& p : list) {
      const ExprId e = factor(p.factor);
      out.push_back(p.exponent == 1 ? e : pool.pow(e, pool.integer(BigInt::from_u64(p.exponent))));
    }
    return pool.mul(std::move(out));
  }
};

FactorBuilder factor_builder(ExprPool& pool, const Genus1Model& model, ExprId x, ExprId y) {
  const auto c = [&](const BigRat& v) { return rational_to_expr(pool, v); };
  const ExprId minus_two = pool.integer_i32(-2);
  if (const auto* m = std::get_if<Genus1Model::Cubic>(&model.map)) {
    return {pool, x, pool.mul({c(m->lead), y}), m->lead, m->c2 / q(3)};
  }
  if (const auto* m = std::get_if<Genus1Model::QuarticRoot>(&model.map)) {
    const ExprId w = pool.add({x, c(-m->root)});
    return {pool, pool.pow(w, pool.integer_i32(-1)), pool.mul({c(m->lead), y, pool.pow(w, minus_two)}), m->lead,
            m->c2 / q(3)};
  }
  const auto& m = std::get<Genus1Model::QuarticPoint>(model.map);
  const QuarticPointModel& qp = m.model;
  const ExprId t = pool.add({x, c(-qp.x0)});
  const ExprId x1 = pool.mul({pool.add({y, c(-qp.y0), pool.mul({c(-qp.slope), t})}), pool.pow(t, minus_two)});
  const ExprId y1 = pool.add({pool.mul({pool.integer_i32(2), pool.add({pool.pow(x1, pool.integer_i32(2)), c(-qp.d4)}), t}),
                              c(-qp.d3), pool.mul({c(q(2) * qp.slope), x1})});
  return {pool, x1, pool.mul({c(m.lead), y1}), m.lead, m.c2 / q(3)};
}

constexpr double kGenus1CheckPoints[] = {0.3, 1.4, 2.7, 3.6, 4.9};
// A gap may be 2^(−prec/2) of the largest |f|: far above the rounding of a
// true answer, far below any term a method could leave out.
constexpr uint32_t kGenus1CheckPrecisions[] = {256, 1024};
constexpr size_t kGenus1LeastPoints = 3;
constexpr double kGenus1SingularStep = 1e-5;

bool exponents_within_cap(const CurveFunction& f) {
  for (const auto* list : {&f.num, &f.den}) {
    for (const FactorPower& p : *list) {
      if (p.exponent > kMaxLogFactorExponent) return false;
    }
  }
  return true;
}

}  // namespace

QPoly algebraic_part_at_infinity(const QPoly& poly, const RatFn& b, Budget* budget) {
  const QPoly p = qpoly_trim(poly);
  const int64_t n = qpoly_degree(p);
  if (b.is_zero() || n < 1) return {};
  // B·y = W/y with W = B·P; (v·y)′ = (2P·v′ + P′·v)/(2y). Only W's
  // polynomial part Q can have poles of order ≥ 2 at infinity that some v
  // takes away: x^k·y contributes (2k + n)·lc(P)·x^(k+n−1) on top, and every
  // degree ≥ n − 1 of 2Q is cleared from the top down.
  QPoly rest = qpoly_trim(qpoly_scale(qpoly_divrem(qpoly_mul(b.numerator(), p), b.denominator()).quotient,
                                      BigRat(BigInt(int64_t(2)))));
  const QPoly dp = qpoly_derivative(p);
  QPoly v;
  while (qpoly_degree(rest) >= n - 1) {
    if (budget != nullptr) budget->charge();
    const int64_t k = qpoly_degree(rest) - (n - 1);
    QPoly term(size_t(k + 1));
    term[size_t(k)] = rest.back() / (BigRat(BigInt(2 * k + n)) * p.back());
    v = qpoly_add(v, term);
    rest = qpoly_trim(qpoly_sub(
        rest, qpoly_add(qpoly_scale(qpoly_mul(p, qpoly_derivative(term)), BigRat(BigInt(int64_t(2)))),
                        qpoly_mul(dp, term))));
  }
  return qpoly_trim(v);
}

ExprId algebraic_part_expr(ExprPool& pool, const std::vector<RatFn>& g, ExprId y, ExprId x) {
  std::vector<ExprId> terms;
  for (size_t j = 0; j < g.size(); ++j) {
    if (g[j].is_zero()) continue;
    ExprId t = qpoly_to_expr(pool, g[j].numerator(), x);
    if (!(g[j].denominator().size() == 1 && g[j].denominator()[0].is_one())) {
      t = pool.mul({t, pool.pow(qpoly_to_expr(pool, g[j].denominator(), x), pool.integer_i32(-1))});
    }
    if (j >= 1) t = pool.mul({t, pool.pow(y, pool.integer_i64(int64_t(j)))});
    terms.push_back(t);
  }
  if (terms.empty()) return pool.integer_i32(0);
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

bool verify_genus1_log(ExprPool& pool, ExprId answer, const std::vector<RatFn>& f, const QPoly& poly, ExprId x,
                       Budget* budget) {
  const QPoly p = qpoly_trim(poly);
  if (p.empty()) return false;
  const std::optional<ExprId> derivative = simplified_derivative(pool, answer, x, budget);
  if (!derivative) return false;
  const ExprId integrand = algebraic_part_expr(pool, f, pool.func("sqrt", {qpoly_to_expr(pool, p, x)}), x);
  std::vector<double> pd;
  for (const BigRat& c : p) pd.push_back(c.to_double());
  // The method leaves out every part of the integral without residues (a
  // polynomial A, the first and second kinds) and counts on this check to
  // see them: F′ − f must vanish, in enclosures far tighter than any term a
  // method could miss, at points on every interval where f is real.
  std::vector<double> abscissae(std::begin(kGenus1CheckPoints), std::end(kGenus1CheckPoints));
  for (double t : spread_abscissae(pd)) abscissae.push_back(t);
  for (const uint32_t prec : kGenus1CheckPrecisions) {
    BallEvaluator balls(prec);
    std::vector<SampleGap> samples;
    enum class Verdict { Compared, Skipped, NoValue, Differs };
    auto at = [&](double t) {
      if (budget != nullptr) budget->charge();
      if (!(horner_f64(pd, t) > 0.0)) return Verdict::Skipped;
      balls.bind(x, ArbBall::from_f64(t, prec));
      // No enclosure of f: a pole or a radicand too close to zero.
      const std::optional<ArbBall> w = balls.eval(integrand, pool);
      if (!w) return Verdict::Skipped;
      std::optional<ArbBall> v = balls.eval(*derivative, pool);
      if (!v) return Verdict::NoValue;
      const ArbBall gap = ArbBall::sub(std::move(*v), w->clone());
      // An enclosure without zero is a proven disagreement.
      if (!gap.contains_zero()) return Verdict::Differs;
      samples.push_back({std::max(-gap.lo_f64(), gap.hi_f64()), std::fabs(w->mid_f64()), std::ldexp(1.0, -int(prec) / 2)});
      return Verdict::Compared;
    };
    for (double t : abscissae) {
      const Verdict r = at(t);
      if (r == Verdict::Differs) return false;
      if (r != Verdict::NoValue) continue;
      // F′ singular where f is not (a line factor of log F through t, 0/0
      // in F′): its two close neighbours stand for it.
      const double h = kGenus1SingularStep * (1.0 + std::fabs(t));
      if (at(t - h) != Verdict::Compared || at(t + h) != Verdict::Compared) return false;
    }
    if (samples.size() < kGenus1LeastPoints) return false;
    // Every enclosure holds zero: too wide to tell is tried again finer.
    if (gaps_within_scale(samples)) return true;
  }
  return false;
}

namespace {

std::optional<ExprId> elliptic_log_answer(ExprPool& pool, const QPoly& poly, const std::vector<RatFn>& f, ExprId x,
                                          Budget* budget) {
  const QPoly p = qpoly_trim(poly);
  const std::optional<uint64_t> genus = superelliptic_genus(2, p, budget);
  if (!genus || *genus != 1 || (p.size() != 4 && p.size() != 5)) return std::nullopt;
  std::optional<CurveHermiteReduction> hr = hermite_reduce_on_curve(2, p, f, budget);
  if (!hr) return std::nullopt;
  // The reduction clears the finite poles of order ≥ 2; those above infinity
  // (sqrt(x³ + 1)/x = (2/3)·sqrt(x³ + 1)′ + 1/(x·sqrt(x³ + 1))) leave a
  // polynomial multiple of y in the algebraic part. Its differential has no
  // residue, so the divisor below is the remainder's either way.
  if (hr->remainder.size() >= 2) {
    const QPoly v = algebraic_part_at_infinity(p, hr->remainder[1], budget);
    if (!v.empty()) {
      hr->algebraic_part.resize(std::max<size_t>(hr->algebraic_part.size(), 2));
      hr->algebraic_part[1] = RatFn::add(hr->algebraic_part[1], RatFn::from_poly(v));
    }
  }
  std::vector<PlaceResidue> divisor = residues_at_places(2, p, hr->remainder, budget);
  for (PlaceResidue& e : residues_at_infinity(2, p, hr->remainder, budget)) divisor.push_back(std::move(e));
  if (find_order(p, divisor, budget) != 0) return std::nullopt;
  const std::optional<Genus1Model> model = genus1_model(p, divisor);
  if (!model) return std::nullopt;

  const PrimitiveMultiple m = primitive_multiple(divisor);
  std::optional<MappedDivisor> mapped = map_divisor(*model, divisor, m.multiplicity, budget);
  if (!mapped) return std::nullopt;
  std::vector<std::pair<CurvePoint, int64_t>>& points = mapped->points;
  const CurvePoint& sum = mapped->sum;
  const std::optional<uint32_t> order = torsion_order(model->curve, sum, budget);
  if (!order) return std::nullopt;
  for (auto& entry : points) {
    if (__builtin_mul_overflow(entry.second, int64_t(*order), &entry.second)) return std::nullopt;
  }
  const std::optional<CurveFunction> fn = function_with_divisor(model->curve, points, budget);
  if (!fn || !exponents_within_cap(*fn)) return std::nullopt;

  const ExprId y = pool.func("sqrt", {qpoly_to_expr(pool, p, x)});
  const FactorBuilder builder = factor_builder(pool, *model, x, y);
  ExprId u = builder.product(fn->num);
  if (!fn->den.empty()) u = pool.mul({u, pool.pow(builder.product(fn->den), pool.integer_i32(-1))});
  // div F = (n·L/G)·D, so the log part is G/(n·L)·log F.
  const BigRat c = m.gcd.is_zero() ? q(1) : BigRat(m.gcd, m.lcm * BigInt(int64_t(*order)));
  const ExprId h = algebraic_part_expr(pool, hr->algebraic_part, y, x);
  // An empty divisor leaves F = 1, whose log(1) the simplifier keeps.
  const ExprId sum_expr = divisor.empty() ? h : pool.add({h, pool.mul({rational_to_expr(pool, c), pool.func("log", {u})})});
  const ExprId answer = simplify(sum_expr, pool, budget).value;
  if (!verify_genus1_log(pool, answer, f, p, x, budget)) return std::nullopt;
  return answer;
}

}  // namespace

std::optional<ExprId> genus1_elliptic_log(ExprPool& pool, const QPoly& p, const std::vector<RatFn>& f, ExprId x,
                                          Budget* budget) {
  try {
    return elliptic_log_answer(pool, p, f, x, budget);
  } catch (const LimitExceeded&) {
    // A size cap of a step (a Puiseux expansion, a power) ends this method
    // only; the caller's own budget running out ends the integration.
    if (budget != nullptr && budget->exhausted()) throw;
    return std::nullopt;
  }
}

}  // namespace quorvane
