#include "core/numeric_eval/ball_evaluator.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/ball/extended_interval.hpp"
#include "core/base/memory_room.hpp"
#include "core/kernel/arity.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/exact_value.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

using Truth = BallEvaluator::Truth;

// Rigorous order of two balls: decided only when every pair of values agrees.
Truth less(const ArbBall& a, const ArbBall& b, bool or_equal) {
  if (a.has_nan() || b.has_nan()) return Truth::Unknown;
  BigFloat ahi = a.hi(), blo = b.lo();
  if (or_equal ? ahi <= blo : ahi < blo) return Truth::True;
  BigFloat alo = a.lo(), bhi = b.hi();
  if (or_equal ? alo > bhi : alo >= bhi) return Truth::False;
  return Truth::Unknown;
}

Truth equal(const ArbBall& a, const ArbBall& b) {
  if (a.has_nan() || b.has_nan()) return Truth::Unknown;
  if (a.is_exact() && b.is_exact()) return BigFloat::equal_value(a.mid(), b.mid()) ? Truth::True : Truth::False;
  BigFloat ahi = a.hi(), blo = b.lo(), alo = a.lo(), bhi = b.hi();
  if (ahi < blo || bhi < alo) return Truth::False;
  return Truth::Unknown;
}

Truth negate(Truth t) {
  if (t == Truth::Unknown) return t;
  return t == Truth::True ? Truth::False : Truth::True;
}

// The smallest ball holding every ball of the list (none of them NaN).
ArbBall hull(const std::vector<const ArbBall*>& balls) {
  if (balls.size() == 1) return balls[0]->clone();
  uint32_t p = 0;
  for (const ArbBall* b : balls) {
    p = std::max(p, b->prec());
  }
  BigFloat lower = balls[0]->lo(), upper = balls[0]->hi();
  lower.round_to(p, Round::Down);
  upper.round_to(p, Round::Up);
  for (size_t i = 1; i < balls.size(); ++i) {
    lower.min_assign(balls[i]->lo(), Round::Down);
    upper.max_assign(balls[i]->hi(), Round::Up);
  }
  return ArbBall::from_endpoints(lower, upper, p);
}

// A ball on the heap: a result travels from the frame through the walk into
// the memo, and moving an ArbBall itself allocates (a moved-from MPFR number
// must stay initialised), so the walk moves a pointer instead. Empty: no
// value (undefined, unbound, or not this evaluator's to enclose).
using BallBox = std::unique_ptr<ArbBall>;

// The ball `make()` returns, built in its box (no move).
template <class Make>
BallBox boxed(Make&& make) {
  return BallBox(new ArbBall(make()));
}
BallBox boxed_optional(std::optional<ArbBall>&& b) { return b ? std::make_unique<ArbBall>(std::move(*b)) : nullptr; }

// One node's answer: its ball (value mode) or its truth (truth mode).
// not_real: the value is proven not real (a square root or logarithm of a
// ball below 0, asin past 1, a negative base to a fractional power), as the
// point evaluators' NaN, and so is every value built on it. interval: in
// the extended reading only, the value as an interval of the extended line
// (extended_interval.hpp), in place of a ball: what a function with an
// extended enclosure gives, and every sum, product, power and function of
// such a value. It holds what no ball holds (a value past MPFR's exponent
// range, IEEE's infinity at an exact pole) and keeps its ends where a ball
// would round them apart (tanh(10^600) is [1 − 2^−128, 1], whose ball holds
// 1 + 2^−128 and leaves its ceiling undecided).
struct BallSlot {
  BallBox value;
  Truth truth = Truth::Unknown;
  bool not_real = false;
  std::unique_ptr<ExtendedInterval> interval;
};

// Whether a ball's ends are finite: otherwise it is the whole line or
// worse, which the extended reading replaces by an interval.
bool finite_ball(const ArbBall& b) { return b.mid().is_finite() && b.rad().is_finite(); }

constexpr uint32_t kValueMode = 0;
// The precision from which a call of several arguments polls first.
constexpr uint32_t kPolledCallPrecision = 1024;
constexpr uint32_t kTruthMode = 1;

// The memo of the ball walk: the slots in one deque in the order they were
// found (at stable addresses, since frames keep pointers to their children's
// results), found through a flat id map per mode. Such a memo is freed in
// the order its balls were made, near the memory it has just freed: freed
// through a hash table's buckets, the four million balls a certificate keeps
// at most took four seconds, which Ctrl-C waited for.
//
// It grows by a ball for each node the walk reaches, at the working
// precision (a chain of 10^5 quotients at 4096 bits holds 120 MiB), and
// MPFR ends the process when an allocation of its fails: the memo's growth
// asks for room as it goes (GrowthRoom), and a DAG too large for the memory
// left is refused with MemoryError instead.
class SlotMemo {
 public:
  explicit SlotMemo(uint32_t prec) : room_(slot_bytes(prec), "the balls of an evaluation") {}
  SlotMemo(const SlotMemo&) = delete;
  SlotMemo& operator=(const SlotMemo&) = delete;
  ~SlotMemo() {
    while (!slots_.empty()) slots_.pop_back();
  }

