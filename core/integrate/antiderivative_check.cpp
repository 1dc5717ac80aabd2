#include "core/integrate/antiderivative_check.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/diff/diff.hpp"
#include "core/errors/area_error.hpp"
#include "core/integrate/algebraic/bottom_up.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric/polynomial_roots.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/exact_value.hpp"
#include "core/numeric_eval/value_walk.hpp"
#include "core/roots/real_roots.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// The one double evaluation with the checks' rules: x is the point, every
// other symbol and every Float is absent, every call takes its row's point
// kernel (a root call without a row the one its reading gives), a relation
// compares its operands' values at the point.
class SamplingRules {
 public:
  static constexpr bool kFloatValues = false;

  SamplingRules(const ExprPool& pool, ExprId x, double v) : pool_(pool), x_(x), v_(v) {}

  const ExprNode& node(ExprId id) const { return pool_.node(id); }
  PointKernel kernel(ExprId id, size_t n_args) const {
    const FunctionHead head = pool_.function_head(id);
    if (head == FunctionHead::Other) return radical_call_kernel(pool_, id);
    return point_kernel(head, n_args);
  }
  std::optional<double> symbol_value(ExprId id) const {
    return id == x_ ? std::optional<double>(v_) : std::nullopt;
  }
  uint8_t decided_relation(ExprId, PredicateKind, std::span<const ExprId>) const { return kTruthUndecided; }

 private:
  const ExprPool& pool_;
  ExprId x_;
  double v_;
};

// The scale gaps are held to: the largest |f| of the samples that set it.
double scale_of(const std::vector<SampleGap>& samples) {
  double scale = 0.0;
  for (const SampleGap& s : samples) {
    if (s.in_scale) scale = std::max(scale, s.size);
  }
  return scale;
}

// A point where F′ has no value stands for its two neighbours this far out
// (relative to 1 + |a|): F′ singular where f is not (a removable 0/0, a
// line factor of a log argument through the point).
constexpr double kSingularStep = 1e-5;

// The continuity test's half-width around a pole of an arctangent's
// argument, relative to 1 + |c|, and its quadrature.
constexpr double kJumpHalfWidth = 1e-4;
constexpr double kJumpTolerance = 1e-6;
constexpr double kRoundingOfF = 1e-12;
// f is bounded at c when its values this close to c stay within this many
// times its largest value at the quadrature's nodes.
constexpr double kNearPole = 1e-9;
constexpr double kBoundedGrowth = 10.0;
constexpr double kGaussNodes[] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                  -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                  0.7966664774136267,  0.9602898564975363};
constexpr double kGaussWeights[] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                    0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                    0.2223810344533745, 0.1012285362903763};

constexpr double kInteriorFractions[] = {0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98};
constexpr double kOuterOffsets[] = {0.05, 0.3, 1.0, 2.5, 6.0, 10.0, 20.0, 50.0, 120.0, 400.0};
// Around re ± b·i, in units of b.
constexpr double kPairOffsets[] = {-3.0, -1.5, -1.0, -0.6, -0.3, 0.0, 0.3, 0.6, 1.0, 1.5, 3.0};

// The fallback grid, compared only while too few points were: its step
// shares no abscissa above (nor a pole at a simple rational).
constexpr double kGridStep = 0.2113;
constexpr double kGridReach = 60.0;

// One point of the check: its tolerance (a share of the scale, in doubles,
// or of its own |f| alone) and the value the radicand must pass there to be
// compared.
struct CheckPoint {
  double at;
  double tolerance;
  double radicand_floor;
  bool own_size = false;
  bool sets_scale = true;
  // The size the method gives f there (0: its |f|).
  double size = 0.0;
};

// The most a sample's gap may be: its share of the scale (or of its own
// size, where that is larger), or of its own size alone.
double allowed_gap(const SampleGap& s, double scale) {
  return s.tol * (s.own_size ? s.size : std::max(scale, s.size));
}

// The check's points: its own abscissae and those spread over the
// radicand's real intervals, then the fallback grid; and the radicand as a
// polynomial in doubles (empty when it reads as none), by which the check
// tells where doubles lose its digits.
struct CheckPoints {
  std::vector<CheckPoint> points;
  std::vector<CheckPoint> fallback;
  std::vector<double> radicand;
  // The precisions at which doubles' verdicts are taken again in balls.
  std::vector<uint32_t> rejudge;
};

