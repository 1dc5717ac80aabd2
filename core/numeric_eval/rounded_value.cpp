#include "core/numeric_eval/rounded_value.hpp"

#include <cmath>
#include <memory>
#include <unordered_map>

#include "core/flint/arb.hpp"
#include "core/flint/integer.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"

namespace quorvane {

namespace {

// The double both ends round to, when they agree; two zeros of either sign
// agree as +0.0.
std::optional<double> agreeing(double lo, double hi) {
  if (std::isnan(lo) || std::isnan(hi) || lo != hi) return std::nullopt;
  return lo == 0.0 ? 0.0 : lo;
}

std::optional<double> settled_part(const arb_t part, slong prec) {
  if (!arb_is_finite(part)) return std::nullopt;
  ArfValue lo, hi;
  arb_get_lbound_arf(lo.get_mutable(), part, prec);
  arb_get_ubound_arf(hi.get_mutable(), part, prec);
  return agreeing(arf_get_d(lo.get(), ARF_RND_NEAR), arf_get_d(hi.get(), ARF_RND_NEAR));
}

// A complex ball on the heap (an AcbValue never moves); empty: no value.
using AcbBox = std::unique_ptr<AcbValue>;

// The walk of a constant expression in complex balls at one precision.
class ComplexRun {
 public:
  using Result = AcbBox;
  struct Frame {
    const ExprNode* node;
    size_t next;
    AcbBox acc;
  };

  ComplexRun(const ExprPool& pool, slong prec) : pool_(pool), prec_(prec) {}

  WalkStep<AcbBox> enter(Frame& f, WalkKey key) {
    const ExprNode& node = pool_.node(key.id);
    f.node = &node;
    f.next = 0;
    f.acc.reset();
    switch (node.kind()) {
      case NodeKind::Integer: {
        AcbBox z = std::make_unique<AcbValue>();
        const FlintInteger n = fmpz_from_integer(node.as<IntegerNode>().value);
        acb_set_fmpz(z->get_mutable(), n.get());
        return WalkStep<AcbBox>::finish(std::move(z));
      }
      case NodeKind::Rational: {
        AcbBox z = std::make_unique<AcbValue>();
        const BigRat& q = node.as<RationalNode>().value;
        const FlintInteger num = fmpz_from_integer(q.numerator()), den = fmpz_from_integer(q.denominator());
        arb_fmpz_div_fmpz(acb_realref(z->get_mutable()), num.get(), den.get(), prec_);
        return WalkStep<AcbBox>::finish(std::move(z));
      }
      case NodeKind::Float: {
        const BigFloat& v = node.as<FloatNode>().value;
        if (!v.is_finite()) return WalkStep<AcbBox>::finish(nullptr);
        AcbBox z = std::make_unique<AcbValue>();
        arf_set_mpfr(arb_midref(acb_realref(z->get_mutable())), v.get());
        return WalkStep<AcbBox>::finish(std::move(z));
      }
      case NodeKind::Add:
      case NodeKind::Mul:
        f.acc = std::make_unique<AcbValue>();
        if (node.kind() == NodeKind::Mul) acb_one(f.acc->get_mutable());
        return advance(f);
      case NodeKind::Pow:
        return WalkStep<AcbBox>::visit(node.as<PowNode>().base);
      case NodeKind::Func: {
        const auto& fn = node.as<FuncNode>();
        if (pool_.function_head(key.id) != FunctionHead::Sqrt || fn.args.size() != 1) break;
        return WalkStep<AcbBox>::visit(fn.args[0]);
      }
      default:
        break;
    }
    return WalkStep<AcbBox>::finish(nullptr);
  }

