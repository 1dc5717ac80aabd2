#include "core/lean/step_relation.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/kernel/children.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

constexpr uint32_t kPrec = 640;
constexpr int kRandomPoints = 12;
constexpr int kPoints = kRandomPoints + 1;  // the last: symbols at 0 where their domain holds it
// Values (640-bit balls, about 330 bytes each with their memo entry) the
// evaluators of one log keep at most: about 1.4 GB.
constexpr size_t kMaxKeptValues = size_t(1) << 22;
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

enum class NumericAgreement : uint8_t { Agree, Disagree, Unknown };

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
NumericAgreement compare_equal(const ArbBall& got, const ArbBall& want) {
  if (got.has_nan() || want.has_nan()) return NumericAgreement::Unknown;
  const double size = 1.0 + std::max(upper_abs(got), upper_abs(want));
  if (!std::isfinite(size)) return NumericAgreement::Unknown;
  const ArbBall d = ArbBall::sub(got.clone(), want.clone());
  if (!d.contains_zero()) return NumericAgreement::Disagree;
  return upper_abs(d) <= kEqualTolerance * size ? NumericAgreement::Agree : NumericAgreement::Unknown;
}

// Whether a central difference agrees with a derivative's value to its
// error, certainly differs by more, or cannot tell. The bound is relative,
// so a derivative of 10^-100 is not taken for 0.
NumericAgreement compare_derivative(const ArbBall& slope, const ArbBall& want) {
  if (slope.has_nan() || want.has_nan()) return NumericAgreement::Unknown;
  const double size = std::max(upper_abs(slope), upper_abs(want));
  if (!std::isfinite(size)) return NumericAgreement::Unknown;
  const ArbBall d = ArbBall::sub(slope.clone(), want.clone());
  const double bound = kDerivativeTolerance * size + kDerivativeFloor;
  if (upper_abs(d) <= bound) return NumericAgreement::Agree;
  if (lower_abs(d) > bound) return NumericAgreement::Disagree;
  return NumericAgreement::Unknown;
}

bool is_zero_integer(const ExprPool& pool, ExprId id) {
  const auto* n = pool.node(id).get_if<IntegerNode>();
  return n != nullptr && n->value.is_zero();
}

// Which of the six odd sample points a symbol is negative at, by its index
// in the log: three each, so two symbols of different codes have opposite
// signs at some point; the first two codes alternate.
constexpr uint8_t kSignCodes[] = {0b010101, 0b101010, 0b000111, 0b001011, 0b001101, 0b001110, 0b010011,
                                  0b010110, 0b011001, 0b011010, 0b011100, 0b100011, 0b100101, 0b100110,
                                  0b101001, 0b101100, 0b110001, 0b110010, 0b110100, 0b111000};

// Each node's symbols in first-seen order (a node before its children,
// children in order): its children's lists merged in order.
class OrderedSymbols {
 public:
  using Result = std::vector<ExprId>;
  struct Frame {
    ChildCursor cursor;
    Result symbols;
  };

  explicit OrderedSymbols(const ExprPool& pool) : pool_(pool) {}

  WalkStep<Result> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.symbols.clear();
    if (n.kind() == NodeKind::Symbol) f.symbols.push_back(key.id);
    f.cursor.start(n);
    return advance(f);
  }
  WalkStep<Result> resume(Frame& f, Result& child) {
    for (ExprId s : child) {
      if (std::find(f.symbols.begin(), f.symbols.end(), s) == f.symbols.end()) f.symbols.push_back(s);
    }
    return advance(f);
  }

 private:
  static WalkStep<Result> advance(Frame& f) {
    if (f.cursor.done()) return WalkStep<Result>::finish(std::move(f.symbols));
    return WalkStep<Result>::visit(f.cursor.take());
  }

  const ExprPool& pool_;
};

// What a term certainly is at every point the printed hypotheses allow.
// Lean's deriv f x is 0 where f is not differentiable, and its log, sqrt,
// ⁻¹ and rpow take values where the mathematical ones have none, so a
// derivative statement is true only where each node of both sides is
// differentiable and has its ordinary value: a polynomial operation, a
// natural power, a call whose row of the function table lists it smooth on
// the reals (exp, sin, cos, sinh, cosh, atan: real_facts) or at positive
// arguments (log, sqrt) of what is certainly positive, or a power of what is
// certainly positive (a negative integer power: nonzero).
enum Fact : uint8_t { kSmooth = 1, kPositive = 2, kNonZero = 4, kNonNegative = 8 };