CheckPoints check_points(const ExprPool& pool, ExprId x, const AntiderivativeCheck& how, Budget* budget) {
  CheckPoints out;
  std::vector<CheckPoint> own;
  for (double a : kCheckAbscissae) own.push_back({a, how.tolerance, how.radicand_floor});
  if (how.radicand) {
    std::optional<QPoly> p;
    try {
      p = expr_to_qpoly(pool, *how.radicand, x, budget);
    } catch (const LimitExceeded&) {
      if (exhausted(budget)) throw;
    }
    if (p && !qpoly_is_zero(*p)) {
      for (const BigRat& c : qpoly_trim(*p)) out.radicand.push_back(c.to_double());
      for (double a : spread_abscissae(out.radicand)) out.points.push_back({a, how.spread_tolerance, 0.0});
    }
  }
  // A scaled abscissa beyond every point above is held to its own |f|
  // there; one among them is held as they are (to the scale, or to its own
  // |f| where that is larger) but sets no scale: f may be 10^10 times its
  // size elsewhere at a pole the method's points missed. Both keep the
  // radicand's floor, as the own abscissae do (a crossing of P's terms
  // close to 0 sits beside a root of P there).
  double reach = 0.0;
  for (const CheckPoint& p : out.points) reach = std::max(reach, std::fabs(p.at));
  for (double a : how.scaled_abscissae) {
    out.points.push_back({a, how.spread_tolerance, how.radicand_floor, std::fabs(a) > reach, false});
  }
  // Held to the size the method gives, which does not cancel as f may:
  // close to 0 or beside a root of the radicand f may be 10^-20 of its size
  // elsewhere, and a gap within the scale there is no agreement.
  for (const auto& [a, size] : how.sized_abscissae) {
    if (size > 0.0 && std::isfinite(size)) out.points.push_back({a, how.spread_tolerance, 0.0, true, false, size});
  }
  // A comparison in balls proves or refutes at each point, and the spread
  // already puts several on every interval where the radicand is positive:
  // there the own abscissae are a fallback, as the grid is.
  if (how.ball_precisions.empty() || out.points.empty()) {
    out.points.insert(out.points.begin(), own.begin(), own.end());
  } else {
    out.fallback = std::move(own);
  }
  for (double a = kGridStep; a <= kGridReach; a += kGridStep) {
    out.fallback.push_back({a, how.tolerance, how.radicand_floor});
    out.fallback.push_back({-a, how.tolerance, how.radicand_floor});
  }
  return out;
}

// Doubles keep too few of the radicand's digits where its value is this
// small a share of its terms' sizes: beside a double root, or a near-double
// one they cannot tell from one ((3x − 3)² + 10^-14 expanded, whose constant
// term rounds to 9). There the radicand, f and F′ are judged in balls.
constexpr double kRadicandCancellation = 1e-6;

bool radicand_cancels_at(const std::vector<double>& p, double a) {
  if (p.empty()) return false;
  double terms = 0.0;
  for (size_t i = p.size(); i-- > 0;) terms = terms * std::fabs(a) + std::fabs(p[i]);
  return !(std::fabs(horner_f64(p, a)) > kRadicandCancellation * terms);
}

// Precisions at which a point is judged in balls where doubles cannot judge
// it: the radicand cancels there, F′ has no double value though f has one,
// or the gap in doubles exceeds its share. Doubles cancel where balls at
// enough bits do not: the answer (−1 + √P)/x at x = 1e−17 (a midpoint
// between ±1/√2 in doubles) has √P = 1 exactly and its derivative's 0/x²
// there is no value near −1, and x + sqrt(x² − 10^-12), whose powers the
// Euler substitution writes, is 0 in doubles at x = −120.
constexpr uint32_t kRejudgePrecisions[] = {128, 512, 2048};

// Past them, one rung fitted to the exact numbers of f and F: an answer may
// cancel about as many bits between its parts as its numbers hold
// (x + sqrt(x^2 + 10^-330) at x < 0 is 10^-330/(2·|x|), 1097 bits below
// its terms), and a point passes only within 2^(−prec/2) of the scale, so
// numbers of b bits ask for 2·b and a margin (kRejudgeMargin).

// The share of the scale a gap in balls may take: 2^(−prec/2), held at
// 2^−1024 past 2048 bits, where the share would underflow a double (2^−1225
// is 0) and no gap, however small, could pass.
double ball_share(uint32_t prec) { return std::ldexp(1.0, -std::min(int(prec) / 2, 1024)); }

std::vector<uint32_t> rejudge_precisions(const ExprPool& pool, ExprId F, ExprId f) {
  std::vector<uint32_t> out(std::begin(kRejudgePrecisions), std::end(kRejudgePrecisions));
  const size_t bits = std::max(largest_number_bits(pool, F), largest_number_bits(pool, f));
  const size_t wanted = std::min<size_t>(2 * bits + kRejudgeMargin, kMaxRejudgePrecision);
  if (wanted > out.back()) out.push_back(uint32_t(wanted));
  return out;
}

