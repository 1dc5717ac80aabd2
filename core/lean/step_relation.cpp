#include "core/lean/step_relation.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/kernel/queries.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"

namespace quorvane {

namespace {

constexpr uint32_t kPrec = 640;
constexpr int kRandomPoints = 12;
constexpr int kPoints = kRandomPoints + 1;  // the last: symbols at 0 where their domain holds it
constexpr int kNeeded = 4;
// Derivatives are tried in at most this many of a step's symbols (the first
// seen), so a step of many symbols costs a bounded number of evaluations.
constexpr size_t kMaxVariables = 16;
constexpr int kStepExponent = -200;  // the central difference's step 2^-200
// Sides evaluated at 640 bits agree to far better than this when they are
// equal. The central difference's error is about 2^-400 of the third
// derivative, so a derivative agrees to 2^-150 of its size, plus an
// absolute 2^-380 for a derivative that vanishes at the point.
const double kEqualTolerance = std::ldexp(1.0, -200);
const double kDerivativeTolerance = std::ldexp(1.0, -150);
const double kDerivativeFloor = std::ldexp(1.0, -380);

enum class Verdict : uint8_t { Agree, Disagree, Unknown };

double upper_abs(const ArbBall& b) { return std::max(std::fabs(b.lo_f64()), std::fabs(b.hi_f64())); }

// The least |value| in the ball (lo_f64 rounds down, hi_f64 up: both towards
// the inside here).
double lower_abs(const ArbBall& b) {
  if (b.contains_zero()) return 0.0;
  return std::min(std::fabs(b.lo_f64()), std::fabs(b.hi_f64()));
}

// Whether two sides are equal at a point: a difference ball without 0 says
// certainly not, whatever its size (10^-300 is no 0); one holding 0 and
// small next to the values (1 at the least) agrees.
Verdict compare_equal(const ArbBall& got, const ArbBall& want) {
  if (got.has_nan() || want.has_nan()) return Verdict::Unknown;
  const double size = 1.0 + std::max(upper_abs(got), upper_abs(want));
  if (!std::isfinite(size)) return Verdict::Unknown;
  const ArbBall d = ArbBall::sub(got.clone(), want.clone());
  if (!d.contains_zero()) return Verdict::Disagree;
  return upper_abs(d) <= kEqualTolerance * size ? Verdict::Agree : Verdict::Unknown;
}

// Whether a central difference agrees with a derivative's value to its
// error, certainly differs by more, or cannot tell. The bound is relative,
// so a derivative of 10^-100 is not taken for 0.
Verdict compare_derivative(const ArbBall& slope, const ArbBall& want) {
  if (slope.has_nan() || want.has_nan()) return Verdict::Unknown;
  const double size = std::max(upper_abs(slope), upper_abs(want));
  if (!std::isfinite(size)) return Verdict::Unknown;
  const ArbBall d = ArbBall::sub(slope.clone(), want.clone());
  const double bound = kDerivativeTolerance * size + kDerivativeFloor;
  if (upper_abs(d) <= bound) return Verdict::Agree;
  if (lower_abs(d) > bound) return Verdict::Disagree;
  return Verdict::Unknown;
}

bool is_zero_integer(const ExprPool& pool, ExprId id) {
  const auto* n = pool.node(id).get_if<IntegerNode>();
  return n != nullptr && n->value.is_zero();
}

class Reader {
 public:
  Reader(const DerivationStep& step, const ExprPool& pool, Budget* budget)
      : step_(step), pool_(pool), budget_(budget) {
    std::unordered_set<ExprId> seen;
    collect_symbols_in_order(pool, step.before, symbols_, seen);
    collect_symbols_in_order(pool, step.after, symbols_, seen);
    collect_hypotheses();
    sample_points();
    admitted_.resize(kPoints);
    for (int p = 0; p < kPoints; ++p) admitted_[p] = hypotheses_hold_at(p);
  }

  StepReading read() {
    if (step_.before == step_.after || confirmed([&](int p) { return equal_at(p); })) {
      return reading(StepRelation::Equal, {});
    }
    for (size_t i = 0; i < symbols_.size(); ++i) {
      if (!differentiable_in(i)) continue;
      if (confirmed([&](int p) { return derivative_at(step_.before, step_.after, i, p); })) {
        return reading(StepRelation::Derivative, name(symbols_[i]));
      }
    }
    for (size_t i = 0; i < symbols_.size(); ++i) {
      if (!differentiable_in(i)) continue;
      if (confirmed([&](int p) { return derivative_at(step_.after, step_.before, i, p); })) {
        return reading(StepRelation::Antiderivative, name(symbols_[i]));
      }
    }
    // The derivative in a variable neither side has is 0.
    if (is_zero_integer(pool_, step_.after) || confirmed([&](int p) { return zero_at(p); })) {
      return reading(StepRelation::Derivative, unused_name());
    }
    return {};
  }

