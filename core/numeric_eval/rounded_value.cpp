#include "core/numeric_eval/rounded_value.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/base/nearest_double.hpp"
#include "core/flint/arb.hpp"
#include "core/flint/integer.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/reachable.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/constant_walk.hpp"
#include "core/numeric_eval/exact_value.hpp"
#include "core/numeric_eval/relative_error_bound.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

std::optional<double> settled_part(const arb_t part, slong prec) {
  if (!arb_is_finite(part)) return std::nullopt;
  ArfValue lo, hi;
  arb_get_lbound_arf(lo.get_mutable(), part, prec);
  arb_get_ubound_arf(hi.get_mutable(), part, prec);
  return settled_ends(arf_get_d(lo.get(), ARF_RND_NEAR), arf_get_d(hi.get(), ARF_RND_NEAR));
}

// Arb's complex balls at one precision: constants, and with `bindings`
// each bound symbol the exact value of its double. b^(p/q) is the
// principal q-th root to the power p, as the module reads it; a value that
// is not finite is none.
class ComplexBalls {
 public:
  // A complex ball on the heap (an AcbValue never moves).
  using Value = std::unique_ptr<AcbValue>;

  explicit ComplexBalls(slong prec, const EvalBindings* bindings = nullptr) : prec_(prec), bindings_(bindings) {}

  Value symbol(ExprId id) const {
    if (bindings_ == nullptr) return nullptr;
    const auto it = bindings_->find(id);
    if (it == bindings_->end() || !std::isfinite(it->second)) return nullptr;
    Value z = std::make_unique<AcbValue>();
    arb_set_d(acb_realref(z->get_mutable()), it->second);
    return z;
  }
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
  // The calls whose row has a complex enclosure (sqrt, exp, log, the
  // trigonometric and hyperbolic functions and their inverses, Γ).
  bool reads_call(FunctionHead head) const {
    const PrimitiveRow* row = builtin_row(head);
    return row != nullptr && row->complex_ball != nullptr;
  }
  Value call(FunctionHead head, const Value& argument) const {
    Value out = std::make_unique<AcbValue>();
    builtin_row(head)->complex_ball(*out, *argument, prec_);
    return finite(std::move(out));
  }
  // log(exp(u)) on the principal branch, by the balls of exp and log: u
  // itself only where u's imaginary part lies in (−π, π].
  Value log_of_exp(const Value& u) const {
    const Value e = call(FunctionHead::Exp, u);
    if (!e) return nullptr;
    return call(FunctionHead::Log, e);
  }

 private:
  static Value finite(Value z) { return acb_is_finite(z->get()) ? std::move(z) : nullptr; }

  slong prec_;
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

// The working precisions in turn: kRoundingPrecisions up to `ladder_top`,
// then on by factors of four while the input's numbers need more (their
// length and 128 bits), up to kMaxRoundingPrecision. `attempt(prec)` gives the answer or absent; the
// exact reading `exact()` is tried after the first precision (a value on a
// tie between two doubles, or a cancellation of numbers longer than the
// ladder reaches, is rational as often as not).
template <class T, class Attempt, class Exact>
std::optional<T> climb(ExprId expr, const ExprPool& pool, Attempt&& attempt, Exact&& exact,
                       uint32_t ladder_top = kRoundingPrecisions[std::size(kRoundingPrecisions) - 1]) {
  uint32_t prec = 0;
  for (uint32_t p : kRoundingPrecisions) {
    if (p > ladder_top) break;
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
  // A symbol is the exact value of its double.
  const SymbolRationals symbols = [&](ExprId id) -> std::optional<BigRat> {
    auto it = bindings.find(id);
    if (it == bindings.end() || !std::isfinite(it->second)) return std::nullopt;
    return BigFloat(it->second, 53).to_rational();
  };
  std::optional<BigRat> q = exact_rational_value(expr, pool, symbols, budget);
  if (!q) return std::nullopt;
  return nearest_double(*q);
}

}  // namespace

std::optional<double> rounded_real_value(ExprId expr, const EvalBindings& bindings, const ExprPool& pool,
                                         Budget* budget, uint32_t ladder_top) {
  for (const auto& [id, v] : bindings) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  auto attempt = [&](uint32_t prec) -> std::optional<double> {
    // Each step costs about four times the last: the poll comes between them.
    if (Budget* b = budget_or_current(budget)) b->check();
    BallEvaluator evaluator(prec);
    for (const auto& [id, v] : bindings) evaluator.bind(id, ArbBall::from_f64(v, prec));
    const BallEvaluator::Reading reading = evaluator.eval_reading(expr, pool, budget);
    if (reading.not_real) return std::numeric_limits<double>::quiet_NaN();
    if (reading.interval) return settled_double(*reading.interval);
    if (!reading.ball) return std::nullopt;
    return settled_double(*reading.ball);
  };
  return climb<double>(
      expr, pool, attempt, [&] { return exact_rational_reading(expr, bindings, pool, budget); }, ladder_top);
}

bool real_ball_value(ArbValue& out, ExprId expr, const EvalBindings& bindings, const ExprPool& pool, uint32_t prec,
                     Budget* budget) {
  ComplexBalls arith(static_cast<slong>(prec), &bindings);
  std::unordered_map<ExprId, ComplexBalls::Value> values;
  values.reserve(kMaxBoundNodes);
  const ComplexBalls::Value& z = run_constant_into(expr, pool, arith, budget, values);
  if (!z || !arb_is_zero(acb_imagref(z->get()))) return false;
  arb_set(out.get_mutable(), acb_realref(z->get()));
  return true;
}

std::optional<RoundedComplex> rounded_complex_value(ExprId expr, const ExprPool& pool, Budget* budget) {
  auto attempt = [&](uint32_t prec) -> std::optional<RoundedComplex> {
    ComplexBalls arith(static_cast<slong>(prec));
    const std::unique_ptr<AcbValue> z = run_constant(expr, pool, arith, budget);
    if (!z) return std::nullopt;
    const arb_struct* im = acb_imagref(z->get());
    const std::optional<double> re = settled_part(acb_realref(z->get()), prec);
    if (arb_is_zero(im)) {
      if (re) return RoundedComplex{{*re, 0.0}, true};
      return std::nullopt;
    }
    const std::optional<double> part = settled_part(im, prec);
    if (re && part) return RoundedComplex{{*re, *part}, false};
    return std::nullopt;
  };
  auto exact = [&]() -> std::optional<RoundedComplex> {
    const EvalBindings none;
    if (std::optional<double> re = exact_rational_reading(expr, none, pool, budget)) return RoundedComplex{{*re, 0.0}, true};
    return std::nullopt;
  };
  return climb<RoundedComplex>(expr, pool, attempt, exact);
}

}  // namespace quorvane