// What one point tells of F′ against f: compared (a gap within the sample,
// judged against the scale once every point is in), passed over (f has no
// value there, or the radicand is within its floor), F′ without a value
// where f has one, f without an enclosure in balls though it may have a
// value (a call without a ball, a radicand too close to zero for the
// precision), or a proven disagreement.
enum class AgreementAtPoint { Compared, PassedOver, DerivativeWithoutValue, IntegrandWithoutEnclosure, Differs };

struct PointJudgement {
  AgreementAtPoint agreement;
  SampleGap sample{0.0, 0.0, 0.0};
};

bool decides(AgreementAtPoint a) {
  return a == AgreementAtPoint::Compared || a == AgreementAtPoint::Differs || a == AgreementAtPoint::PassedOver;
}

// Whether f proves to have no real value at x = a: some part of it,
// outside a Piecewise (whose branches need not apply), is a square root or
// a fractional power of a number below zero, a logarithm of one below
// zero, both in balls, or a negative power or a logarithm of an exact zero
// (the part read as a rational number at the rational a). A call that
// merely has no ball proves nothing.
class NoValueProof {
 public:
  NoValueProof(const ExprPool& pool, ExprId x, double a, const BallEvaluator& balls, Budget* budget)
      : pool_(pool), x_(x), a_(BigRat::from_double(a)), balls_(balls), budget_(budget) {}

  bool of(ExprId f) {
    std::vector<ExprId> stack{f};
    std::unordered_set<ExprId> seen{f};
    while (!stack.empty()) {
      const ExprId id = stack.back();
      stack.pop_back();
      const ExprNode& n = pool_.node(id);
      if (n.kind() == NodeKind::Piecewise) continue;
      if (const auto* p = n.get_if<PowNode>()) {
        const ExprNode& k = pool_.node(p->exponent);
        const bool fractional = k.kind() == NodeKind::Rational;
        const bool negative = (k.kind() == NodeKind::Integer && k.as<IntegerNode>().value.sign() < 0) ||
                              (fractional && k.as<RationalNode>().value.sign() < 0);
        if ((fractional && below_zero(p->base)) || (negative && exactly_zero(p->base))) return true;
      } else if (n.kind() == NodeKind::Func && n.as<FuncNode>().args.size() == 1) {
        const FunctionHead head = pool_.function_head(id);
        const ExprId u = n.as<FuncNode>().args[0];
        if ((head == FunctionHead::Sqrt || head == FunctionHead::Log) && below_zero(u)) return true;
        if (head == FunctionHead::Log && exactly_zero(u)) return true;
      }
      for (ExprId c : children(pool_, id)) {
        if (seen.insert(c).second) stack.push_back(c);
      }
    }
    return false;
  }

 private:
  bool below_zero(ExprId e) {
    const std::optional<ArbBall> b = balls_.eval(e, pool_, budget_);
    return b && b->hi_f64() < 0.0;
  }
  bool exactly_zero(ExprId e) {
    const std::optional<BigRat> v = exact_rational_value(
        e, pool_, [&](ExprId s) { return s == x_ ? std::optional<BigRat>(a_) : std::nullopt; }, budget_);
    return v && v->sign() == 0;
  }

  const ExprPool& pool_;
  ExprId x_;
  BigRat a_;
  const BallEvaluator& balls_;
  Budget* budget_;
};

// F′ against f point by point, in doubles (with balls where doubles cannot
// judge) or in balls at one precision. A point is passed over only where f
// has no value: doubles give it none (a pole, outside its real domain), or
// balls prove it has none where doubles cancel; a radicand within the floor
// a method asks is the one other exception. Where f may have a value that
// balls cannot enclose, doubles judge the point as they would anywhere.
class DerivativeComparison {
 public:
  DerivativeComparison(const ExprPool& pool, ExprId G, ExprId f, ExprId x, const AntiderivativeCheck& how,
                       const CheckPoints& points, std::optional<uint32_t> prec, Budget* budget)
      : pool_(pool), G_(G), f_(f), x_(x), how_(how), points_(points), prec_(prec), budget_(budget) {}

  // Differs at a proven disagreement; DerivativeWithoutValue where F′ has
  // no value at a point nor at its neighbours; IntegrandWithoutEnclosure
  // (in balls alone) where f may have a value balls cannot enclose; else
  // Compared, the samples taken.
  AgreementAtPoint run() {
    for (const CheckPoint& p : points_.points) {
      const AgreementAtPoint v = compare(p);
      if (v != AgreementAtPoint::Compared && v != AgreementAtPoint::PassedOver) return v;
    }
    for (const CheckPoint& p : points_.fallback) {
      if (samples_.size() >= how_.least_points) break;
      const AgreementAtPoint v = compare(p);
      if (v != AgreementAtPoint::Compared && v != AgreementAtPoint::PassedOver) return v;
    }
    return AgreementAtPoint::Compared;
  }
  std::vector<SampleGap>& samples() { return samples_; }
  // Where each sample was taken.
  std::vector<CheckPoint>& sampled_at() { return sampled_at_; }

