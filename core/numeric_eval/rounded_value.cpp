#include "core/numeric_eval/rounded_value.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/nearest_double.hpp"
#include "core/flint/arb.hpp"
#include "core/flint/integer.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/reachable.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"

namespace quorvane {

namespace {

// The double both ends round to, when they agree. Two zeros agree: the zero
// of the ball's side when every point of it is negative (the upper end then
// rounds to -0.0), +0.0 otherwise (a ball that may hold 0 itself).
std::optional<double> agreeing(double lo, double hi) {
  if (std::isnan(lo) || std::isnan(hi) || lo != hi) return std::nullopt;
  if (lo == 0.0) return std::signbit(hi) ? -0.0 : 0.0;
  return lo;
}

std::optional<double> settled_part(const arb_t part, slong prec) {
  if (!arb_is_finite(part)) return std::nullopt;
  ArfValue lo, hi;
  arb_get_lbound_arf(lo.get_mutable(), part, prec);
  arb_get_ubound_arf(hi.get_mutable(), part, prec);
  return agreeing(arf_get_d(lo.get(), ARF_RND_NEAR), arf_get_d(hi.get(), ARF_RND_NEAR));
}

// The walk of a constant expression over one arithmetic: numbers, the
// symbols the arithmetic binds, sums, products, powers to Integer and
// Rational exponents and sqrt. Any other node, and any operation the
// arithmetic declines (an empty Value), makes the value absent.
//
// An Arith provides Value (empty: no value; *v its number) and
//   Value symbol(ExprId); integer(const BigInt&); rational(const BigRat&);
//   floating(const BigFloat&); zero(); one();
//   Value add(Value, const Value&); mul(Value, const Value&);
//   Value pow_integer(const Value&, const BigInt&);
//   Value pow_rational(const Value&, const BigRat&); Value sqrt(const Value&).
template <class Arith>
class ConstantRun {
 public:
  using Value = typename Arith::Value;
  using Result = Value;
  struct Frame {
    const ExprNode* node;
    size_t next;
    Value acc;
  };

  ConstantRun(const ExprPool& pool, Arith& arith) : pool_(pool), arith_(arith) {}

  WalkStep<Value> enter(Frame& f, WalkKey key) {
    const ExprNode& node = pool_.node(key.id);
    f.node = &node;
    f.next = 0;
    f.acc = Value();
    switch (node.kind()) {
      case NodeKind::Symbol: return WalkStep<Value>::finish(arith_.symbol(key.id));
      case NodeKind::Integer: return WalkStep<Value>::finish(arith_.integer(node.as<IntegerNode>().value));
      case NodeKind::Rational: return WalkStep<Value>::finish(arith_.rational(node.as<RationalNode>().value));
      case NodeKind::Float: return WalkStep<Value>::finish(arith_.floating(node.as<FloatNode>().value));
      case NodeKind::Add:
      case NodeKind::Mul:
        f.acc = node.kind() == NodeKind::Add ? arith_.zero() : arith_.one();
        return advance(f);
      case NodeKind::Pow: return WalkStep<Value>::visit(node.as<PowNode>().base);
      case NodeKind::Func: {
        const auto& fn = node.as<FuncNode>();
        if (pool_.function_head(key.id) != FunctionHead::Sqrt || fn.args.size() != 1) break;
        return WalkStep<Value>::visit(fn.args[0]);
      }
      default: break;
    }
    return WalkStep<Value>::finish(Value());
  }

  WalkStep<Value> resume(Frame& f, Value& child) {
    if (!child) return WalkStep<Value>::finish(Value());
    const ExprNode& node = *f.node;
    switch (node.kind()) {
      case NodeKind::Add:
        f.acc = arith_.add(std::move(f.acc), child);
        break;
      case NodeKind::Mul:
        f.acc = arith_.mul(std::move(f.acc), child);
        break;
      case NodeKind::Func: return WalkStep<Value>::finish(arith_.sqrt(child));
      default: {
        // A power: its exponent is read from its node, an Integer or a Rational.
        const ExprNode& exponent = pool_.node(node.as<PowNode>().exponent);
        if (const auto* n = exponent.get_if<IntegerNode>()) {
          return WalkStep<Value>::finish(arith_.pow_integer(child, n->value));
        }
        if (const auto* r = exponent.get_if<RationalNode>()) {
          return WalkStep<Value>::finish(arith_.pow_rational(child, r->value));
        }
        return WalkStep<Value>::finish(Value());
      }
    }
    if (!f.acc) return WalkStep<Value>::finish(Value());
    ++f.next;
    return advance(f);
  }

