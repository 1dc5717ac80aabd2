#include "core/numeric_eval/relative_error_bound.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/numeric_eval/value_rules.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

// Past this many units the bound says little.
constexpr double kMaxUnits = 0x1p20;

// The least product whose rounding residual a double always holds: the
// exact product of two doubles ends at 2^(ea + eb − 104), ea + eb at least
// its binary exponent less one, which is a multiple of the least subnormal
// 2^-1074 from a product of 2^-969 up.
constexpr double kExactResidualFloor = 0x1p-969;

bool normal_or_zero(double v) { return v == 0.0 || (std::isfinite(v) && std::fabs(v) >= DBL_MIN); }

std::optional<BoundedValue> bounded(double value, double error) {
  if (!normal_or_zero(value) || error > kMaxUnits) return std::nullopt;
  return BoundedValue{value, error};
}

// A number a double holds, told without allocating: an Integer of at most
// 53 bits, a Rational of such a numerator over a power of two, a Float of
// at most 53 bits (longer ones count as rounded).
bool number_is_double(const ExprNode& n) {
  switch (n.kind()) {
    case NodeKind::Integer: return mpz_sizeinbase(n.as<IntegerNode>().value.get(), 2) <= 53;
    case NodeKind::Rational: {
      mpq_srcptr q = n.as<RationalNode>().value.get();
      return mpz_sizeinbase(mpq_numref(q), 2) <= 53 && mpz_popcount(mpq_denref(q)) == 1;
    }
    default: return n.as<FloatNode>().value.precision() <= 53;
  }
}

// The walk, depth first; its length bounds the recursion.
class BoundWalk {
 public:
  BoundWalk(const ExprPool& pool, const EvalBindings& bindings) : pool_(pool), bindings_(bindings) {}

  std::optional<BoundedValue> read(ExprId id) {
    if (++nodes_ > kMaxBoundNodes) return std::nullopt;
    const ExprNode& n = pool_.node(id);
    switch (n.kind()) {
      case NodeKind::Symbol: {
        const auto it = bindings_.find(id);
        if (it == bindings_.end()) return std::nullopt;
        return bounded(it->second, 0);
      }
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float: {
        const std::optional<double> v = number_node_value(n);
        if (!v) return std::nullopt;
        return bounded(*v, number_is_double(n) ? 0 : 1);
      }
      case NodeKind::Add:
      case NodeKind::Mul: return fold(n);
      case NodeKind::Pow: return power_of(n.as<PowNode>());
      case NodeKind::Func: {
        const auto& f = n.as<FuncNode>();
        const PrimitiveRow* row = builtin_row(pool_.function_head(id));
        if (f.args.size() != 1 || row == nullptr || row->eval_expr == nullptr || !row->eval_expr_error) {
          return std::nullopt;
        }
        const std::optional<BoundedValue> a = read(f.args[0]);
        if (!a || a->error != 0) return std::nullopt;
        // A 0 may be an underflow (exp(-1000)), which no relative bound holds.
        const double v = row->eval_expr(a->value);
        if (v == 0.0) return std::nullopt;
        return bounded(v, *row->eval_expr_error);
      }
      default: return std::nullopt;
    }
  }

 private:
  // Terms or factors in the walk's order, from 0 or 1.
  std::optional<BoundedValue> fold(const ExprNode& n) {
    const bool sum = n.kind() == NodeKind::Add;
    const auto& items = sum ? n.as<AddNode>().terms : n.as<MulNode>().factors;
    double acc = sum ? 0.0 : 1.0, error = 0;
    bool above = false, below = false, exact = true;
    for (ExprId item : items) {
      const std::optional<BoundedValue> t = read(item);
      if (!t) return std::nullopt;
      const double next = sum ? acc + t->value : acc * t->value;
      // A product of nonzero factors that came out 0 underflowed.
      if (!normal_or_zero(next) || (!sum && next == 0.0 && acc != 0.0 && t->value != 0.0)) return std::nullopt;
      // Error-free transformations: the rounding of this one step.
      double rounding;
      if (sum) {
        const double b = next - acc;
        rounding = (acc - (next - b)) + (t->value - b);
      } else {
        rounding = std::fma(acc, t->value, -next);
      }
      // Below 2^-969 a product's residual may lie under the least
      // subnormal, and fma rounds it, to 0 among others: a rounded step
      // there looks exact.
      const double step = rounding == 0.0 && (sum || next == 0.0 || std::fabs(next) >= kExactResidualFloor) ? 0 : 1;
      // A sum's relative error is its worst term's where the terms have one
      // sign; a product's, the sum of its factors'.
      error = (sum ? std::max(error, t->error) : error + t->error) + step;
      exact = exact && t->error == 0 && step == 0;
      above = above || t->value > 0;
      below = below || t->value < 0;
      acc = next;
    }
    if (sum && above && below && !exact) return std::nullopt;
    return bounded(acc, error);
  }

  std::optional<BoundedValue> power_of(const PowNode& p) {
    const std::optional<BoundedValue> base = read(p.base);
    if (!base) return std::nullopt;
    const std::optional<BoundedValue> exponent = read(p.exponent);
    if (!exponent || exponent->error != 0) return std::nullopt;
    const double e = exponent->value;
    const double value = power(base->value, e);
    if (value == 0.0 && base->value != 0.0) return std::nullopt;  // underflowed
    // (b(1 + d))^e is b^e (1 + e·d): an integer exponent scales the base's
    // error; any other needs an exact base.
    if (e == std::trunc(e) && std::fabs(e) <= 1024) return bounded(value, std::fabs(e) * base->error + 4);
    if (base->error != 0) return std::nullopt;
    return bounded(value, 4);
  }

  const ExprPool& pool_;
  const EvalBindings& bindings_;
  int nodes_ = 0;
};

}  // namespace

std::optional<BoundedValue> relative_error_bound(ExprId expr, const EvalBindings& bindings, const ExprPool& pool) {
  return BoundWalk(pool, bindings).read(expr);
}

}  // namespace quorvane