  BallSlot* find(WalkKey key) {
    const uint32_t* at = index_[key.tag].find(key.id);
    return at == nullptr ? nullptr : &slots_[*at];
  }
  BallSlot& store(WalkKey key, BallSlot&& slot) {
    room_.add();
    slots_.push_back(std::move(slot));
    index_[key.tag].insert_or_assign(key.id, static_cast<uint32_t>(slots_.size() - 1));
    return slots_.back();
  }
  size_t size() const noexcept { return slots_.size(); }

 private:
  // A slot with its ball at `prec` bits: the slot and its index entry, the
  // boxed ball, and its two floats' limbs (one more limb each than the
  // precision needs), each block with malloc's header.
  static double slot_bytes(uint32_t prec) {
    const double limbs = 8.0 * (prec / 64 + 2) + 16.0;
    return 2.0 * limbs + sizeof(ArbBall) + 16.0 + sizeof(BallSlot) + 32.0;
  }

  GrowthRoom room_;
  std::deque<BallSlot> slots_;
  std::array<IdMap<uint32_t>, 2> index_;  // by mode: kValueMode, kTruthMode
};

// One evaluation: the kernel's walk over the DAG with a memo by (id, mode).
// A frame asks for one child result at a time, so short-circuits (folds
// stopping at an absent term, And/Or, Piecewise branches) visit only what
// they need.
class BallRun {
 public:
  using Result = BallSlot;
  using Step = WalkStep<BallSlot>;
  struct Frame {
    ExprId id;
    const ExprNode* node;
    uint32_t mode;
    uint32_t step;
    BallBox acc;                                // Add, Mul
    std::unique_ptr<ExtendedInterval> acc_interval;  // Add, Mul: the accumulator as an interval
    const BallSlot* first;                      // Pow base, a relation's first argument
    std::vector<const BallSlot*> included;      // Piecewise: the values that may apply; a call: its arguments
    Truth condition;                            // Piecewise: the current branch's condition
  };

  BallRun(const BallEvaluator& ev, const ExprPool& pool, Budget* budget, bool extended)
      : ev_(ev), pool_(pool), budget_(budget), extended_(extended) {}