 private:
  WalkStep<Value> advance(Frame& f) {
    const ExprNode& node = *f.node;
    const auto& items = node.kind() == NodeKind::Add ? node.as<AddNode>().terms : node.as<MulNode>().factors;
    if (f.next < items.size()) return WalkStep<Value>::visit(items[f.next]);
    return WalkStep<Value>::finish(std::move(f.acc));
  }

  const ExprPool& pool_;
  Arith& arith_;
};

template <class Arith>
typename Arith::Value run_constant(ExprId expr, const ExprPool& pool, Arith& arith, Budget* budget) {
  ConstantRun<Arith> run(pool, arith);
  std::unordered_map<ExprId, typename Arith::Value> values;
  IdMemo<typename Arith::Value> memo(values);
  return std::move(walk(run, memo, WalkKey{expr}, budget));
}

// Arb's complex balls at one precision, constants only. b^(p/q) is the
// principal q-th root to the power p, as the module reads it; a value that
// is not finite is none.
class ComplexBalls {
 public:
  // A complex ball on the heap (an AcbValue never moves).
  using Value = std::unique_ptr<AcbValue>;

  explicit ComplexBalls(slong prec) : prec_(prec) {}

  Value symbol(ExprId) const { return nullptr; }
  Value integer(const BigInt& n) const {
    Value z = std::make_unique<AcbValue>();
    const FlintInteger v = fmpz_from_integer(n);
    acb_set_fmpz(z->get_mutable(), v.get());
    return z;
  }
  Value rational(const BigRat& q) const {
    Value z = std::make_unique<AcbValue>();
    const FlintInteger num = fmpz_from_integer(q.numerator()), den = fmpz_from_integer(q.denominator());
    arb_fmpz_div_fmpz(acb_realref(z->get_mutable()), num.get(), den.get(), prec_);
    return z;
  }
  Value floating(const BigFloat& v) const {
    if (!v.is_finite()) return nullptr;
    Value z = std::make_unique<AcbValue>();
    arf_set_mpfr(arb_midref(acb_realref(z->get_mutable())), v.get());
    return z;
  }
  Value zero() const { return std::make_unique<AcbValue>(); }
  Value one() const {
    Value z = std::make_unique<AcbValue>();
    acb_one(z->get_mutable());
    return z;
  }
  Value add(Value acc, const Value& b) const {
    acb_add(acc->get_mutable(), acc->get(), b->get(), prec_);
    return finite(std::move(acc));
  }
  Value mul(Value acc, const Value& b) const {
    acb_mul(acc->get_mutable(), acc->get(), b->get(), prec_);
    return finite(std::move(acc));
  }
  Value pow_integer(const Value& base, const BigInt& n) const {
    const FlintInteger e = fmpz_from_integer(n);
    if (fmpz_sgn(e.get()) < 0 && acb_contains_zero(base->get())) return nullptr;
    Value out = std::make_unique<AcbValue>();
    acb_pow_fmpz(out->get_mutable(), base->get(), e.get(), prec_);
    return finite(std::move(out));
  }
  Value pow_rational(const Value& base, const BigRat& exponent) const {
    if (acb_is_zero(base->get()) && exponent.sign() > 0) return zero();  // 0^(p/q) = 0
    const BigInt q = exponent.denominator();
    if (!q.fits_u64() || acb_contains_zero(base->get())) return nullptr;
    // The principal root, then its integer power: exp(p·log(b)/q).
    Value out = std::make_unique<AcbValue>();
    acb_root_ui(out->get_mutable(), base->get(), static_cast<ulong>(q.to_u64()), prec_);
    const FlintInteger p = fmpz_from_integer(exponent.numerator());
    acb_pow_fmpz(out->get_mutable(), out->get(), p.get(), prec_);
    return finite(std::move(out));
  }
  Value sqrt(const Value& base) const {
    Value out = std::make_unique<AcbValue>();
    acb_sqrt(out->get_mutable(), base->get(), prec_);
    return finite(std::move(out));
  }