  // A point at rising precisions in balls: the first that compares,
  // refutes or proves f without a value decides; else the last finding.
  PointJudgement in_rising_balls(double a, const CheckPoint& p, std::span<const uint32_t> precisions) {
    PointJudgement last{AgreementAtPoint::IntegrandWithoutEnclosure};
    for (const uint32_t prec : precisions) {
      last = in_balls(a, p, prec);
      if (decides(last.agreement)) break;
    }
    return last;
  }

 private:
  AgreementAtPoint compare(const CheckPoint& p) {
    const AgreementAtPoint v = at(p.at, p);
    if (v != AgreementAtPoint::DerivativeWithoutValue) return v;
    // F′ singular where f is not (a removable 0/0, a line factor of a log
    // argument through the point): its neighbours stand for it.
    const double h = kSingularStep * (1.0 + std::fabs(p.at));
    for (const double side : {p.at - h, p.at + h}) {
      const AgreementAtPoint n = at(side, p);
      if (n != AgreementAtPoint::Compared) {
        return n == AgreementAtPoint::Differs || n == AgreementAtPoint::IntegrandWithoutEnclosure
                   ? n
                   : AgreementAtPoint::DerivativeWithoutValue;
      }
    }
    return AgreementAtPoint::Compared;
  }

  AgreementAtPoint at(double a, const CheckPoint& p) {
    charge(budget_);
    const PointJudgement j = prec_ ? in_balls(a, p, *prec_) : in_doubles_or_balls(a, p);
    if (j.agreement == AgreementAtPoint::Compared) {
      samples_.push_back(j.sample);
      sampled_at_.push_back(p);
      sampled_at_.back().at = a;
    }
    return j.agreement;
  }

  // Balls first where the radicand cancels in doubles; doubles otherwise,
  // and where balls cannot decide; balls again where F′ has no double value
  // though f has one.
  PointJudgement in_doubles_or_balls(double a, const CheckPoint& p) {
    std::optional<PointJudgement> balls;
    if (radicand_cancels_at(points_.radicand, a)) {
      balls = in_rising_balls(a, p, points_.rejudge);
      if (decides(balls->agreement)) return *balls;
    }
    const PointJudgement j = in_doubles(a, p);
    if (j.agreement != AgreementAtPoint::DerivativeWithoutValue) return j;
    if (!balls) balls = in_rising_balls(a, p, points_.rejudge);
    return decides(balls->agreement) ? *balls : j;
  }

  // The radicand's value in doubles is beyond the floor on either side: a
  // real root of a negative radicand has a value to compare, and a
  // square root of one has none, which f's own value tells.
  bool radicand_beyond_floor_in_doubles(double a, const CheckPoint& p) const {
    if (!how_.radicand) return true;
    const std::optional<double> r = numeric_eval_at(pool_, *how_.radicand, x_, a);
    return r && std::fabs(*r) > p.radicand_floor && !std::isinf(*r);
  }

  PointJudgement in_doubles(double a, const CheckPoint& p) const {
    if (!radicand_beyond_floor_in_doubles(a, p)) return {AgreementAtPoint::PassedOver};
    const std::optional<double> w = numeric_eval_at(pool_, f_, x_, a);
    if (!w || !std::isfinite(*w)) return {AgreementAtPoint::PassedOver};
    const std::optional<double> v = numeric_eval_at(pool_, G_, x_, a);
    if (!v || !std::isfinite(*v)) return {AgreementAtPoint::DerivativeWithoutValue};
    return {AgreementAtPoint::Compared,
            {std::fabs(*v - *w), p.size > 0.0 ? p.size : std::fabs(*w), p.tolerance, p.sets_scale, p.own_size}};
  }