  Step enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.node = &pool_.node(key.id);
    f.mode = key.tag;
    f.step = 0;
    f.acc.reset();
    f.acc_interval.reset();
    f.first = nullptr;
    f.included.clear();
    return f.mode == kTruthMode ? enter_truth(f) : enter_value(f);
  }

  Step resume(Frame& f, BallSlot& child) {
    return f.mode == kTruthMode ? resume_truth(f, child) : resume_value(f, child);
  }

 private:
  static Step value(BallBox v) { return Step::finish(BallSlot{std::move(v), Truth::Unknown, false, nullptr}); }
  // A value of the extended reading, kept as an interval.
  static Step extended_value(std::optional<ExtendedInterval> x) {
    if (!x) return value(nullptr);
    return Step::finish(BallSlot{nullptr, Truth::Unknown, false, std::make_unique<ExtendedInterval>(std::move(*x))});
  }
  // A ball result, in the extended reading its ends where it is not finite.
  Step ball_value(std::optional<ArbBall> b) const {
    if (extended_ && b && !finite_ball(*b)) return extended_value(ExtendedInterval::of(*b));
    return value(boxed_optional(std::move(b)));
  }
  static bool has_value(const BallSlot& s) { return s.value != nullptr || s.interval != nullptr; }
  static ExtendedInterval extended_of(const BallSlot& s) {
    return s.interval ? *s.interval : ExtendedInterval::of(*s.value);
  }
  // A slot's value as an interval without a copy of one it holds.
  class IntervalOf {
   public:
    explicit IntervalOf(const BallSlot& s) {
      if (s.interval) {
        ref_ = s.interval.get();
      } else {
        own_.emplace(ExtendedInterval::of(*s.value));
        ref_ = &*own_;
      }
    }
    IntervalOf(const IntervalOf&) = delete;
    IntervalOf& operator=(const IntervalOf&) = delete;
    const ExtendedInterval& get() const noexcept { return *ref_; }

   private:
    std::optional<ExtendedInterval> own_;
    const ExtendedInterval* ref_;
  };
  // The slot's ball: its own, or the smallest holding its finite interval.
  static std::optional<ArbBall> ball_of(const BallSlot& s) {
    if (s.interval) return s.interval->to_ball();
    return s.value->clone();
  }
  static Step not_real() { return Step::finish(BallSlot{nullptr, Truth::Unknown, true, nullptr}); }
  static Step truth(Truth t) { return Step::finish(BallSlot{nullptr, t, false, nullptr}); }
  static Step ask_value(ExprId id) { return Step::visit(id, kValueMode); }
  static Step ask_truth(ExprId id) { return Step::visit(id, kTruthMode); }

  Step enter_value(Frame& f) {
    const ExprNode& node = *f.node;
    const uint32_t prec = ev_.prec();
    switch (node.kind()) {
      case NodeKind::Symbol: {
        const ArbBall* b = ev_.binding(f.id);
        return value(b != nullptr ? boxed([&] { return b->clone(); }) : nullptr);
      }
      case NodeKind::Integer:
        return value(boxed([&] { return ArbBall::from_integer(node.as<IntegerNode>().value, prec); }));
      case NodeKind::Rational:
        return value(boxed([&] { return ArbBall::from_rational(node.as<RationalNode>().value, prec); }));
      case NodeKind::Float:
        return value(boxed([&] { return ArbBall::from_float(node.as<FloatNode>().value, prec); }));
      case NodeKind::Add:
      case NodeKind::Mul:
        f.acc = std::make_unique<ArbBall>(node.kind() == NodeKind::Add ? 0.0 : 1.0, 0.0, prec);
        return advance_fold(f);
      case NodeKind::Pow:
        return ask_value(node.as<PowNode>().base);
      case NodeKind::Func: {
        const auto& fn = node.as<FuncNode>();
        if (fn.args.size() != 1) {
          const PrimitiveRow* row = builtin_row(pool_.function_head(f.id));
          if (row == nullptr || row->numeric_ball_general == nullptr || !row->arity.admits(fn.args.size())) {
            return value(nullptr);
          }
        }
        return ask_value(fn.args[0]);
      }
      case NodeKind::Piecewise:
        return advance_piecewise(f);
      case NodeKind::Predicate:
        return ask_truth(f.id);
      case NodeKind::Forall:
      case NodeKind::Exists:
      case NodeKind::BigO:
      case NodeKind::RootSum:
        break;
    }
    return value(nullptr);
  }

  Step resume_value(Frame& f, const BallSlot& child) {
    const ExprNode& node = *f.node;
    const uint32_t prec = ev_.prec();
    switch (node.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul: {
        if (child.not_real) return not_real();
        if (!has_value(child)) return value(nullptr);
        const bool sum = node.kind() == NodeKind::Add;
        if (extended_) {
          const ExtendedInterval acc = f.acc_interval ? std::move(*f.acc_interval) : ExtendedInterval::of(*f.acc);
          const IntervalOf term(child);
          std::optional<ExtendedInterval> r = sum ? extended_add(acc, term.get()) : extended_mul(acc, term.get());
          if (!r) return value(nullptr);
          f.acc.reset();
          f.acc_interval = std::make_unique<ExtendedInterval>(std::move(*r));
        } else if (sum) {
          f.acc->add_assign(*child.value);
        } else {
          f.acc->mul_assign(*child.value);
        }
        ++f.step;
        return advance_fold(f);
      }
      case NodeKind::Pow: {
        const auto& p = node.as<PowNode>();
        if (child.not_real) return not_real();
        if (!has_value(child)) return value(nullptr);
        if (f.step == 0) {
          f.first = &child;
          f.step = 1;
          return ask_value(p.exponent);
        }
        charge(budget_, prec >> 8);
        if (extended_) return extended_power(p, *f.first, child);
        const ArbBall& base = *f.first->value;
        if (const auto* n = pool_.node(p.exponent).get_if<IntegerNode>()) {
          if (!n->value.fits_i64()) return value(nullptr);
          return value(boxed_optional(base.pow_int(n->value.to_i64())));
        }
        std::optional<ArbBall> power = base.pow(*child.value);
        if (!power && exactly_zero_base(p.base, base, *child.value)) power = ArbBall::from_f64(0.0, prec);
        if (!power && negative_to_fraction(base, *child.value, exact_fraction(p.exponent))) return not_real();
        return value(boxed_optional(std::move(power)));
      }
      case NodeKind::Func: {
        if (child.not_real) return not_real();
        if (!has_value(child)) return value(nullptr);
        // The argument first, then the head: the row's enclosure.
        const PrimitiveRow* row = builtin_row(pool_.function_head(f.id));
        const auto& args = node.as<FuncNode>().args;
        if (args.size() != 1) {
          // The arguments in order, then the row's enclosure of them all.
          f.included.push_back(&child);
          if (++f.step < args.size()) return ask_value(args[f.step]);
          return general_call(*row, f.included);
        }
        if (row == nullptr || row->numeric_ball == nullptr) return value(nullptr);
        // A function's cost grows with the precision (a sine of 2^18 bits
        // takes tens of milliseconds): one unit per 256 bits, so the poll
        // comes between such calls.
        charge(budget_, ev_.prec() >> 8);
        if (extended_ && row->extended_enclosure != nullptr) {
          const IntervalOf x(child);
          return extended_call(f.id, *row, std::span<const ExtendedInterval>(&x.get(), 1), args);
        }
        const std::optional<ArbBall> argument = ball_of(child);
        if (!argument) return value(nullptr);
        const ArbBall& a = *argument;
        std::optional<ArbBall> enclosure = (a.*row->numeric_ball)();
        if (!enclosure) enclosure = at_exact_argument(*row, args[0]);
        if (!enclosure) return off_real_domain(*row, a.lo(), a.hi()) ? not_real() : value(nullptr);
        if (!enclosure->is_exact() && is_step_function(*row) && row->exact_value != nullptr) {
          if (std::optional<ArbBall> at_step = step_value(*row, args[0])) enclosure = std::move(at_step);
        }
        return ball_value(std::move(enclosure));
      }
      case NodeKind::Piecewise:
        return resume_piecewise(f, child);
      case NodeKind::Predicate:
        switch (child.truth) {
          case Truth::True: return value(boxed([&] { return ArbBall::from_f64(1.0, prec); }));
          case Truth::False: return value(boxed([&] { return ArbBall::from_f64(0.0, prec); }));
          case Truth::Unknown: break;
        }
        return value(nullptr);
      default:
        return value(nullptr);
    }
  }

  // A power in the extended reading, over intervals (2^(1.5·10^9) past
  // MPFR's range, 3^(−10^300) apart from 0, 0^−1 at an exact 0 IEEE's
  // infinity). A base whose interval reaches off the power's domain only
  // through rounding ((√2)² − 2 under 2/3) is taken at its exact rational
  // value, where it has one.
  Step extended_power(const PowNode& p, const BallSlot& base, const BallSlot& exponent) const {
    const IntervalOf of_base(base), of_exponent(exponent);
    const ExtendedInterval& b = of_base.get();
    const ExtendedInterval& e = of_exponent.get();
    const auto power = [&](const ExtendedInterval& of_base) {
      if (const auto* n = pool_.node(p.exponent).get_if<IntegerNode>()) return extended_pow_integer(of_base, n->value);
      return extended_pow(of_base, e);
    };
    std::optional<ExtendedInterval> r = power(b);
    bool negative_base = mpfr_sgn(b.hi.get()) < 0;
    if (!r) {
      if (const std::optional<BigRat> v = exact_reading(p.base)) {
        r = power(ExtendedInterval::of(ArbBall::from_rational(*v, ev_.prec())));
        negative_base = negative_base || v->sign() < 0;
      }
    }
    if (r) return extended_value(std::move(r));
    // A base below 0 to an exact exponent that is no integer: not real.
    const bool exact_point = mpfr_equal_p(e.lo.get(), e.hi.get()) && e.lo.is_finite();
    if (negative_base && (exact_fraction(p.exponent) || (exact_point && !mpfr_integer_p(e.lo.get())))) {
      return not_real();
    }
    return value(nullptr);
  }

  // An exponent written as a Rational (1/3, whose ball is no point) is a
  // fraction exactly.
  bool exact_fraction(ExprId exponent) const {
    const auto* q = pool_.node(exponent).get_if<RationalNode>();
    return q != nullptr && !q->value.is_integer();
  }

  // A call in the extended reading: the row's enclosure over the extended
  // line; a step function across a step is decided by its argument's exact
  // reading, as with balls.
  Step extended_call(ExprId call, const PrimitiveRow& row, std::span<const ExtendedInterval> args,
                     std::span<const ExprId> arg_ids) const {
    std::optional<ExtendedInterval> r = row.extended_enclosure(args);
    if (!r && args.size() == 1) {
      // As at_exact_argument: the call at its argument's exact value.
      if (const std::optional<BigRat> v = exact_reading(arg_ids[0])) {
        const ExtendedInterval point = ExtendedInterval::of(ArbBall::from_rational(*v, ev_.prec()));
        r = row.extended_enclosure(std::span<const ExtendedInterval>(&point, 1));
      }
    }
    if (!r) return args.size() == 1 && off_real_domain(row, args[0].lo, args[0].hi) ? not_real() : value(nullptr);
    if (!mpfr_equal_p(r->lo.get(), r->hi.get()) && is_step_function(row) && row.exact_value != nullptr) {
      if (std::optional<ArbBall> at_step = step_value(row, arg_ids[0])) return extended_value(ExtendedInterval::of(*at_step));
    }
    // A value that reaches no bound on one side (log of exp(−10^9), which
    // underflowed) keeps no size there; where the call has an exact reading
    // (log(exp(u)) is u), that is its value.
    if ((r->lo.is_inf() && r->lo_open) || (r->hi.is_inf() && r->hi_open)) {
      if (const std::optional<BigRat> v = exact_reading(call)) return extended_value(ExtendedInterval::of(ArbBall::from_rational(*v, ev_.prec())));
    }
    return extended_value(std::move(r));
  }

  // A call of several arguments: in the extended reading its enclosure over
  // the extended line where the row has one that answers, otherwise the
  // row's enclosure of their balls.
  Step general_call(const PrimitiveRow& row, const std::vector<const BallSlot*>& args) const {
    charge(budget_, ev_.prec() >> 8);
    // The incomplete elliptic integrals take a tenth of a second at a few
    // thousand bits, below the precision their calls are heard during:
    // the poll comes before each.
    if (Budget* b = budget_or_current(budget_); b != nullptr && ev_.prec() >= kPolledCallPrecision) b->check();
    if (extended_ && row.extended_enclosure != nullptr) {
      std::vector<ExtendedInterval> xs;
      xs.reserve(args.size());
      for (const BallSlot* a : args) xs.push_back(extended_of(*a));
      if (std::optional<ExtendedInterval> r = row.extended_enclosure(xs)) return extended_value(std::move(r));
    }
    std::vector<ArbBall> held;
    held.reserve(args.size());
    std::array<const ArbBall*, PointKernel::kMaxArgs> balls{};
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i]->interval) {
        std::optional<ArbBall> b = args[i]->interval->to_ball();
        if (!b) return value(nullptr);
        held.push_back(std::move(*b));
        balls[i] = &held.back();
      } else {
        balls[i] = args[i]->value.get();
      }
    }
    return ball_value(row.numeric_ball_general(std::span<const ArbBall* const>(balls.data(), args.size())));
  }

  // Whether a power's base, whose ball holds 0, is exactly 0 under an
  // exponent above 0: every rounding term of a sum or product widens a ball,
  // so x − 2 at an exact 2 reaches below 0, where a fractional power has no
  // real value, while the power is exactly 0. The base's exact reading
  // decides (the exact bindings as their rationals); asked only where the
  // ball has no power, so no everyday power pays for it.
  bool exactly_zero_base(ExprId base_id, const ArbBall& base, const ArbBall& exponent) const {
    if (!base.contains_zero() || mpfr_sgn(exponent.lo().get()) <= 0) return false;
    const std::optional<BigRat> v = exact_reading(base_id);
    return v && v->sign() == 0;
  }

  // A negative base to an exact exponent that is no integer (a point, or
  // written as a Rational): the principal power is not real, as the point
  // evaluators' pow gives NaN.
  static bool negative_to_fraction(const ArbBall& base, const ArbBall& exponent, bool written_fraction) {
    if (base.has_nan() || mpfr_sgn(base.hi().get()) >= 0) return false;
    return written_fraction ||
           (exponent.is_exact() && exponent.mid().is_finite() && !mpfr_integer_p(exponent.mid().get()));
  }

  // Whether every point of the argument's ball lies on the row's cut along
  // the real line, where the call's value is not real (log and sqrt below
  // 0, asin and acos past ±1, K and E past 1).
  static bool off_real_domain(const PrimitiveRow& row, const BigFloat& lo, const BigFloat& hi) {
    if (lo.is_nan() || hi.is_nan()) return false;
    switch (row.branch_cuts) {
      case BranchCuts::NegativeReals: return mpfr_sgn(hi.get()) < 0;
      case BranchCuts::RealsBeyondOne: return mpfr_cmp_si(lo.get(), 1) > 0 || mpfr_cmp_si(hi.get(), -1) < 0;
      // K and E, singular at 1, are not real anywhere past it: K(m) is
      // (K(1/m) − i·K(1 − 1/m))/√m there, and E's integrand √(1 − m·sin²θ)
      // is imaginary on an arc. Their complex balls cannot show it near 1:
      // the imaginary part is as small as m − 1 (π(m − 1)/4 for E), and the
      // enclosure of a ball of radius r there loses log2(1/(m − 1)) bits
      // besides, so that E(cosh(10^-200)) needed 3072 bits where 2048 place
      // its argument past 1.
      case BranchCuts::Unlisted:
        return row.singularities == RealSingularities::ArgumentOne && mpfr_cmp_si(lo.get(), 1) > 0;
      default: return false;
    }
  }

  // A step function's value decided exactly: its argument's exact rational
  // reading (exact bindings as their rationals), where it has one
  // (ceil(10^400/10^398) is 100).
  std::optional<ArbBall> step_value(const PrimitiveRow& row, ExprId arg) const {
    const std::optional<BigRat> v = exact_reading(arg);
    if (!v) return std::nullopt;
    const std::optional<BigRat> at = row.exact_value(*v);
    if (!at) return std::nullopt;
    return ArbBall::from_rational(*at, ev_.prec());
  }

  // The exact rational value of a node (exact bindings as their
  // rationals), kept by id for the run.
  std::optional<BigRat> exact_reading(ExprId id) const {
    return exact_rational_value(id, pool_, exact_bindings(), budget_, &exact_values_);
  }

  // A call whose enclosure refused its argument's ball, where that ball
  // holds points off the function's domain only through rounding terms
  // (sqrt(x − x), asin(x/x) at x = 3: the products add their relative
  // rounding term even where exact): the call at its argument's exact
  // rational value, where it has one.
  std::optional<ArbBall> at_exact_argument(const PrimitiveRow& row, ExprId arg) const {
    const std::optional<BigRat> v = exact_reading(arg);
    if (!v) return std::nullopt;
    const ArbBall point = ArbBall::from_rational(*v, ev_.prec());
    return (point.*row.numeric_ball)();
  }

  SymbolRationals exact_bindings() const {
    return [this](ExprId id) -> std::optional<BigRat> {
      const ArbBall* b = ev_.binding(id);
      if (b == nullptr || !b->is_exact() || !b->mid().is_finite()) return std::nullopt;
      return b->mid().to_rational();
    };
  }

  // Terms fold in order into the frame's accumulator as they arrive.
  Step advance_fold(Frame& f) {
    const auto& items =
        f.node->kind() == NodeKind::Add ? f.node->as<AddNode>().terms : f.node->as<MulNode>().factors;
    if (f.step < items.size()) return ask_value(items[f.step]);
    if (f.node->kind() == NodeKind::Add && holds_zero_inexactly(f) && cancels_exactly(f.id)) {
      return value(boxed([&] { return ArbBall::from_f64(0.0, ev_.prec()); }));
    }
    if (f.acc_interval) return extended_value(std::move(*f.acc_interval));
    return value(std::move(f.acc));
  }

  // A sum whose enclosure holds 0 through its terms' rounding only (t − t
  // with t = 10^-400 reaches both sides of 0) is exactly 0 where its exact
  // reading says so: atan2 of it at x < 0 is π, not a ball across the cut.
  static bool holds_zero_inexactly(const Frame& f) {
    if (f.acc_interval) {
      const ExtendedInterval& r = *f.acc_interval;
      return mpfr_sgn(r.lo.get()) <= 0 && mpfr_sgn(r.hi.get()) >= 0 && !mpfr_equal_p(r.lo.get(), r.hi.get());
    }
    return f.acc && f.acc->contains_zero() && !f.acc->is_exact();
  }
  bool cancels_exactly(ExprId sum) const {
    const std::optional<BigRat> v = exact_reading(sum);
    return v && v->is_zero();
  }

  // step = 2·branch + phase (0: condition, 1: value); the default follows the
  // last branch. Every branch that may apply joins the hull.
  Step advance_piecewise(Frame& f) {
    const auto& pw = f.node->as<PiecewiseNode>();
    const size_t branch = f.step / 2;
    // No branch was certainly true: the default may apply.
    if (branch >= pw.branches.size()) return ask_value(pw.default_value);
    if (f.step % 2 == 0) return ask_truth(pw.branches[branch].first);
    return ask_value(pw.branches[branch].second);
  }

  Step resume_piecewise(Frame& f, const BallSlot& child) {
    const auto& pw = f.node->as<PiecewiseNode>();
    const size_t branch = f.step / 2;
    if (branch >= pw.branches.size()) {
      // The default is taken for certain when no branch may apply.
      if (child.not_real && f.included.empty()) return not_real();
      f.included.push_back(&child);
      return finish_hull(f);
    }
    if (f.step % 2 == 0) {
      f.condition = child.truth;
      f.step += f.condition == Truth::False ? 2 : 1;
      return advance_piecewise(f);
    }
    if (child.not_real && f.condition == Truth::True && f.included.empty()) return not_real();
    f.included.push_back(&child);
    if (!has_value(child)) return value(nullptr);
    if (f.condition == Truth::True) return finish_hull(f);
    f.step += 1;
    return advance_piecewise(f);
  }

  Step finish_hull(Frame& f) {
    std::vector<const ArbBall*> balls;
    for (const BallSlot* b : f.included) {
      // A NaN branch bounds nothing, so neither can the hull.
      if (!has_value(*b) || (b->value && b->value->has_nan())) return value(nullptr);
      if (b->interval) return extended_hull_of(f.included);
      balls.push_back(b->value.get());
    }
    return value(boxed([&] { return hull(balls); }));
  }

  static Step extended_hull_of(const std::vector<const BallSlot*>& slots) {
    std::vector<ExtendedInterval> parts;
    parts.reserve(slots.size());
    for (const BallSlot* s : slots) parts.push_back(extended_of(*s));
    std::vector<const ExtendedInterval*> refs;
    for (const ExtendedInterval& x : parts) refs.push_back(&x);
    return extended_value(extended_hull(refs));
  }

  Step enter_truth(Frame& f) {
    const auto* pred = f.node->get_if<PredicateNode>();
    if (pred == nullptr) return truth(Truth::Unknown);
    const auto& args = pred->args;
    switch (pred->kind) {
      case PredicateKind::Lt:
      case PredicateKind::Le:
      case PredicateKind::Gt:
      case PredicateKind::Ge:
      case PredicateKind::Eq:
      case PredicateKind::Ne:
        if (args.empty()) fail_index_out_of_bounds(0, 0);
        return ask_value(args[0]);
      case PredicateKind::And:
      case PredicateKind::Or:
        return advance_connective(f);
      case PredicateKind::Not:
        if (args.empty()) fail_index_out_of_bounds(0, 0);
        return ask_truth(args[0]);
      case PredicateKind::True:
        return truth(Truth::True);
      case PredicateKind::False:
        return truth(Truth::False);
    }
    return truth(Truth::Unknown);
  }

  Step resume_truth(Frame& f, const BallSlot& child) {
    const auto& pred = f.node->as<PredicateNode>();
    const auto& args = pred.args;
    switch (pred.kind) {
      case PredicateKind::And:
      case PredicateKind::Or: {
        const Truth neutral = pred.kind == PredicateKind::And ? Truth::True : Truth::False;
        if (child.truth != neutral) return truth(child.truth);
        ++f.step;
        return advance_connective(f);
      }
      case PredicateKind::Not:
        return truth(negate(child.truth));
      default:
        break;
    }
    if (!has_value(child)) return truth(Truth::Unknown);
    if (f.step == 0) {
      if (args.size() < 2) fail_index_out_of_bounds(args.size(), 1);
      f.first = &child;
      f.step = 1;
      return ask_value(args[1]);
    }
    if (f.first->interval || child.interval) return truth(compare_extended(pred.kind, args[0] == args[1], *f.first, child));
    return truth(compare(pred.kind, args[0] == args[1], *f.first->value, *child.value));
  }

  Step advance_connective(Frame& f) {
    const auto& pred = f.node->as<PredicateNode>();
    if (f.step < pred.args.size()) return ask_truth(pred.args[f.step]);
    return truth(pred.kind == PredicateKind::And ? Truth::True : Truth::False);
  }

  // A relation where a side is past a ball's range: decided where the
  // intervals settle it.
  static Truth compare_extended(PredicateKind kind, bool same_node, const BallSlot& a, const BallSlot& b) {
    if (same_node) {
      const bool holds = kind == PredicateKind::Le || kind == PredicateKind::Ge || kind == PredicateKind::Eq;
      return holds ? Truth::True : Truth::False;
    }
    const IntervalOf of_a(a), of_b(b);
    const ExtendedInterval &x = of_a.get(), &y = of_b.get();
    const auto decided = [](std::optional<bool> t) { return t ? (*t ? Truth::True : Truth::False) : Truth::Unknown; };
    switch (kind) {
      case PredicateKind::Lt: return decided(extended_less(x, y, false));
      case PredicateKind::Le: return decided(extended_less(x, y, true));
      case PredicateKind::Gt: return decided(extended_less(y, x, false));
      case PredicateKind::Ge: return decided(extended_less(y, x, true));
      case PredicateKind::Eq:
      case PredicateKind::Ne: {
        // Disjoint intervals are unequal; nothing else is decided.
        const bool apart = extended_less(x, y, false) == std::optional<bool>(true) ||
                           extended_less(y, x, false) == std::optional<bool>(true);
        if (!apart) return Truth::Unknown;
        return kind == PredicateKind::Eq ? Truth::False : Truth::True;
      }
      default: return Truth::Unknown;
    }
  }

  static Truth compare(PredicateKind kind, bool same_node, const ArbBall& a, const ArbBall& b) {
    if (same_node && !a.has_nan()) {
      // One expression against itself: the same value on both sides.
      const bool holds = kind == PredicateKind::Le || kind == PredicateKind::Ge || kind == PredicateKind::Eq;
      return holds ? Truth::True : Truth::False;
    }
    switch (kind) {
      case PredicateKind::Lt: return less(a, b, false);
      case PredicateKind::Le: return less(a, b, true);
      case PredicateKind::Gt: return less(b, a, false);
      case PredicateKind::Ge: return less(b, a, true);
      case PredicateKind::Eq: return equal(a, b);
      case PredicateKind::Ne: return negate(equal(a, b));
      default: return Truth::Unknown;
    }
  }

  const BallEvaluator& ev_;
  const ExprPool& pool_;
  Budget* budget_;
  bool extended_;  // the extended reading: values no ball holds become intervals (eval_reading)
  mutable ExactValueMemo exact_values_;
};

