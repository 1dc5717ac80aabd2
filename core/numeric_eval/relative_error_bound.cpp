#include "core/numeric_eval/relative_error_bound.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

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

// The length of the odd part of a number's exact value (x = m·2^e, m odd):
// how many bits an input brings to a coincidence.
double significant_bits(double v) {
  if (v == 0.0 || !std::isfinite(v)) return 0;
  int e = 0;
  auto m = static_cast<uint64_t>(std::ldexp(std::fabs(std::frexp(v, &e)), 64));
  return 64 - std::countr_zero(m);
}
double significant_bits(mpz_srcptr n) {
  if (mpz_sgn(n) == 0) return 0;
  return static_cast<double>(mpz_sizeinbase(n, 2) - mpz_scan1(n, 0));
}
double significant_bits(const ExprNode& n) {
  switch (n.kind()) {
    case NodeKind::Integer: return significant_bits(n.as<IntegerNode>().value.get());
    case NodeKind::Rational: {
      mpq_srcptr q = n.as<RationalNode>().value.get();
      return significant_bits(mpq_numref(q)) + significant_bits(mpq_denref(q));
    }
    default: {
      mpfr_srcptr f = n.as<FloatNode>().value.get();
      return mpfr_regular_p(f) ? static_cast<double>(mpfr_min_prec(f)) : 0.0;
    }
  }
}

// How many times a power's base counts towards a coincidence: x^n, and
// x^(n/d) where x^n lies near a d-th power, take |n| times x's bits.
double exponent_weight(const ExprNode& exponent, double e) {
  if (e == std::trunc(e)) return std::clamp(std::fabs(e), 1.0, 1024.0);
  if (const auto* q = exponent.get_if<RationalNode>()) {
    return std::clamp(std::fabs(mpz_get_d(mpq_numref(q->value.get()))), 1.0, 1024.0);
  }
  return std::clamp(std::ceil(std::fabs(e)), 1.0, 1024.0);
}

// Where a walk's value follows its leaves: the walk's nodes in the order it
// reads them (depth first, a node met twice read twice), at most
// kMaxBoundNodes, so nothing is allocated.
struct Trace {
  static constexpr ExprId kNone = std::numeric_limits<ExprId>::max();

  int count = 0;
  std::array<double, kMaxBoundNodes> value{};
  std::array<double, kMaxBoundNodes> units{};  // the node's bound
  std::array<int, kMaxBoundNodes> end{};       // one past the last node read within it
  std::array<ExprId, kMaxBoundNodes> leaf{};   // a leaf's id; kNone for any other node, a leaf
                                               // whose value is 0 and one inside an exponent
  // A call that follows its argument's scaling to kLeafMove: sin, tan,
  // atan or erf at a tiny argument, where the doubles see no more than
  // c·u and a quotient by u may hide its 1 − u²/6 (abs, exactly).
  bool linear_call = false;
  // The bits a coincidence of the walk's inputs may take
  // (kCoincidenceMargin aside): each leaf's significant bits, a power's
  // base's as many times as its exponent's numerator, and twice what each
  // call's binary exponent grows past its argument's.
  double coincidence_bits = 0;
};

// A walk's double, the size its rounding is relative to, and a bound on
// that rounding in units of 2^-53 of the size.
struct ScaledValue {
  double value;
  double scale;
  double units;
};

// Which leaf a walk scales: every reading of one id, or the one leaf read
// at one place in the walk's order.
struct Scaling {
  ExprId id = Trace::kNone;
  int at = -1;
  double factor = 1.0;
};

// The walk, depth first; its length bounds the recursion. It takes each
// leaf that `scaling` names times its factor (outside exponents), and
// notes every node in `trace`, where given.
class BoundWalk {
 public:
  BoundWalk(const ExprPool& pool, const EvalBindings& bindings, Trace* trace = nullptr, Scaling scaling = {})
      : pool_(pool), bindings_(bindings), trace_(trace), scaling_(scaling) {}

  std::optional<BoundedValue> read(ExprId id) {
    const int at = nodes_;
    if (++nodes_ > kMaxBoundNodes) return std::nullopt;
    const std::optional<BoundedValue> v = read_node(id, at);
    if (v && trace_ != nullptr) {
      trace_->count = std::max(trace_->count, at + 1);
      trace_->value[at] = v->value;
      trace_->units[at] = v->error;
      trace_->end[at] = nodes_;
      if (!is_leaf(pool_.node(id)) || exponents_ > 0 || v->value == 0.0) trace_->leaf[at] = Trace::kNone;
    }
    return v;
  }

  // The walk's double with its scale: for a sum whose terms each have a
  // bound (of both signs among them: log(x)/log(2) − 10), the sum in the
  // walk's order, relative to the largest of the terms and the sum; for any
  // other node with a bound, its double, relative to itself.
  std::optional<ScaledValue> scaled(ExprId id) {
    if (const auto* sum = pool_.node(id).get_if<AddNode>()) {
      double acc = 0.0, scale = 0.0, units = 0.0;
      for (ExprId term : sum->terms) {
        const std::optional<BoundedValue> t = read(term);
        if (!t) return std::nullopt;
        acc += t->value;
        scale = std::max(scale, std::fabs(t->value));
        units += t->error + 1;
      }
      return ScaledValue{acc, std::max(scale, std::fabs(acc)), units};
    }
    const std::optional<BoundedValue> b = read(id);
    if (!b) return std::nullopt;
    return ScaledValue{b->value, std::fabs(b->value), b->error};
  }

 private:
  static bool is_leaf(const ExprNode& n) {
    switch (n.kind()) {
      case NodeKind::Symbol:
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float: return true;
      default: return false;
    }
  }