  WalkStep<AcbBox> resume(Frame& f, AcbBox& child) {
    if (!child) return WalkStep<AcbBox>::finish(nullptr);
    const ExprNode& node = *f.node;
    if (node.kind() == NodeKind::Add || node.kind() == NodeKind::Mul) {
      if (node.kind() == NodeKind::Add) {
        acb_add(f.acc->get_mutable(), f.acc->get(), child->get(), prec_);
      } else {
        acb_mul(f.acc->get_mutable(), f.acc->get(), child->get(), prec_);
      }
      ++f.next;
      return advance(f);
    }
    AcbBox out = std::make_unique<AcbValue>();
    if (node.kind() == NodeKind::Func) {
      acb_sqrt(out->get_mutable(), child->get(), prec_);
      return finished(std::move(out));
    }
    // A power: its exponent is read from its node, an Integer or a Rational.
    const ExprNode& exponent = pool_.node(node.as<PowNode>().exponent);
    if (const auto* n = exponent.get_if<IntegerNode>()) {
      const FlintInteger e = fmpz_from_integer(n->value);
      if (fmpz_sgn(e.get()) < 0 && acb_contains_zero(child->get())) return WalkStep<AcbBox>::finish(nullptr);
      acb_pow_fmpz(out->get_mutable(), child->get(), e.get(), prec_);
      return finished(std::move(out));
    }
    if (const auto* r = exponent.get_if<RationalNode>()) {
      const BigInt q = r->value.denominator();
      if (acb_is_zero(child->get()) && r->value.sign() > 0) return finished(std::move(out));  // 0^(p/q) = 0
      if (!q.fits_u64() || acb_contains_zero(child->get())) return WalkStep<AcbBox>::finish(nullptr);
      // The principal root, then its integer power: exp(p·log(b)/q).
      acb_root_ui(out->get_mutable(), child->get(), static_cast<ulong>(q.to_u64()), prec_);
      const FlintInteger p = fmpz_from_integer(r->value.numerator());
      acb_pow_fmpz(out->get_mutable(), out->get(), p.get(), prec_);
      return finished(std::move(out));
    }
    return WalkStep<AcbBox>::finish(nullptr);
  }

 private:
  WalkStep<AcbBox> advance(Frame& f) {
    const ExprNode& node = *f.node;
    const auto& items = node.kind() == NodeKind::Add ? node.as<AddNode>().terms : node.as<MulNode>().factors;
    if (f.next < items.size()) return WalkStep<AcbBox>::visit(items[f.next]);
    return finished(std::move(f.acc));
  }

  static WalkStep<AcbBox> finished(AcbBox z) {
    if (!acb_is_finite(z->get())) return WalkStep<AcbBox>::finish(nullptr);
    return WalkStep<AcbBox>::finish(std::move(z));
  }

  const ExprPool& pool_;
  slong prec_;
};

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
  for (uint32_t prec : kRoundingPrecisions) {
    BallEvaluator evaluator(prec);
    for (const auto& [id, v] : bindings) evaluator.bind(id, ArbBall::from_f64(v, prec));
    const std::optional<ArbBall> ball = evaluator.eval(expr, pool, budget);
    if (!ball) continue;
    if (std::optional<double> d = settled_double(*ball)) return d;
  }
  return std::nullopt;
}

std::optional<RoundedComplex> rounded_complex_value(ExprId expr, const ExprPool& pool, Budget* budget) {
  for (uint32_t prec : kRoundingPrecisions) {
    ComplexRun run(pool, static_cast<slong>(prec));
    std::unordered_map<ExprId, AcbBox> values;
    IdMemo<AcbBox> memo(values);
    const AcbBox& z = walk(run, memo, WalkKey{expr}, budget);
    if (!z) continue;
    const arb_struct* im = acb_imagref(z->get());
    if (arb_is_zero(im)) {
      if (std::optional<double> re = settled_part(acb_realref(z->get()), prec)) return RoundedComplex{*re, 0.0, true};
      continue;
    }
    const std::optional<double> re = settled_part(acb_realref(z->get()), prec);
    const std::optional<double> part = settled_part(im, prec);
    if (re && part) return RoundedComplex{*re, *part, false};
  }
  return std::nullopt;
}

}  // namespace quorvane