 private:
  // Every symbol ranges over ℝ, as the statement binds it: the first points
  // near 1, the later ones over wider ranges (so a rewrite true near 0 only,
  // as asin(sin x) = x, is caught). Even points: every symbol positive; odd
  // points: the same magnitudes with signs alternating by symbol and point,
  // so each symbol is negative at some point. Symbols of domain Positive
  // and NonNegative stay positive; an integer symbol takes real values too,
  // since the statement reads it as a real.
  void sample_points() {
    std::mt19937_64 rng(0x5EEDull ^ (uint64_t(step_.before) << 32) ^ step_.after);
    std::uniform_real_distribution<double> near_one(0.3, 1.9), wide(1.9, 12.0), wider(12.0, 60.0);
    points_.assign(kPoints, std::vector<double>(symbols_.size()));
    for (int p = 0; p < kRandomPoints; ++p) {
      for (size_t i = 0; i < symbols_.size(); ++i) {
        const Domain d = domain(i);
        double v = p < kRandomPoints / 3 ? near_one(rng) : (p < 2 * kRandomPoints / 3 ? wide(rng) : wider(rng));
        const bool signed_domain = d != Domain::Positive && d != Domain::NonNegative;
        if (signed_domain && p % 2 == 1 && (size_t(p / 2) + i) % 2 == 0) v = -v;
        points_[p][i] = v;
      }
    }
    // Lean's log 0 = 0 and 0⁻¹ = 0 make a rewrite true off 0 false at 0,
    // which no random point finds.
    for (size_t i = 0; i < symbols_.size(); ++i) {
      const Domain d = domain(i);
      points_[kRandomPoints][i] = d == Domain::Positive || d == Domain::NonZero ? points_[0][i] : 0.0;
    }
  }

  Domain domain(size_t i) const { return pool_.node(symbols_[i]).as<SymbolNode>().domain; }

  // The step's side conditions, then what the symbols' domains say, each once.
  // A condition without symbols (2 ≠ 0) is left out: it narrows no point,
  // so the statement without it is checked as widely.
  void collect_hypotheses() {
    auto add = [&](const SideCondition& c) {
      if (std::find(hypotheses_.begin(), hypotheses_.end(), c) != hypotheses_.end()) return;
      std::set<ExprId> in_condition;
      collect_symbols(pool_, c.expr, in_condition);
      if (!in_condition.empty()) hypotheses_.push_back(c);
    };
    for (const SideCondition& c : step_.side_conditions) add(c);
    for (size_t i = 0; i < symbols_.size(); ++i) {
      switch (domain(i)) {
        case Domain::Positive: add(SideCondition::positive(symbols_[i])); break;
        case Domain::NonNegative: add(SideCondition::in_domain(symbols_[i], Domain::NonNegative)); break;
        case Domain::NonZero: add(SideCondition::nonzero(symbols_[i])); break;
        default: break;
      }
    }
  }

  // Whether every hypothesis certainly holds at point p (a condition the
  // balls cannot decide, such as membership of the integers, does not).
  bool hypotheses_hold_at(int p) {
    for (const SideCondition& c : hypotheses_) {
      if (holds_by_domain(c)) continue;
      const std::optional<ArbBall> v = eval(c.expr, p);
      if (!v || v->has_nan()) return false;
      const SideConditionKind kind = c.kind;
      const Domain d = kind == SideConditionKind::InDomain ? c.domain : Domain::Real;
      const bool positive = kind == SideConditionKind::Positive || d == Domain::Positive;
      const bool nonzero = kind == SideConditionKind::NonZero || d == Domain::NonZero;
      if (positive && !(v->lo_f64() > 0.0)) return false;
      if (nonzero && v->contains_zero()) return false;
      if (d == Domain::NonNegative && !(v->lo_f64() >= 0.0)) return false;
      if (d == Domain::Integer) return false;
    }
    return true;
  }

  // Whether c is what its symbol's domain says, which every point keeps.
  bool holds_by_domain(const SideCondition& c) const {
    const auto* symbol = pool_.node(c.expr).get_if<SymbolNode>();
    if (symbol == nullptr) return false;
    switch (symbol->domain) {
      case Domain::Positive: return c.kind != SideConditionKind::InDomain || c.domain != Domain::Integer;
      case Domain::NonNegative:
        return c.kind == SideConditionKind::InDomain && (c.domain == Domain::NonNegative || c.domain == Domain::Real);
      case Domain::NonZero: return c.kind == SideConditionKind::NonZero;
      default: return false;
    }
  }