// The slot of `id` in `mode`: with `kept`, a copy of what that memo holds
// after the walk; otherwise evaluated with a fresh memo.
BallSlot run(const BallEvaluator& ev, const ExprPool& pool, ExprId id, uint32_t mode, SlotMemo* kept,
             Budget* budget = nullptr, bool extended = false) {
  BallRun visitor(ev, pool, budget, extended);
  if (kept != nullptr) {
    const BallSlot& slot = walk(visitor, *kept, WalkKey{id, mode}, budget);
    return BallSlot{slot.value ? std::make_unique<ArbBall>(slot.value->clone()) : nullptr, slot.truth, slot.not_real,
                    slot.interval ? std::make_unique<ExtendedInterval>(*slot.interval) : nullptr};
  }
  SlotMemo memo(ev.prec());
  return std::move(walk(visitor, memo, WalkKey{id, mode}, budget));
}

}  // namespace

struct BallEvaluator::KeptResults {
  explicit KeptResults(uint32_t prec) : memo(prec) {}
  SlotMemo memo;
};

BallEvaluator::BallEvaluator(uint32_t prec) : prec_(prec) {}
BallEvaluator::~BallEvaluator() = default;
BallEvaluator::BallEvaluator(BallEvaluator&&) noexcept = default;
BallEvaluator& BallEvaluator::operator=(BallEvaluator&&) noexcept = default;

