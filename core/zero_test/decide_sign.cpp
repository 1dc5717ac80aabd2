#include "core/zero_test/decide_sign.hpp"

#include <array>
#include <cmath>
#include <set>
#include <utility>

#include "core/kernel/children.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/numeric_eval/exact_value.hpp"
#include "core/numeric_eval/rounded_value.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

struct SignsNearPoint::State {
  State(ExprPool& p, std::optional<ExprId> v, ExprId at, Budget* b)
      : pool(p), var(v), point(at), budget(b), domains(p, b) {
    // The domains speak of every value of the variable: of the point only
    // where it lies in the variable's domain.
    if (var) {
      const uint8_t of_var = domains.signs(*var), of_point = domains.signs(point);
      domains_hold_at_point = (of_point & ~of_var) == 0;
    }
  }

  ExprPool& pool;
  std::optional<ExprId> var;
  ExprId point;
  Budget* budget;
  SignMemo domains;
  bool domains_hold_at_point = true;
  // One evaluator per precision, made when first needed, the variable bound
  // to the point's ball there; absent where the point has no finite ball.
  std::array<std::optional<BallEvaluator>, std::size(kSignPrecisions)> balls;
  std::array<bool, std::size(kSignPrecisions)> tried{};

  BallEvaluator* evaluator(size_t level) {
    if (!tried[level]) {
      tried[level] = true;
      BallEvaluator ev(kSignPrecisions[level]);
      ev.keep_results();
      if (var) {
        std::optional<ArbBall> p = BallEvaluator(kSignPrecisions[level]).eval(point, pool, budget);
        if (!p || p->has_nan() || !p->lo().is_finite() || !p->hi().is_finite()) return nullptr;
        ev.bind(*var, std::move(*p));
      }
      balls[level].emplace(std::move(ev));
    }
    return balls[level] ? &*balls[level] : nullptr;
  }

  std::optional<int8_t> sign(ExprId e) {
    if (const std::optional<BigRat> q = rational_value(pool, e)) return static_cast<int8_t>(q->sign());
    if (holds_non_value(pool, e)) return std::nullopt;
    switch (domains_hold_at_point || !var ? domains.signs(e) : kSignUnknown) {
      case kSignPositive: return int8_t{1};
      case kSignNegative: return int8_t{-1};
      case kSignZero: return int8_t{0};
      default: break;
    }
    bool real_balls = true;
    for (size_t level = 0; level < std::size(kSignPrecisions); ++level) {
      BallEvaluator* ev = evaluator(level);
      if (ev == nullptr) break;
      const std::optional<ArbBall> b = ev->eval(e, pool, budget);
      // No real enclosure (an unbound symbol, a value off the reals, a
      // pole): no higher precision gives one.
      if (!b || b->has_nan()) {
        real_balls = false;
        break;
      }
      if (b->lo().sign() > 0) return int8_t{1};
      if (b->hi().sign() < 0) return int8_t{-1};
    }
    const ExprId value = var ? substitute(pool, e, {{*var, point}}, budget) : e;
    // A real value reached through values off the reals (sqrt(−1)^2 is −1):
    // complex balls whose imaginary part is exactly 0 and whose real part
    // rounds to a nonzero double. ((−8)^(1/3))^2 is not real and has none.
    if (!real_balls) {
      if (const std::optional<RoundedComplex> z = rounded_complex_value(value, pool, budget);
          z && z->real && z->re != 0.0) {
        return static_cast<int8_t>(z->re > 0 ? 1 : -1);
      }
    }
    // A value the balls cannot tell from 0 is 0 only where the zero test
    // proves it; one without a ball (symbols) may still be proven 0.
    if (decide_zero(value, pool, budget).truth == Truth::True) return int8_t{0};
    return std::nullopt;
  }
};

SignsNearPoint::SignsNearPoint(ExprPool& pool, ExprId var, ExprId point, Budget* budget)
    : state_(std::make_unique<State>(pool, var, point, budget)) {}
SignsNearPoint::~SignsNearPoint() = default;

std::optional<int8_t> SignsNearPoint::at_point(ExprId e) { return state_->sign(e); }

std::optional<int8_t> decide_sign(ExprId e, ExprPool& pool, Budget* budget) {
  SignsNearPoint::State state(pool, std::nullopt, 0, budget);
  return state.sign(e);
}