 private:
  static Value finite(Value z) { return acb_is_finite(z->get()) ? std::move(z) : nullptr; }

  slong prec_;
};

// Exact rationals: a symbol is the exact value of its double; a power to a
// Rational exponent, or a square root, is a value only where it is rational
// (a positive base that is a perfect power, or 0 to a positive exponent).
// A value longer than kExactValueBits is none: the balls take it from there.
class ExactRationals {
 public:
  using Value = std::optional<BigRat>;

  explicit ExactRationals(const EvalBindings* bindings) : bindings_(bindings) {}

  Value symbol(ExprId id) const {
    if (bindings_ == nullptr) return std::nullopt;
    auto it = bindings_->find(id);
    if (it == bindings_->end() || !std::isfinite(it->second)) return std::nullopt;
    return BigFloat(it->second, 53).to_rational();
  }
  Value integer(const BigInt& n) const { return sized(BigRat(n)); }
  Value rational(const BigRat& q) const { return sized(BigRat(q)); }
  Value floating(const BigFloat& v) const {
    if (!v.is_finite()) return std::nullopt;
    return sized(v.to_rational());
  }
  Value zero() const { return BigRat(); }
  Value one() const { return BigRat(BigInt(1)); }
  Value add(Value acc, const Value& b) const {
    *acc += *b;
    return sized(std::move(*acc));
  }
  Value mul(Value acc, const Value& b) const {
    *acc *= *b;
    return sized(std::move(*acc));
  }
  Value pow_integer(const Value& base, const BigInt& n) const {
    if (base->sign() == 0) return n.sign() > 0 ? zero() : (n.sign() == 0 ? one() : Value());
    if (!n.fits_i64()) return std::nullopt;
    const int64_t k = n.to_i64();
    const uint64_t magnitude = k < 0 ? uint64_t(0) - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
    if (!fits(static_cast<double>(magnitude) * static_cast<double>(bits(*base)))) return std::nullopt;
    BigRat power = BigRat::pow(*base, magnitude);
    if (k < 0) power.invert();
    return power;
  }
  Value pow_rational(const Value& base, const BigRat& exponent) const {
    if (base->sign() == 0) return exponent.sign() > 0 ? zero() : Value();
    if (base->sign() < 0) return std::nullopt;  // the principal root is not real
    const double estimate = std::fabs(static_cast<double>(exponent.numerator().to_double())) /
                            exponent.denominator().to_double() * static_cast<double>(bits(*base));
    if (!fits(estimate)) return std::nullopt;
    return exact_rational_power(*base, exponent);
  }
  Value sqrt(const Value& base) const { return exact_rational_sqrt(*base); }

 private:
  // Past this length an exact value costs more than the balls that read it.
  static constexpr double kExactValueBits = double(1 << 20);

  static size_t bits(const BigRat& q) { return q.numerator_bits() + q.denominator_bits(); }
  static bool fits(double estimate) { return estimate <= kExactValueBits; }
  static Value sized(BigRat q) {
    if (!fits(static_cast<double>(bits(q)))) return std::nullopt;
    return q;
  }