void BallEvaluator::bind(ExprId id, ArbBall ball) {
  bindings_.insert_or_assign(id, std::move(ball));
  if (kept_) kept_ = std::make_unique<KeptResults>(prec_);
}

void BallEvaluator::keep_results() {
  if (!kept_) kept_ = std::make_unique<KeptResults>(prec_);
}

size_t BallEvaluator::kept_count() const noexcept { return kept_ ? kept_->memo.size() : 0; }

void BallEvaluator::drop_kept_results() {
  if (kept_) kept_ = std::make_unique<KeptResults>(prec_);
}

const ArbBall* BallEvaluator::binding(ExprId id) const {
  auto it = bindings_.find(id);
  return it == bindings_.end() ? nullptr : &it->second;
}

std::optional<ArbBall> BallEvaluator::eval(ExprId expr, const ExprPool& pool, Budget* budget) const {
  BallSlot slot = run(*this, pool, expr, kValueMode, kept_ ? &kept_->memo : nullptr, budget);
  if (!slot.value) return std::nullopt;
  return std::move(*slot.value);
}

BallEvaluator::Reading BallEvaluator::eval_reading(ExprId expr, const ExprPool& pool, Budget* budget) const {
  BallSlot slot = run(*this, pool, expr, kValueMode, kept_ ? &kept_->memo : nullptr, budget, true);
  Reading out;
  out.not_real = slot.not_real;
  if (slot.value) out.ball.emplace(std::move(*slot.value));
  if (slot.interval) out.interval.emplace(std::move(*slot.interval));
  return out;
}