  PointJudgement in_balls(double a, const CheckPoint& p, uint32_t prec) {
    BallEvaluator& balls = evaluator(prec);
    balls.bind(x_, ArbBall::from_f64(a, prec));
    // The radicand's floor in balls where doubles lose its digits.
    if (how_.radicand && radicand_cancels_at(points_.radicand, a)) {
      const std::optional<ArbBall> r = balls.eval(*how_.radicand, pool_, budget_);
      if (r && std::max(-r->lo_f64(), r->hi_f64()) <= p.radicand_floor) return {AgreementAtPoint::PassedOver};
    } else if (!radicand_beyond_floor_in_doubles(a, p)) {
      return {AgreementAtPoint::PassedOver};
    }
    const std::optional<ArbBall> w = balls.eval(f_, pool_, budget_);
    if (!w) {
      return {NoValueProof(pool_, x_, a, balls, budget_).of(f_) ? AgreementAtPoint::PassedOver
                                                                : AgreementAtPoint::IntegrandWithoutEnclosure};
    }
    std::optional<ArbBall> v = balls.eval(G_, pool_, budget_);
    if (!v) return {AgreementAtPoint::DerivativeWithoutValue};
    const ArbBall gap = ArbBall::sub(std::move(*v), w->clone());
    // An enclosure without zero is a proven disagreement, except at a point
    // with its method's size: a fitted answer is right to a share of it,
    // never exactly, and its gap is held to that share below.
    if (!gap.contains_zero() && !(p.size > 0.0)) return {AgreementAtPoint::Differs};
    // A scaled abscissa judged again after doubles keeps its method's share:
    // a fitted answer is right to that, not to the precision's.
    const double tol = p.own_size && (!prec_ || p.size > 0.0) ? p.tolerance : ball_share(prec);
    return {AgreementAtPoint::Compared,
            {std::max(-gap.lo_f64(), gap.hi_f64()), p.size > 0.0 ? p.size : std::fabs(w->mid_f64()), tol,
             p.sets_scale && !radicand_cancels_at(points_.radicand, a), p.own_size}};
  }

  BallEvaluator& evaluator(uint32_t prec) {
    for (auto& [p, e] : balls_) {
      if (p == prec) return e;
    }
    BallEvaluator& e = balls_.emplace_back(prec, BallEvaluator(prec)).second;
    // The proof that f has no value reads the balls of its parts.
    e.keep_results();
    return e;
  }

  const ExprPool& pool_;
  ExprId G_, f_, x_;
  const AntiderivativeCheck& how_;
  const CheckPoints& points_;
  std::optional<uint32_t> prec_;
  Budget* budget_;
  std::vector<std::pair<uint32_t, BallEvaluator>> balls_;
  std::vector<SampleGap> samples_;
  std::vector<CheckPoint> sampled_at_;
};

// The doubles' verdict, where it failed, taken again point by point in
// balls at rising precision: a gap whose enclosure lacks zero rejects at
// once; a point passes when its bound is within 2^(−prec/2) of the scale at
// some precision, and one that passes at none rejects, as does one whose f
// balls cannot enclose; a point where balls prove f has no value (doubles
// gave it one through a cancelled radicand) is passed over, and where they
// find no F′ its neighbours stand for it.
bool rejudged_in_balls(DerivativeComparison& doubles, const AntiderivativeCheck& how,
                       std::span<const uint32_t> precisions) {
  std::vector<SampleGap>& samples = doubles.samples();
  std::vector<CheckPoint>& where = doubles.sampled_at();
  const double scale = scale_of(samples);
  const auto within = [&](const SampleGap& s) { return std::isfinite(s.gap) && s.gap <= allowed_gap(s, scale); };
  std::vector<SampleGap> kept;
  std::vector<SampleGap> extra;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (within(samples[i])) {
      kept.push_back(samples[i]);
      continue;
    }
    const CheckPoint& p = where[i];
    std::optional<SampleGap> passed;
    AgreementAtPoint last = AgreementAtPoint::IntegrandWithoutEnclosure;
    for (const uint32_t prec : precisions) {
      const PointJudgement j = doubles.in_rising_balls(p.at, p, std::span<const uint32_t>(&prec, 1));
      last = j.agreement;
      if (last == AgreementAtPoint::Differs) return false;
      if (last == AgreementAtPoint::PassedOver) break;
      if (last == AgreementAtPoint::Compared && within(j.sample)) {
        passed = j.sample;
        break;
      }
    }
    if (passed) {
      kept.push_back(*passed);
    } else if (last == AgreementAtPoint::DerivativeWithoutValue) {
      const double h = kSingularStep * (1.0 + std::fabs(p.at));
      for (const double side : {p.at - h, p.at + h}) {
        const PointJudgement n = doubles.in_rising_balls(side, p, precisions);
        if (n.agreement != AgreementAtPoint::Compared || !within(n.sample)) return false;
        extra.push_back(n.sample);
      }
    } else if (last != AgreementAtPoint::PassedOver) {
      return false;
    }
  }
  kept.insert(kept.end(), extra.begin(), extra.end());
  if (kept.size() < how.least_points) return false;
  samples = std::move(kept);
  return gaps_within_scale(samples);
}