  StepReading reading(StepRelation relation, std::string variable) const {
    return {relation, std::move(variable), hypotheses_};
  }

  bool differentiable_in(size_t i) const {
    return i < kMaxVariables && pool_.node(symbols_[i]).as<SymbolNode>().domain != Domain::Integer;
  }

  std::string name(ExprId symbol) const { return pool_.node(symbol).as<SymbolNode>().name; }

  std::string unused_name() const {
    std::unordered_set<std::string> used;
    for (ExprId s : symbols_) used.insert(name(s));
    for (const char* candidate : {"x", "t", "u", "s"}) {
      if (used.count(candidate) == 0) return candidate;
    }
    for (size_t k = 0;; ++k) {
      std::string candidate = "x" + std::to_string(k);
      if (used.count(candidate) == 0) return candidate;
    }
  }

  // Every point is asked: agreement at the first few says nothing of the
  // rest.
  template <class Check>
  bool confirmed(Check&& check) {
    int agree = 0;
    for (int p = 0; p < kPoints; ++p) {
      if (!admitted_[p]) continue;
      const Verdict v = check(p);
      if (v == Verdict::Disagree) return false;
      if (v == Verdict::Agree) ++agree;
    }
    return agree >= kNeeded;
  }

  // The value of `e` at point p, the symbol `shifted` (an index, or none)
  // moved by `direction` steps of the central difference.
  std::optional<ArbBall> eval(ExprId e, int p, std::optional<size_t> shifted = std::nullopt, int direction = 0) {
    charge(budget_);
    if (!shifted) {
      // One evaluator per point, its symbols bound once: a step of many
      // symbols and hypotheses is evaluated many times at each point.
      if (at_point_.empty()) at_point_.resize(kPoints);
      if (!at_point_[p]) {
        at_point_[p] = std::make_unique<BallEvaluator>(kPrec);
        for (size_t i = 0; i < symbols_.size(); ++i) at_point_[p]->bind(symbols_[i], ArbBall::from_f64(points_[p][i], kPrec));
      }
      return at_point_[p]->eval(e, pool_);
    }
    BallEvaluator ev(kPrec);
    for (size_t i = 0; i < symbols_.size(); ++i) {
      ArbBall v = ArbBall::from_f64(points_[p][i], kPrec);
      if (shifted == i) v = ArbBall::add(std::move(v), ArbBall::from_f64(std::ldexp(direction, kStepExponent), kPrec));
      ev.bind(symbols_[i], std::move(v));
    }
    return ev.eval(e, pool_);
  }

  // One side with a value where the other has none is no equality over ℝ:
  // sqrt(x)^2 = x has no value at x < 0 on the left, and Lean's real sqrt
  // (0 there) makes the statement false.
  Verdict equal_at(int p) {
    const std::optional<ArbBall> a = eval(step_.before, p);
    const std::optional<ArbBall> b = eval(step_.after, p);
    if (!a || !b) return a.has_value() == b.has_value() ? Verdict::Unknown : Verdict::Disagree;
    return compare_equal(*a, *b);
  }

  Verdict zero_at(int p) {
    const std::optional<ArbBall> a = eval(step_.after, p);
    if (!a) return Verdict::Unknown;
    return compare_equal(*a, ArbBall::zero(kPrec));
  }

  // Whether df is the derivative of f in symbol i at point p.
  Verdict derivative_at(ExprId f, ExprId df, size_t i, int p) {
    const std::optional<ArbBall> want = eval(df, p);
    if (!want) return Verdict::Unknown;
    const std::optional<ArbBall> up = eval(f, p, i, 1);
    if (!up) return Verdict::Unknown;
    const std::optional<ArbBall> down = eval(f, p, i, -1);
    if (!down) return Verdict::Unknown;
    ArbBall slope = ArbBall::sub(up->clone(), down->clone());
    slope.mul_assign(ArbBall::from_f64(std::ldexp(1.0, -kStepExponent - 1), kPrec));
    return compare_derivative(slope, *want);
  }

  const DerivationStep& step_;
  const ExprPool& pool_;
  Budget* budget_;
  std::vector<ExprId> symbols_;
  std::vector<std::vector<double>> points_;
  std::vector<SideCondition> hypotheses_;
  std::vector<bool> admitted_;
  std::vector<std::unique_ptr<BallEvaluator>> at_point_;
};

}  // namespace

StepReading read_step(const DerivationStep& step, const ExprPool& pool, Budget* budget) {
  return Reader(step, pool, budget).read();
}

}  // namespace quorvane