uint8_t sign_facts(int sign) {
  if (sign > 0) return kPositive | kNonZero | kNonNegative;
  return sign < 0 ? kNonZero : kNonNegative;
}

class SmoothFacts {
 public:
  using Result = uint8_t;
  struct Frame {
    ExprId id;
    ChildCursor cursor;
    std::vector<uint8_t> kids;
  };

  // `positive`: symbols a hypothesis makes positive beyond their domain.
  SmoothFacts(const ExprPool& pool, const std::vector<ExprId>& positive) : pool_(pool), positive_(positive) {}

  WalkStep<Result> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.kids.clear();
    f.cursor.start(pool_.node(key.id));
    return advance(f);
  }
  WalkStep<Result> resume(Frame& f, Result& child) {
    f.kids.push_back(child);
    return advance(f);
  }

 private:
  WalkStep<Result> advance(Frame& f) {
    if (f.cursor.done()) return WalkStep<Result>::finish(facts(f.id, f.kids));
    return WalkStep<Result>::visit(f.cursor.take());
  }

  static bool all(const std::vector<uint8_t>& kids, uint8_t fact) {
    return std::all_of(kids.begin(), kids.end(), [&](uint8_t k) { return (k & fact) == fact; });
  }

  uint8_t facts(ExprId id, const std::vector<uint8_t>& kids) const {
    const ExprNode& n = pool_.node(id);
    switch (n.kind()) {
      case NodeKind::Integer: return kSmooth | sign_facts(n.as<IntegerNode>().value.sign());
      case NodeKind::Rational: return kSmooth | sign_facts(n.as<RationalNode>().value.sign());
      case NodeKind::Float: return kSmooth;
      case NodeKind::Symbol: {
        const Domain d = n.as<SymbolNode>().domain;
        if (d == Domain::Positive || std::find(positive_.begin(), positive_.end(), id) != positive_.end()) {
          return kSmooth | sign_facts(1);
        }
        if (d == Domain::NonZero) return kSmooth | kNonZero;
        return d == Domain::NonNegative ? uint8_t(kSmooth | kNonNegative) : uint8_t(kSmooth);
      }
      case NodeKind::Add: {
        const uint8_t smooth = all(kids, kSmooth) ? kSmooth : 0;
        if (!all(kids, kNonNegative)) return smooth;
        const bool some_positive = std::any_of(kids.begin(), kids.end(), [](uint8_t k) { return k & kPositive; });
        return smooth | (some_positive ? sign_facts(1) : uint8_t(kNonNegative));
      }
      case NodeKind::Mul: {
        uint8_t out = kSmooth | kPositive | kNonZero | kNonNegative;
        for (uint8_t k : kids) out &= k;
        return out;
      }
      case NodeKind::Pow: return power_facts(n.as<PowNode>(), kids[0], kids[1]);
      case NodeKind::Func: return call_facts(id, kids);
      default: return 0;
    }
  }

  uint8_t power_facts(const PowNode& p, uint8_t base, uint8_t exponent) const {
    const uint8_t smooth = base & exponent & kSmooth;
    const uint8_t positive = (base & kPositive) ? sign_facts(1) : 0;
    const auto* integer = pool_.node(p.exponent).get_if<IntegerNode>();
    if (integer == nullptr) return positive != 0 ? smooth | positive : 0;
    const uint8_t even = integer->value.is_even() ? kNonNegative : 0;
    const uint8_t kept = positive | (base & (kNonZero | kNonNegative)) | even;
    if (integer->value.sign() >= 0) return smooth | kept | (integer->value.sign() == 0 ? sign_facts(1) : 0);
    return (base & kNonZero) ? smooth | kept : 0;
  }

  // The row's real facts (core/primitive/primitive_row.hpp): smooth where
  // its argument is, or only at a positive argument, and positive if so.
  uint8_t call_facts(ExprId id, const std::vector<uint8_t>& kids) const {
    const PrimitiveRow* row = builtin_row(pool_.function_head(id));
    if (kids.size() != 1 || row == nullptr) return 0;
    const uint8_t arg = kids[0];
    switch (row->real_facts.smooth) {
      case RealFacts::Smooth::Unlisted: return 0;
      case RealFacts::Smooth::AtPositiveArguments:
        if ((arg & kPositive) == 0) return 0;
        break;
      case RealFacts::Smooth::Everywhere: break;
    }
    return (arg & kSmooth) | (row->real_facts.positive ? sign_facts(1) : 0);
  }

  const ExprPool& pool_;
  const std::vector<ExprId>& positive_;
};

}  // namespace