std::optional<PickedValue> picked_argument_value(PickedArgument pick, std::span<const ExprId> values, ExprPool& pool,
                                                 Budget* budget) {
  if (pick == PickedArgument::None || values.empty()) return std::nullopt;
  // The sign of values[i] − values[j].
  const auto sign_of_difference = [&](size_t i, size_t j) -> std::optional<int8_t> {
    const std::optional<BigRat> a = rational_value(pool, values[i]), b = rational_value(pool, values[j]);
    if (a && b) return static_cast<int8_t>((*a - *b).sign());
    return decide_sign(pool.add({values[i], pool.mul({pool.integer_i32(-1), values[j]})}), pool, budget);
  };
  const int8_t better = pick == PickedArgument::Least ? int8_t{-1} : int8_t{1};
  PickedValue picked{0, true};
  for (size_t i = 1; i < values.size(); ++i) {
    const std::optional<int8_t> s = sign_of_difference(i, picked.index);
    if (!s) return std::nullopt;
    // A value picked past the others is strictly past each of them.
    if (*s == better) picked = {i, true};
    if (*s == 0) picked.strict = false;
  }
  return picked;
}

std::optional<BigRat> step_value_between_breaks(const PrimitiveRow& row, ExprId v, ExprPool& pool, Budget* budget,
                                                StepDoubles doubles_on_a_step) {
  const bool sign_row = row.singularities == RealSingularities::SignChange;
  if ((row.step_side_value == nullptr && !sign_row) || row.exact_value == nullptr) return std::nullopt;
  std::set<ExprId> symbols;
  collect_symbols(pool, v, symbols);
  if (!symbols.empty()) return std::nullopt;
  const bool halves = row.singularities == RealSingularities::HalfIntegers;
  const std::optional<double> d = eval_expr(v, {}, pool, budget);
  if (doubles_on_a_step == StepDoubles::Skipped && d) {
    const double from_step = halves ? *d + 0.5 : *d;
    if (sign_row ? *d == 0.0 : from_step == std::floor(from_step)) return std::nullopt;
  }
  if (sign_row) {
    const std::optional<int8_t> sign = decide_sign(v, pool, budget);
    if (!sign || *sign == 0) return std::nullopt;
    return BigRat::from_i64(*sign);
  }
  if (!d || !(std::fabs(*d) < 0x1p52)) return std::nullopt;
  // The step below v, k (k − 1/2 for round), read from the double and
  // proven by v's distance to it and to the step above; one step either
  // side of the double's for a v that rounds across one.
  const int64_t guess = static_cast<int64_t>(std::floor(halves ? *d + 0.5 : *d));
  const BigRat one_half(BigInt(int64_t{1}), BigInt(int64_t{2}));
  const auto step = [&](int64_t k) { return halves ? BigRat::from_i64(k) - one_half : BigRat::from_i64(k); };
  // v's side of the steps guess − 1 … guess + 2, each asked once: a v on a
  // step (3/2 + sin(0) for round) costs the zero test, and is on no value
  // between two.
  std::array<std::optional<std::optional<int8_t>>, 4> sides;
  bool on_a_step = false;
  const auto side_of_step = [&](int64_t k) {
    std::optional<std::optional<int8_t>>& side = sides[static_cast<size_t>(k - guess + 1)];
    if (!side) side = decide_sign(pool.add({v, rational_to_expr(pool, -step(k))}), pool, budget);
    on_a_step = on_a_step || *side == int8_t{0};
    return *side;
  };
  for (const int64_t k : {guess, guess - 1, guess + 1}) {
    const bool between = side_of_step(k) == int8_t{1} && side_of_step(k + 1) == int8_t{-1};
    if (on_a_step) return std::nullopt;
    if (!between) continue;
    // Any point strictly between the two steps has the call's value there.
    if (std::optional<BigRat> there = row.exact_value(step(k) + one_half)) return there;
  }
  return std::nullopt;
}