// The scale of the compared points when F′ agrees with f there, else
// absent.
std::optional<double> agreeing_scale(ExprPool& pool, ExprId G, ExprId f, ExprId x, const AntiderivativeCheck& how,
                                     const CheckPoints& points, Budget* budget) {
  if (how.ball_precisions.empty()) {
    DerivativeComparison doubles(pool, G, f, x, how, points, std::nullopt, budget);
    if (doubles.run() != AgreementAtPoint::Compared || doubles.samples().size() < how.least_points) {
      return std::nullopt;
    }
    if (!gaps_within_scale(doubles.samples()) && !rejudged_in_balls(doubles, how, points.rejudge)) {
      return std::nullopt;
    }
    return scale_of(doubles.samples());
  }
  for (const uint32_t prec : how.ball_precisions) {
    DerivativeComparison balls(pool, G, f, x, how, points, prec, budget);
    const AgreementAtPoint v = balls.run();
    if (v == AgreementAtPoint::Differs) return std::nullopt;
    // Too wide to tell, or F′ or f without an enclosure: tried again finer.
    if (v == AgreementAtPoint::Compared && balls.samples().size() >= how.least_points &&
        gaps_within_scale(balls.samples())) {
      return scale_of(balls.samples());
    }
  }
  return std::nullopt;
}

// The factors whose zeros are zeros of a product or power: a product's
// factors, a positive integer power's base, in turn.
void zero_factors(const ExprPool& pool, ExprId e, std::vector<ExprId>& out) {
  std::vector<ExprId> stack{e};
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    const ExprNode& n = pool.node(id);
    if (const auto* m = n.get_if<MulNode>()) {
      stack.insert(stack.end(), m->factors.begin(), m->factors.end());
    } else if (const auto* p = n.get_if<PowNode>();
               p != nullptr && pool.kind(p->exponent) == NodeKind::Integer &&
               pool.node(p->exponent).as<IntegerNode>().value.sign() > 0) {
      stack.push_back(p->base);
    } else {
      out.push_back(id);
    }
  }
}

// The real poles of the arguments of F's arctangents: the real zeros of the
// polynomial factors of the bases of their negative powers.
std::vector<double> arctangent_poles(const ExprPool& pool, ExprId F, ExprId x, Budget* budget) {
  std::vector<ExprId> arguments;
  bottom_up<int>(
      F, [&](ExprId id) { return children(pool, id); },
      [&](ExprId id, const std::vector<const int*>&) {
        if (pool.function_head(id) == FunctionHead::Atan && pool.node(id).as<FuncNode>().args.size() == 1) {
          arguments.push_back(pool.node(id).as<FuncNode>().args[0]);
        }
        return 0;
      },
      budget);
  std::vector<ExprId> bases;
  for (ExprId g : arguments) {
    bottom_up<int>(
        g, [&](ExprId id) { return children(pool, id); },
        [&](ExprId id, const std::vector<const int*>&) {
          if (const auto* p = pool.node(id).get_if<PowNode>()) {
            const ExprNode& e = pool.node(p->exponent);
            const bool negative = (e.kind() == NodeKind::Integer && e.as<IntegerNode>().value.sign() < 0) ||
                                  (e.kind() == NodeKind::Rational && e.as<RationalNode>().value.sign() < 0);
            if (negative) zero_factors(pool, p->base, bases);
          }
          return 0;
        },
        budget);
  }
  std::sort(bases.begin(), bases.end());
  bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
  std::vector<double> poles;
  for (ExprId b : bases) {
    std::vector<RootInterval> roots;
    try {
      // A factor that is no polynomial over Q in x (sqrt(P)) is passed over:
      // its zeros are the radicand's, where the integrand's intervals end.
      const std::optional<QPoly> q = expr_to_qpoly(pool, b, x, budget);
      if (!q || qpoly_degree(qpoly_trim(*q)) < 1) continue;
      const std::optional<FlintPoly> z = to_flint_integer_poly(qpoly_trim(*q));
      if (!z) continue;
      roots = isolate_real_roots(*z, budget);
    } catch (const AreaError&) {
      continue;
    } catch (const LimitExceeded&) {
      if (exhausted(budget)) throw;
      continue;
    }
    for (const RootInterval& r : roots) {
      double lo = r.lo.to_double(), hi = r.hi.to_double();
      // Bisection on the factor's double values: the test's window only
      // has to hold the pole.
      std::optional<double> at_lo = numeric_eval_at(pool, b, x, lo);
      for (int k = 0; k < 64 && hi - lo > 1e-13 * (1.0 + std::fabs(lo)) && at_lo; ++k) {
        const double mid = 0.5 * (lo + hi);
        const std::optional<double> v = numeric_eval_at(pool, b, x, mid);
        if (!v) break;
        if ((*v > 0) == (*at_lo > 0)) {
          lo = mid;
          at_lo = v;
        } else {
          hi = mid;
        }
      }
      poles.push_back(0.5 * (lo + hi));
    }
  }
  return poles;
}

