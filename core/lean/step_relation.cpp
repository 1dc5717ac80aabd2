#include "core/lean/step_relation.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <unordered_set>
#include <vector>

#include "core/kernel/queries.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"

namespace quorvane {

namespace {

constexpr uint32_t kPrec = 640;
constexpr int kPoints = 12;
constexpr int kNeeded = 4;
// Derivatives are tried in at most this many of a step's symbols (the first
// seen), so a step of many symbols costs a bounded number of evaluations.
constexpr size_t kMaxVariables = 16;
constexpr int kStepExponent = -200;  // the central difference's step 2^-200
// Sides evaluated at 640 bits agree to far better than these when they are
// equal; the central difference's error is about 2^-400 of f'''.
const double kEqualTolerance = std::ldexp(1.0, -200);
const double kDerivativeTolerance = std::ldexp(1.0, -150);

enum class Verdict : uint8_t { Agree, Disagree, Unknown };

double upper_abs(const ArbBall& b) { return std::max(std::fabs(b.lo_f64()), std::fabs(b.hi_f64())); }

// The least |value| in the ball (lo_f64 rounds down, hi_f64 up: both towards
// the inside here).
double lower_abs(const ArbBall& b) {
  if (b.contains_zero()) return 0.0;
  return std::min(std::fabs(b.lo_f64()), std::fabs(b.hi_f64()));
}

// Whether two balls agree to `tolerance` of their size, certainly differ by
// more, or cannot tell.
Verdict compare(const ArbBall& got, const ArbBall& want, double tolerance) {
  if (got.has_nan() || want.has_nan()) return Verdict::Unknown;
  const double size = 1.0 + std::max(upper_abs(got), upper_abs(want));
  if (!std::isfinite(size)) return Verdict::Unknown;
  const ArbBall d = ArbBall::sub(got.clone(), want.clone());
  const double bound = tolerance * size;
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
    sample_points();
  }

  StepReading read() {
    if (step_.before == step_.after || confirmed([&](int p) { return equal_at(p); })) {
      return {StepRelation::Equal, {}};
    }
    for (size_t i = 0; i < symbols_.size(); ++i) {
      if (!differentiable_in(i)) continue;
      if (confirmed([&](int p) { return derivative_at(step_.before, step_.after, i, p); })) {
        return {StepRelation::Derivative, name(symbols_[i])};
      }
    }
    for (size_t i = 0; i < symbols_.size(); ++i) {
      if (!differentiable_in(i)) continue;
      if (confirmed([&](int p) { return derivative_at(step_.after, step_.before, i, p); })) {
        return {StepRelation::Antiderivative, name(symbols_[i])};
      }
    }
    // The derivative in a variable neither side has is 0.
    if (is_zero_integer(pool_, step_.after) || confirmed([&](int p) { return zero_at(p); })) {
      return {StepRelation::Derivative, unused_name()};
    }
    return {};
  }

 private:
  // Even points: every symbol in its positive range; odd points: the same
  // magnitudes with signs alternating by symbol and point, so each symbol is
  // negative at some early point.
  void sample_points() {
    std::mt19937_64 rng(0x5EEDull ^ (uint64_t(step_.before) << 32) ^ step_.after);
    std::uniform_real_distribution<double> magnitude(0.3, 1.9);
    std::uniform_int_distribution<int> small(1, 6);
    points_.assign(kPoints, std::vector<double>(symbols_.size()));
    for (int p = 0; p < kPoints; ++p) {
      for (size_t i = 0; i < symbols_.size(); ++i) {
        const Domain d = pool_.node(symbols_[i]).as<SymbolNode>().domain;
        if (d == Domain::Integer) {
          points_[p][i] = small(rng);
          continue;
        }
        double v = magnitude(rng);
        const bool signed_domain = d != Domain::Positive && d != Domain::NonNegative;
        if (signed_domain && p % 2 == 1 && (size_t(p / 2) + i) % 2 == 0) v = -v;
        points_[p][i] = v;
      }
    }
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

  template <class Check>
  bool confirmed(Check&& check) {
    int agree = 0;
    for (int p = 0; p < kPoints; ++p) {
      const Verdict v = check(p);
      if (v == Verdict::Disagree) return false;
      if (v == Verdict::Agree && ++agree >= kNeeded) return true;
    }
    return false;
  }

  // The value of `e` at point p, the symbol `shifted` (an index, or none)
  // moved by `direction` steps of the central difference.
  std::optional<ArbBall> eval(ExprId e, int p, std::optional<size_t> shifted = std::nullopt, int direction = 0) {
    charge(budget_);
    BallEvaluator ev(kPrec);
    for (size_t i = 0; i < symbols_.size(); ++i) {
      ArbBall v = ArbBall::from_f64(points_[p][i], kPrec);
      if (shifted == i) v = ArbBall::add(std::move(v), ArbBall::from_f64(std::ldexp(direction, kStepExponent), kPrec));
      ev.bind(symbols_[i], std::move(v));
    }
    return ev.eval(e, pool_);
  }

  Verdict equal_at(int p) {
    const std::optional<ArbBall> a = eval(step_.before, p);
    if (!a) return Verdict::Unknown;
    const std::optional<ArbBall> b = eval(step_.after, p);
    if (!b) return Verdict::Unknown;
    return compare(*a, *b, kEqualTolerance);
  }

  Verdict zero_at(int p) {
    const std::optional<ArbBall> a = eval(step_.after, p);
    if (!a) return Verdict::Unknown;
    return compare(*a, ArbBall::zero(kPrec), kEqualTolerance);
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
    return compare(slope, *want, kDerivativeTolerance);
  }

  const DerivationStep& step_;
  const ExprPool& pool_;
  Budget* budget_;
  std::vector<ExprId> symbols_;
  std::vector<std::vector<double>> points_;
};

}  // namespace

StepReading read_step(const DerivationStep& step, const ExprPool& pool, Budget* budget) {
  return Reader(step, pool, budget).read();
}

}  // namespace quorvane