namespace {

// k + floor(u) − floor(w) (ceil likewise), as the simplifier writes it (it
// takes the integers out of a step: ceil(r − 3/2) is ceil(r + 1/2) − 2): a
// sum of at most a number k, the call and −1 times the other. Its head, u,
// w and k.
struct StepDifference {
  FunctionHead head;
  ExprId u, w;
  BigRat k;
};

std::optional<StepDifference> difference_of_steps(ExprId e, const ExprPool& pool) {
  if (pool.kind(e) != NodeKind::Add) return std::nullopt;
  const ChildList terms(pool.node(e));
  if (terms.size() != 2 && terms.size() != 3) return std::nullopt;
  const auto step_argument = [&](ExprId t) -> std::optional<std::pair<FunctionHead, ExprId>> {
    if (pool.kind(t) != NodeKind::Func) return std::nullopt;
    const FunctionHead head = pool.function_head(t);
    const auto& args = pool.node(t).as<FuncNode>().args;
    if ((head != FunctionHead::Floor && head != FunctionHead::Ceil) || args.size() != 1) return std::nullopt;
    return std::pair{head, args[0]};
  };
  const auto negated = [&](ExprId t) -> std::optional<ExprId> {
    if (pool.kind(t) != NodeKind::Mul) return std::nullopt;
    const ChildList factors(pool.node(t));
    if (factors.size() != 2) return std::nullopt;
    for (size_t i = 0; i < 2; ++i) {
      if (const std::optional<BigRat> c = rational_value(pool, factors[i]); c && *c == BigRat::from_i64(-1)) {
        return factors[1 - i];
      }
    }
    return std::nullopt;
  };
  std::optional<BigRat> k;
  std::optional<std::pair<FunctionHead, ExprId>> plus, minus;
  for (size_t i = 0; i < terms.size(); ++i) {
    if (std::optional<BigRat> c = rational_value(pool, terms[i]); c && !k) {
      k = std::move(c);
    } else if (std::optional<std::pair<FunctionHead, ExprId>> f = step_argument(terms[i]); f && !plus) {
      plus = f;
    } else if (const std::optional<ExprId> m = negated(terms[i]); m && !minus && (minus = step_argument(*m))) {
    } else {
      return std::nullopt;
    }
  }
  if (!plus || !minus || plus->first != minus->first) return std::nullopt;
  return StepDifference{plus->first, plus->second, minus->second, k.value_or(BigRat::from_i64(0))};
}

}  // namespace

Truth decide_zero_at_every_value(ExprId e, ExprPool& pool, Budget* budget) {
  const Truth zero = decide_zero(e, pool, budget).truth;
  if (zero == Truth::True) return zero;
  std::set<ExprId> symbols;
  collect_symbols(pool, e, symbols);
  if (symbols.empty()) return zero;
  // Symbols written but cancelling ((r + 1) − r) leave a constant, which
  // decide_zero's False proves nonzero. The proofs below hold whatever it
  // answered: it may not decide ceil(r) − ceil(r − 3/2).
  const ExprId simplified = simplify_expanded(e, pool, budget).value;
  symbols.clear();
  collect_symbols(pool, simplified, symbols);
  if (symbols.empty()) return zero;
  const std::optional<int8_t> sign = decide_sign(simplified, pool, budget);
  if (sign && *sign != 0) return Truth::False;
  // floor(w + d) − floor(w) is floor(d) or floor(d) + 1 for a number d, d
  // itself where d is an integer (ceil likewise): k + floor(w + d) −
  // floor(w) is nonzero at every value of w where −k is neither
  // (floor(r + 1) and floor(r), the sides of floor(r + ceil(−x)) at 0).
  if (const std::optional<StepDifference> steps = difference_of_steps(simplified, pool)) {
    const ExprId apart =
        simplify_expanded(pool.add({steps->u, pool.mul({pool.integer_i32(-1), steps->w})}), pool, budget).value;
    const SymbolRationals no_symbols = [](ExprId) { return std::optional<BigRat>(); };
    if (const std::optional<BigRat> d = exact_rational_value(apart, pool, no_symbols, budget)) {
      const BigRat low(BigInt::fdiv(d->numerator(), d->denominator()));
      const BigRat target = -steps->k;
      const bool possible = d->is_integer() ? target == *d : (target == low || target == low + BigRat::from_i64(1));
      if (!possible) return Truth::False;
    }
  }
  return Truth::Unknown;
}

bool proven_not_real(ExprId e, const ExprPool& pool, Budget* budget) {
  const std::optional<RoundedComplex> z = rounded_complex_value(e, pool, budget);
  return z && !z->real && z->im != 0.0;
}

}  // namespace quorvane