// F has no jump at the poles of its arctangents' arguments where f is
// continuous.
bool continuous_where_f_is(ExprPool& pool, ExprId F, ExprId f, ExprId x, double scale, Budget* budget) {
  for (const double c : arctangent_poles(pool, F, x, budget)) {
    charge(budget);
    const double h = kJumpHalfWidth * (1.0 + std::fabs(c));
    double quadrature = 0.0;
    bool continuous = true;
    for (size_t i = 0; i < std::size(kGaussNodes) && continuous; ++i) {
      const std::optional<double> w = numeric_eval_at(pool, f, x, c + h * kGaussNodes[i]);
      continuous = w && std::isfinite(*w);
      if (continuous) quadrature += h * kGaussWeights[i] * *w;
    }
    // f must stay bounded up to c (its expression may have no value at c
    // itself, a removable 0/0): a pole of the integrand at c is no jump of
    // an antiderivative.
    double bound = 0.0;
    for (size_t i = 0; i < std::size(kGaussNodes) && continuous; ++i) {
      bound = std::max(bound, std::fabs(*numeric_eval_at(pool, f, x, c + h * kGaussNodes[i])));
    }
    bound = kBoundedGrowth * bound + scale;
    const double near = kNearPole * (1.0 + std::fabs(c));
    for (const double t : {c - near, c, c + near}) {
      if (!continuous) break;
      const std::optional<double> w = numeric_eval_at(pool, f, x, t);
      if (w && !std::isnan(*w)) continuous = std::fabs(*w) <= bound;
    }
    if (!continuous) continue;
    const std::optional<double> before = numeric_eval_at(pool, F, x, c - h), after = numeric_eval_at(pool, F, x, c + h);
    if (!before || !after || !std::isfinite(*before) || !std::isfinite(*after)) continue;
    const double allowed = kJumpTolerance * scale * h + kRoundingOfF * (std::fabs(*before) + std::fabs(*after));
    if (std::fabs(*after - *before - quadrature) > allowed) return false;
  }
  return true;
}

// The real cube root calls of e, each before the calls whose arguments
// hold it.
std::vector<ExprId> real_cube_roots(const ExprPool& pool, ExprId e, Budget* budget) {
  std::vector<ExprId> out;
  bottom_up<int>(
      e, [&](ExprId id) { return children(pool, id); },
      [&](ExprId id, const std::vector<const int*>&) {
        if (is_real_cube_root_call(pool, id)) out.push_back(id);
        return 0;
      },
      budget);
  return out;
}

// F′ where F holds real cube roots y = cbrt(g), which have no row to
// differentiate by: each y a symbol while F is differentiated, with
// y′ = g′/(3·y²) (from y³ = g, for every real g ≠ 0), inner roots first;
// unsimplified, the roots written back.
ExprId derivative_through_cube_roots(ExprPool& pool, ExprId F, ExprId x, const std::vector<ExprId>& roots,
                                     Budget* budget) {
  SubstitutionMap as_symbol, back;
  std::vector<ExprId> ys, dys;
  for (ExprId r : roots) {
    const ExprId y = pool.fresh_symbol("$cbrt", Domain::Real);
    as_symbol.emplace(r, y);
    back.emplace(y, r);
    ys.push_back(y);
  }
  // The derivative of e, whose roots among the first `known` are symbols.
  const auto total = [&](ExprId e, size_t known) {
    std::vector<ExprId> terms{derive_unsimplified(e, x, pool, budget)};
    for (size_t i = 0; i < known; ++i) {
      if (!free_of(pool, e, ys[i], budget)) {
        terms.push_back(pool.mul({derive_unsimplified(e, ys[i], pool, budget), dys[i]}));
      }
    }
    return terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
  };
  for (size_t i = 0; i < roots.size(); ++i) {
    const ExprId g = substitute(pool, pool.node(roots[i]).as<FuncNode>().args[0], as_symbol, budget);
    const ExprId three_y2 = pool.mul({pool.integer_i64(3), pool.pow(ys[i], pool.integer_i64(2))});
    dys.push_back(pool.mul({total(g, i), pool.pow(three_y2, pool.integer_i64(-1))}));
  }
  return substitute(pool, total(substitute(pool, F, as_symbol, budget), roots.size()), back, budget);
}

}  // namespace