  std::optional<BoundedValue> read_node(ExprId id, int at) {
    const ExprNode& n = pool_.node(id);
    switch (n.kind()) {
      case NodeKind::Symbol: {
        const auto it = bindings_.find(id);
        if (it == bindings_.end()) return std::nullopt;
        return leaf(id, at, it->second, 0);
      }
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float: {
        const std::optional<double> v = number_node_value(n);
        if (!v) return std::nullopt;
        return leaf(id, at, *v, number_is_double(n) ? 0 : 1);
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
        if (trace_ != nullptr && scaling_.factor == 1.0) {  // the unscaled walk notes it
          const double scaled = row->eval_expr(a->value * (1 + kLeafScale));
          trace_->linear_call = trace_->linear_call || std::fabs(scaled - v * (1 + kLeafScale)) <= kLeafMove * std::fabs(v);
          // A call that grows past its argument's size pairs with its
          // reciprocal in the identities that leave the least (cosh(t) −
          // sinh(t) is e^-t, e^-2t of either): twice the growth of its
          // binary exponent. A power's or a logarithm's nearness to another
          // is relative, whatever the sizes (sqrt(x)/sqrt(y) at x, y near
          // 2^100 is as near 1 as x/y).
          if (std::isfinite(v)) {
            const int argument_size = a->value != 0.0 ? std::abs(std::ilogb(a->value)) : 0;
            trace_->coincidence_bits += 2.0 * std::max(std::abs(std::ilogb(v)) - argument_size, 0);
          }
        }
        return bounded(v, *row->eval_expr_error);
      }
      default: return std::nullopt;
    }
  }

  std::optional<BoundedValue> leaf(ExprId id, int at, double v, double error) {
    if (trace_ != nullptr) {
      trace_->leaf[at] = id;
      const ExprNode& n = pool_.node(id);
      trace_->coincidence_bits += n.kind() == NodeKind::Symbol ? significant_bits(v) : significant_bits(n);
    }
    if (exponents_ == 0 && (id == scaling_.id || at == scaling_.at)) v *= scaling_.factor;
    return bounded(v, error);
  }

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
    const double bits_before = trace_ != nullptr ? trace_->coincidence_bits : 0.0;
    const std::optional<BoundedValue> base = read(p.base);
    if (!base) return std::nullopt;
    const double base_bits = trace_ != nullptr ? trace_->coincidence_bits - bits_before : 0.0;
    ++exponents_;
    const std::optional<BoundedValue> exponent = read(p.exponent);
    --exponents_;
    if (!exponent || exponent->error != 0) return std::nullopt;
    const double e = exponent->value;
    if (trace_ != nullptr) {
      trace_->coincidence_bits += (exponent_weight(pool_.node(p.exponent), e) - 1) * base_bits;
    }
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
  Trace* trace_;
  Scaling scaling_;
  int nodes_ = 0;
  int exponents_ = 0;  // how many exponents the walk is inside
};

}  // namespace

std::optional<BoundedValue> relative_error_bound(ExprId expr, const EvalBindings& bindings, const ExprPool& pool) {
  return BoundWalk(pool, bindings).read(expr);
}

std::optional<FollowedLeaves> moves_with_every_leaf(ExprId expr, const EvalBindings& bindings, const ExprPool& pool) {
  Trace trace;
  const std::optional<ScaledValue> at = BoundWalk(pool, bindings, &trace).scaled(expr);
  if (!at || !(at->scale > 0.0) || !std::isfinite(at->scale) || trace.linear_call) return std::nullopt;
  // A move counts where it passes kLeafMove of the node's size and eight
  // times the node's bound besides: the rounding of both walks stays far
  // below it.
  const auto moved_by = [](double from, double to, double scale, double units) {
    return std::fabs(to - from) > std::max(kLeafMove, 8 * units * 0x1p-53) * scale;
  };
  // Whether the walk with `scaling` moves the whole and every node within
  // which `scaled(node)` says a scaled leaf lies.
  const auto moves = [&](Scaling scaling, const auto& scaled) {
    Trace moved;
    const std::optional<ScaledValue> to = BoundWalk(pool, bindings, &moved, scaling).scaled(expr);
    if (!to || moved.count != trace.count || !moved_by(at->value, to->value, at->scale, at->units)) return false;
    for (int node = 0; node < trace.count; ++node) {
      if (trace.leaf[node] != Trace::kNone || !scaled(node)) continue;
      if (!moved_by(trace.value[node], moved.value[node], std::fabs(trace.value[node]), trace.units[node])) return false;
    }
    return true;
  };
  bool any = false;
  for (int leaf = 0; leaf < trace.count; ++leaf) {
    const ExprId id = trace.leaf[leaf];
    if (id == Trace::kNone) continue;
    any = true;
    // This leaf alone, then every leaf of its id where the walk reads it
    // again (the first time the id is met): sin(x)/x follows each x, not
    // both at once.
    if (!moves(Scaling{Trace::kNone, leaf, 1 + kLeafScale}, [&](int node) { return node <= leaf && leaf < trace.end[node]; })) {
      return std::nullopt;
    }
    const auto begin = trace.leaf.begin(), end = begin + trace.count;
    const bool first = std::find(begin, begin + leaf, id) == begin + leaf;
    const bool again = std::find(begin + leaf + 1, end, id) != end;
    const auto holds_id = [&](int node) {
      return std::find(begin + node, begin + trace.end[node], id) != begin + trace.end[node];
    };
    if (first && again && !moves(Scaling{id, -1, 1 + kLeafScale}, holds_id)) return std::nullopt;
  }
  if (!any) return std::nullopt;
  return FollowedLeaves{at->scale, trace.coincidence_bits + kCoincidenceMargin};
}

}  // namespace quorvane