BallEvaluator::Truth BallEvaluator::eval_predicate(ExprId id, const ExprPool& pool, Budget* budget) const {
  return run(*this, pool, id, kTruthMode, kept_ ? &kept_->memo : nullptr, budget).truth;
}

namespace {

// Whether a ball is as accurate as `prec` bits should make it, up to
// kAccuracySlack bits lost along the way: its radius within 2^(slack − prec)
// of its midpoint's size, or of 1 for a ball holding 0 (sin(π) is such a
// ball at every precision).
constexpr long kAccuracySlack = 32;

bool reached_accuracy(const ArbBall& ball, uint32_t prec) {
  if (ball.is_exact()) return true;
  if (!ball.rad().is_finite() || !ball.mid().is_finite()) return false;
  const long mid_exponent = ball.contains_zero() || ball.mid().is_zero() ? 1 : ball.mid().exponent();
  return ball.rad().exponent() <= mid_exponent - static_cast<long>(prec) + kAccuracySlack;
}

}  // namespace

std::optional<ArbBall> BallEvaluator::eval_tightening(ExprId expr, const ExprPool& pool, Budget* budget) const {
  // The inputs carry prec() bits when every binding is exact and at least
  // that precise (a bound ball's functions round at its own precision).
  // Otherwise the climb starts at 128 bits or at the bindings' highest
  // precision, whichever is higher: operations on a bound ball run at its
  // precision in any case.
  uint32_t first = 128;
  bool full_inputs = true;
  for (const auto& [id, ball] : bindings_) {
    full_inputs = full_inputs && ball.is_exact() && ball.prec() >= prec_;
    first = std::max(first, ball.prec());
  }
  const uint32_t cap = static_cast<uint32_t>(std::min<uint64_t>(4ull * prec_, kMaxUserPrecision));
  std::optional<ArbBall> last;
  uint32_t prec = full_inputs ? prec_ : std::min(prec_, first);
  while (true) {
    charge(budget);
    BallEvaluator step(prec);
    for (const auto& [id, ball] : bindings_) step.bind(id, ball.clone());
    std::optional<ArbBall> ball = step.eval(expr, pool, budget);
    if (ball && !ball->has_nan()) {
      // Doubling the precision did not halve the radius: the result has
      // stopped improving.
      BigFloat twice_radius(ball->rad());
      mpfr_mul_2ui(twice_radius.get_mutable(), twice_radius.get(), 1, MPFR_RNDU);
      const bool improved = !last || !ball->rad().is_finite() || !(last->rad() < twice_radius);
      // Bindings with a radius or fewer bits bound the accuracy themselves:
      // the precision asked is as far as they go.
      const bool accurate = prec >= prec_ && (!full_inputs || reached_accuracy(*ball, prec_));
      const bool settled = ball->is_exact() || !improved || accurate;
      last = std::move(ball);
      if (settled) break;
    } else if (prec >= prec_) {
      break;  // no ball at the precision asked: more bits are no remedy
    }
    if (prec >= cap) break;
    prec = prec < prec_ ? std::min(2 * prec, prec_) : std::min(2 * prec, cap);
  }
  if (!last) return std::nullopt;
  if (last->prec() >= prec_) return last;
  return ArbBall::from_parts(BigFloat(last->mid()), BigFloat(last->rad()), prec_);
}

quorvane::Truth decide_relation_in_balls(const ExprPool& pool, ExprId relation, Budget* budget) {
  using Decided = quorvane::Truth;
  const auto* p = pool.node(relation).get_if<PredicateNode>();
  if (p == nullptr || static_cast<uint8_t>(p->kind) > static_cast<uint8_t>(PredicateKind::Ne)) return Decided::Unknown;
  for (uint32_t prec : {128u, 512u, 2048u}) {
    switch (BallEvaluator(prec).eval_predicate(relation, pool, budget)) {
      case BallEvaluator::Truth::True: return Decided::True;
      case BallEvaluator::Truth::False: return Decided::False;
      case BallEvaluator::Truth::Unknown: break;
    }
    // A side without a ball (a symbol, a domain violation) gets none at any
    // precision either.
    if (!BallEvaluator(prec).eval(p->args[0], pool, budget) || !BallEvaluator(prec).eval(p->args[1], pool, budget)) {
      break;
    }
  }
  return Decided::Unknown;
}

std::optional<double> BallEvaluator::eval_midpoint(ExprId id, const ExprPool& pool) const {
  auto v = eval(id, pool);
  if (!v) return std::nullopt;
  return v->mid_f64();
}

}  // namespace quorvane