struct StepSamples::State {
  explicit State(const ExprPool& p) : pool(p) {}

  // An evaluator at one point (a symbol shifted or not) that keeps its
  // results; `bound` symbols of the log are bound in it so far.
  struct AtPoint {
    std::unique_ptr<BallEvaluator> evaluator;
    size_t bound = 0;
    size_t counted = 0;  // its kept values, as last counted into `kept`
  };

  // The index of `symbol` in the log, its values sampled on first sight.
  // Every symbol ranges over ℝ, as the statement binds it: the first points
  // near 1, the later ones over wider ranges (so a rewrite true near 0 only,
  // as asin(sin x) = x, is caught). Even points: every symbol positive; odd
  // points: the same magnitudes, negative where the symbol's sign code says.
  // Symbols of domain Positive and NonNegative stay positive; an integer
  // symbol takes real values too, since the statement reads it as a real.
  size_t index_of(ExprId symbol) {
    auto [it, added] = index.emplace(symbol, symbols.size());
    if (!added) return it->second;
    const size_t j = symbols.size();
    symbols.push_back(symbol);
    const Domain d = pool.node(symbol).as<SymbolNode>().domain;
    std::mt19937_64 rng(0x5EEDull ^ (uint64_t(j) << 32));
    std::uniform_real_distribution<double> near_one(0.3, 1.9), wide(1.9, 12.0), wider(12.0, 60.0);
    std::array<double, kPoints> v{};
    const bool signed_domain = d != Domain::Positive && d != Domain::NonNegative;
    const uint8_t code = kSignCodes[j % std::size(kSignCodes)];
    for (int p = 0; p < kRandomPoints; ++p) {
      v[p] = p < kRandomPoints / 3 ? near_one(rng) : (p < 2 * kRandomPoints / 3 ? wide(rng) : wider(rng));
      if (signed_domain && p % 2 == 1 && (code >> (p / 2)) % 2 == 1) v[p] = -v[p];
    }
    // Lean's log 0 = 0 and 0⁻¹ = 0 make a rewrite true off 0 false at 0,
    // which no random point finds.
    v[kRandomPoints] = d == Domain::Positive || d == Domain::NonZero ? v[0] : 0.0;
    values.push_back(v);
    return j;
  }

  // The value of `e` at point p, symbol `shifted` (an index of the log, or
  // none) moved by `direction` steps of the central difference. Every
  // symbol of `e` has an index.
  std::optional<ArbBall> eval(ExprId e, int p, std::optional<size_t> shifted, int direction) {
    AtPoint& at = shifted ? shifted_at[(uint64_t(p) << 40) | (uint64_t(*shifted) << 1) | uint64_t(direction > 0)]
                          : plain_at[p];
    if (!at.evaluator) {
      at.evaluator = std::make_unique<BallEvaluator>(kPrec);
      at.evaluator->keep_results();
    }
    for (; at.bound < symbols.size(); ++at.bound) {
      ArbBall v = ArbBall::from_f64(values[at.bound][p], kPrec);
      if (shifted == at.bound) v = ArbBall::add(std::move(v), ArbBall::from_f64(std::ldexp(direction, kStepExponent), kPrec));
      at.evaluator->bind(symbols[at.bound], std::move(v));
    }
    std::optional<ArbBall> value = at.evaluator->eval(e, pool);
    count_kept(at);
    return value;
  }