  const EvalBindings* bindings_;
};

// The length in bits of the largest number the expression writes: an
// Integer's, a Rational's longer part, a Float's binary exponent, and an
// Integer or Rational to an Integer power as that power's length (10^2500
// as written is about 8305 bits long). Cancellation among such numbers, or
// the reduction of a function's argument, takes about that many bits more
// than the value needs.
double written_number_bits(ExprId expr, const ExprPool& pool) {
  std::unordered_set<ExprId> seen;
  add_reachable(expr, pool, seen);
  double longest = 0;
  auto number_bits = [&](ExprId id) -> double {
    if (std::optional<BigRat> q = rational_value(pool, id)) {
      return static_cast<double>(std::max(q->numerator_bits(), q->denominator_bits()));
    }
    return 0;
  };
  for (ExprId id : seen) {
    const ExprNode& node = pool.node(id);
    double b = number_bits(id);
    if (const auto* f = node.get_if<FloatNode>(); f != nullptr && f->value.is_finite() && !f->value.is_zero()) {
      b = std::fabs(static_cast<double>(f->value.exponent()));
    } else if (const auto* p = node.get_if<PowNode>()) {
      if (std::optional<BigInt> e = integer_value(pool, p->exponent)) b = std::fabs(e->to_double()) * number_bits(p->base);
    }
    longest = std::max(longest, b);
  }
  return longest;
}

// The working precisions in turn: kRoundingPrecisions, then on by factors of
// four while the input's numbers need more (their length and 128 bits), up
// to kMaxRoundingPrecision. `attempt(prec)` gives the answer or absent; the
// exact reading `exact()` is tried after the first precision (a value on a
// tie between two doubles, or a cancellation of numbers longer than the
// ladder reaches, is rational as often as not).
template <class T, class Attempt, class Exact>
std::optional<T> climb(ExprId expr, const ExprPool& pool, Attempt&& attempt, Exact&& exact) {
  uint32_t prec = 0;
  for (uint32_t p : kRoundingPrecisions) {
    prec = p;
    if (std::optional<T> v = attempt(p)) return v;
    if (p == kRoundingPrecisions[0]) {
      if (std::optional<T> v = exact()) return v;
    }
  }
  const double needed = written_number_bits(expr, pool) + 128.0;
  while (static_cast<double>(prec) < needed && prec < kMaxRoundingPrecision) {
    prec = static_cast<uint32_t>(std::min({4.0 * prec, static_cast<double>(kMaxRoundingPrecision), std::ceil(needed)}));
    if (std::optional<T> v = attempt(prec)) return v;
  }
  return std::nullopt;
}

// The exact value of the expression, where it is rational, rounded once.
std::optional<double> exact_rational_reading(ExprId expr, const EvalBindings& bindings, const ExprPool& pool,
                                             Budget* budget) {
  ExactRationals exact(&bindings);
  std::optional<BigRat> q = run_constant(expr, pool, exact, budget);
  if (!q) return std::nullopt;
  return nearest_double(*q);
}

}  // namespace

std::optional<double> settled_double(const ArbBall& ball) {
  if (ball.has_nan() || !ball.mid().is_finite() || !ball.rad().is_finite()) return std::nullopt;
  return agreeing(ball.lo().to_double(), ball.hi().to_double());
}

std::optional<double> rounded_real_value(ExprId expr, const EvalBindings& bindings, const ExprPool& pool,
                                         Budget* budget) {
  for (const auto& [id, v] : bindings) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  auto attempt = [&](uint32_t prec) -> std::optional<double> {
    BallEvaluator evaluator(prec);
    for (const auto& [id, v] : bindings) evaluator.bind(id, ArbBall::from_f64(v, prec));
    const std::optional<ArbBall> ball = evaluator.eval(expr, pool, budget);
    if (!ball) return std::nullopt;
    return settled_double(*ball);
  };
  return climb<double>(expr, pool, attempt, [&] { return exact_rational_reading(expr, bindings, pool, budget); });
}

std::optional<RoundedComplex> rounded_complex_value(ExprId expr, const ExprPool& pool, Budget* budget) {
  auto attempt = [&](uint32_t prec) -> std::optional<RoundedComplex> {
    ComplexBalls arith(static_cast<slong>(prec));
    const std::unique_ptr<AcbValue> z = run_constant(expr, pool, arith, budget);
    if (!z) return std::nullopt;
    const arb_struct* im = acb_imagref(z->get());
    const std::optional<double> re = settled_part(acb_realref(z->get()), prec);
    if (arb_is_zero(im)) {
      if (re) return RoundedComplex{*re, 0.0, true};
      return std::nullopt;
    }
    const std::optional<double> part = settled_part(im, prec);
    if (re && part) return RoundedComplex{*re, *part, false};
    return std::nullopt;
  };
  auto exact = [&]() -> std::optional<RoundedComplex> {
    const EvalBindings none;
    if (std::optional<double> re = exact_rational_reading(expr, none, pool, budget)) return RoundedComplex{*re, 0.0, true};
    return std::nullopt;
  };
  return climb<RoundedComplex>(expr, pool, attempt, exact);
}

}  // namespace quorvane