std::optional<double> numeric_eval_at(const ExprPool& pool, ExprId e, ExprId x, double v) {
  (void)pool.node(x);
  std::unordered_map<ExprId, ValueSlot> slots;
  IdMemo<ValueSlot> memo(slots);
  const SamplingRules rules(pool, x, v);
  ValueWalker<SamplingRules> walker(rules);
  return walk(walker, memo, WalkKey{e}).as_value();
}

std::optional<ExprId> simplified_derivative(ExprPool& pool, ExprId F, ExprId x, Budget* budget) {
  try {
    const std::vector<ExprId> roots = real_cube_roots(pool, F, budget);
    if (roots.empty()) return simplify(diff(F, x, pool, budget).value, pool, budget).value;
    return simplify(derivative_through_cube_roots(pool, F, x, roots, budget), pool, budget).value;
  } catch (const AreaError&) {
    return std::nullopt;
  }
}

bool check_antiderivative(ExprPool& pool, ExprId F, ExprId f, ExprId x, const AntiderivativeCheck& how,
                          Budget* budget) {
  const std::optional<ExprId> G = simplified_derivative(pool, F, x, budget);
  if (!G) return false;
  CheckPoints points = check_points(pool, x, how, budget);
  points.rejudge = rejudge_precisions(pool, F, f);
  const std::optional<double> scale = agreeing_scale(pool, *G, f, x, how, points, budget);
  if (!scale) return false;
  return continuous_where_f_is(pool, F, f, x, *scale, budget);
}

bool gaps_within_scale(const std::vector<SampleGap>& samples) {
  for (const SampleGap& s : samples) {
    if (!std::isfinite(s.gap) || !std::isfinite(s.size)) return false;
  }
  const double scale = scale_of(samples);
  return std::all_of(samples.begin(), samples.end(),
                     [&](const SampleGap& s) { return s.gap <= allowed_gap(s, scale); });
}

size_t largest_number_bits(const ExprPool& pool, ExprId e) {
  return bottom_up<size_t>(
      e, [&](ExprId id) { return children(pool, id); },
      [&](ExprId id, const std::vector<const size_t*>& kids) {
        size_t most = 0;
        for (const size_t* k : kids) most = std::max(most, *k);
        const ExprNode& n = pool.node(id);
        if (const auto* i = n.get_if<IntegerNode>()) return std::max(most, i->value.bit_length());
        if (const auto* q = n.get_if<RationalNode>()) {
          return std::max({most, q->value.numerator_bits(), q->value.denominator_bits()});
        }
        return most;
      },
      nullptr);
}

double horner_f64(const std::vector<double>& p, double t) {
  double acc = 0.0;
  for (size_t i = p.size(); i-- > 0;) acc = acc * t + p[i];
  return acc;
}

std::vector<double> spread_abscissae(const std::vector<double>& p) {
  std::vector<double> roots;
  std::vector<std::pair<double, double>> pairs;
  if (const std::optional<std::vector<Complex>> z = durand_kerner_roots(p)) {
    RootSplit split = split_roots(*z);
    roots = std::move(split.reals);
    pairs = std::move(split.pairs);
  }
  roots.erase(std::remove_if(roots.begin(), roots.end(), [](double r) { return !std::isfinite(r); }), roots.end());
  std::sort(roots.begin(), roots.end());
  std::vector<double> out;
  auto keep = [&](double t) {
    if (horner_f64(p, t) > 0.0) out.push_back(t);
  };
  // Beside a pair of roots just off the real line an answer's amplitude
  // can turn complex on a short stretch (7.28 to 7.4 beside 7.446 ± 0.218i)
  // that the points between real roots never reach.
  for (const auto& [re, im] : pairs) {
    if (!std::isfinite(re) || !std::isfinite(im)) continue;
    for (double k : kPairOffsets) {
      // Not on top of a real root (x(x^2 + 1): the pair's real part is the
      // root 0), where an answer has no double value to compare.
      const double a = re + k * im;
      const bool near_root =
          std::any_of(roots.begin(), roots.end(), [&](double r) { return std::fabs(a - r) < 0.01 * im; });
      if (!near_root) keep(a);
    }
  }
  if (roots.empty()) {
    keep(0.0);
    for (double o : kOuterOffsets) {
      keep(o);
      keep(-o);
    }
    return out;
  }
  for (double o : kOuterOffsets) keep(roots.front() - o);
  for (size_t i = 0; i + 1 < roots.size(); ++i) {
    for (double fr : kInteriorFractions) keep(roots[i] + (roots[i + 1] - roots[i]) * fr);
  }
  for (double o : kOuterOffsets) keep(roots.back() + o);
  return out;
}

}  // namespace quorvane