  // The values kept at all points together (each point and each shifted
  // symbol keeps a 640-bit ball per node it reached) stay within
  // kMaxKeptValues: past it the log is refused, in bounded memory, rather
  // than checked in gigabytes (the derivative of a chain of 2,000 levels
  // kept 1.9 GB); dropping values instead would compute the log's sides again
  // for every step.
  void count_kept(AtPoint& at) {
    const size_t now = at.evaluator->kept_count();
    kept = kept - at.counted + now;
    at.counted = now;
    if (kept > kMaxKeptValues) {
      throw LimitExceeded("certificate: checking the steps at their sample points would keep more than " +
                          std::to_string(kMaxKeptValues) + " values");
    }
  }

  // The symbols of `e` in first-seen order. Steps of a log share most of
  // their nodes, so each node's list is made once.
  const std::vector<ExprId>& symbols_of(ExprId e) {
    OrderedSymbols visitor(pool);
    IdMemo<std::vector<ExprId>> memo(symbols_in_order);
    return walk(visitor, memo, WalkKey{e});
  }

  const ExprPool& pool;
  std::unordered_map<ExprId, std::vector<ExprId>> symbols_in_order;  // by node
  std::unordered_map<ExprId, uint8_t> smooth_facts;  // by node, from the symbols' domains alone
  std::vector<ExprId> symbols;
  std::unordered_map<ExprId, size_t> index;
  std::vector<std::array<double, kPoints>> values;
  std::array<AtPoint, kPoints> plain_at;
  std::unordered_map<uint64_t, AtPoint> shifted_at;
  size_t kept = 0;  // values kept by all the evaluators
};

StepSamples::StepSamples(const ExprPool& pool) : state_(std::make_unique<State>(pool)) {}
StepSamples::~StepSamples() = default;

namespace {

class Reader {
 public:
  Reader(const DerivationStep& step, StepSamples::State& samples, Budget* budget)
      : step_(step), pool_(samples.pool), samples_(samples), budget_(budget) {
    symbols_ = samples_.symbols_of(step.before);
    for (ExprId s : samples_.symbols_of(step.after)) {
      if (std::find(symbols_.begin(), symbols_.end(), s) == symbols_.end()) symbols_.push_back(s);
    }
    for (ExprId s : symbols_) in_log_.push_back(samples_.index_of(s));
    collect_hypotheses();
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
        return derivative_reading(StepRelation::Derivative, name(symbols_[i]));
      }
    }
    for (size_t i = 0; i < symbols_.size(); ++i) {
      if (!differentiable_in(i)) continue;
      if (confirmed([&](int p) { return derivative_at(step_.after, step_.before, i, p); })) {
        return derivative_reading(StepRelation::Antiderivative, name(symbols_[i]));
      }
    }
    // The derivative in a variable neither side has is 0.
    if (is_zero_integer(pool_, step_.after) || confirmed([&](int p) { return zero_at(p); })) {
      return reading(StepRelation::Derivative, unused_name());
    }
    return {};
  }

 private:
  Domain domain(size_t i) const { return pool_.node(symbols_[i]).as<SymbolNode>().domain; }

  // The step's side conditions, then what the symbols' domains say, each once.
  // A condition without symbols (2 ≠ 0) is left out: it narrows no point,
  // so the statement without it is checked as widely.
  void collect_hypotheses() {
    auto add = [&](const SideCondition& c) {
      if (std::find(hypotheses_.begin(), hypotheses_.end(), c) != hypotheses_.end()) return;
      std::set<ExprId> in_condition;
      collect_symbols(pool_, c.expr, in_condition);
      if (in_condition.empty()) return;
      hypotheses_.push_back(c);
      // The samples bind the log's symbols, not only the step's.
      const bool foreign = std::any_of(in_condition.begin(), in_condition.end(), [&](ExprId s) {
        return std::find(symbols_.begin(), symbols_.end(), s) == symbols_.end();
      });
      foreign_.push_back(foreign);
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
    for (size_t h = 0; h < hypotheses_.size(); ++h) {
      const SideCondition& c = hypotheses_[h];
      if (holds_by_domain(c)) continue;
      if (foreign_[h]) return false;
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

  // The samples cannot see a point where a side is not differentiable (0 for
  // log x, x^(1/3) or x⁻¹, but also 0 for (y*x⁻¹)⁻¹, which Lean reads as
  // x/y), so a derivative is stated only where both sides are smooth at
  // every point the hypotheses allow.
  StepReading derivative_reading(StepRelation relation, std::string variable) {
    // Symbols a hypothesis makes positive beyond their domain: then the
    // facts hold for this step only.
    std::vector<ExprId> positive;
    for (const SideCondition& c : hypotheses_) {
      const bool says_positive = c.kind == SideConditionKind::Positive ||
                                 (c.kind == SideConditionKind::InDomain && c.domain == Domain::Positive);
      const auto* symbol = pool_.node(c.expr).get_if<SymbolNode>();
      if (says_positive && symbol != nullptr && symbol->domain != Domain::Positive) positive.push_back(c.expr);
    }
    std::unordered_map<ExprId, uint8_t> own;
    SmoothFacts visitor(pool_, positive);
    IdMemo<uint8_t> memo(positive.empty() ? samples_.smooth_facts : own);
    const auto smooth = [&](ExprId e) { return (walk(visitor, memo, WalkKey{e}) & kSmooth) != 0; };
    if (!smooth(step_.before) || !smooth(step_.after)) relation = StepRelation::NotShownDifferentiable;
    return reading(relation, std::move(variable));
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
      const NumericAgreement v = check(p);
      if (v == NumericAgreement::Disagree) return false;
      if (v == NumericAgreement::Agree) ++agree;
    }
    return agree >= kNeeded;
  }

  // The value of `e` at point p, the step's symbol `shifted` (an index, or
  // none) moved by `direction` steps of the central difference.
  std::optional<ArbBall> eval(ExprId e, int p, std::optional<size_t> shifted = std::nullopt, int direction = 0) {
    charge(budget_);
    return samples_.eval(e, p, shifted ? std::optional<size_t>(in_log_[*shifted]) : std::nullopt, direction);
  }

  // One side with a value where the other has none is no equality over ℝ:
  // sqrt(x)^2 = x has no value at x < 0 on the left, and Lean's real sqrt
  // (0 there) makes the statement false.
  NumericAgreement equal_at(int p) {
    const std::optional<ArbBall> a = eval(step_.before, p);
    const std::optional<ArbBall> b = eval(step_.after, p);
    if (!a || !b) return a.has_value() == b.has_value() ? NumericAgreement::Unknown : NumericAgreement::Disagree;
    return compare_equal(*a, *b);
  }

  NumericAgreement zero_at(int p) {
    const std::optional<ArbBall> a = eval(step_.after, p);
    // Lean gives a value where the balls have none: a point skipped is no
    // point confirmed.
    if (!a) return NumericAgreement::Disagree;
    return compare_equal(*a, ArbBall::zero(kPrec));
  }

  // Whether df is the derivative of f in symbol i at point p.
  NumericAgreement derivative_at(ExprId f, ExprId df, size_t i, int p) {
    // As for zero_at: x^(1/3) has no ball at x < 0, Lean's rpow a value.
    const std::optional<ArbBall> want = eval(df, p);
    if (!want) return NumericAgreement::Disagree;
    const std::optional<ArbBall> up = eval(f, p, i, 1);
    if (!up) return NumericAgreement::Disagree;
    const std::optional<ArbBall> down = eval(f, p, i, -1);
    if (!down) return NumericAgreement::Disagree;
    ArbBall slope = ArbBall::sub(up->clone(), down->clone());
    slope.mul_assign(ArbBall::from_f64(std::ldexp(1.0, -kStepExponent - 1), kPrec));
    return compare_derivative(slope, *want);
  }

  const DerivationStep& step_;
  const ExprPool& pool_;
  StepSamples::State& samples_;
  Budget* budget_;
  std::vector<ExprId> symbols_;
  std::vector<size_t> in_log_;  // per symbol of the step, its index in the samples
  std::vector<SideCondition> hypotheses_;
  std::vector<bool> foreign_;  // per hypothesis: has a symbol neither side has
  std::vector<bool> admitted_;
};

}  // namespace

StepReading read_step(const DerivationStep& step, StepSamples& samples, Budget* budget) {
  return Reader(step, *samples.state_, budget).read();
}

StepReading read_step(const DerivationStep& step, const ExprPool& pool, Budget* budget) {
  StepSamples samples(pool);
  return read_step(step, samples, budget);
}

}  // namespace quorvane
