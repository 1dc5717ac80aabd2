#include "core/diff/diff.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/diff/diff_error.hpp"
#include "core/diff/rational.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/poly/unipoly.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// The dense shortcut is taken up to this degree. Beyond it a compact input
// (x^(2^k), a chain of squarings) would expand to a dense polynomial far
// larger than itself; the rules derive it with an answer the input's size.
constexpr uint32_t kMaxPolyExponent = 0xFFFFFFFFu;
constexpr uint64_t kMaxShortcutDegree = uint64_t{1} << 16;
constexpr uint64_t kNotPolynomial = ~uint64_t{0};

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > kNotPolynomial - 1 - b ? kNotPolynomial - 1 : a + b; }
uint64_t saturating_mul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > (kNotPolynomial - 1) / b ? kNotPolynomial - 1 : a * b;
}

// A degree bound of a node built from the variable and Integers by sums,
// products and powers with non-negative Integer exponents (the nodes UniPoly
// converts), kNotPolynomial for any other node. Deciding it bottom-up once
// per node keeps the shortcut linear (a failed conversion attempt at every
// level of a deep chain would not be).
class PolyShape {
 public:
  using Result = uint64_t;
  struct Frame {
    const ExprNode* node;
    size_t next;
    uint64_t degree;
  };

  PolyShape(ExprId var, const ExprPool& pool) : var_(var), pool_(pool) {}

  WalkStep<uint64_t> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.node = &n;
    f.next = 0;
    f.degree = 0;
    switch (n.kind()) {
      case NodeKind::Symbol: return WalkStep<uint64_t>::finish(key.id == var_ ? 1 : kNotPolynomial);
      case NodeKind::Integer: return WalkStep<uint64_t>::finish(0);
      case NodeKind::Add:
      case NodeKind::Mul: return advance(f);
      case NodeKind::Pow: {
        const auto& p = n.as<PowNode>();
        const auto* e = pool_.node(p.exponent).get_if<IntegerNode>();
        if (e == nullptr || e->value.sign() < 0 || e->value > int64_t{kMaxPolyExponent}) {
          return WalkStep<uint64_t>::finish(kNotPolynomial);
        }
        return WalkStep<uint64_t>::visit(p.base);
      }
      default: return WalkStep<uint64_t>::finish(kNotPolynomial);
    }
  }
  WalkStep<uint64_t> resume(Frame& f, uint64_t& child) {
    if (child == kNotPolynomial) return WalkStep<uint64_t>::finish(kNotPolynomial);
    switch (f.node->kind()) {
      case NodeKind::Pow: {
        const uint64_t e = pool_.node(f.node->as<PowNode>().exponent).as<IntegerNode>().value.to_u64();
        return WalkStep<uint64_t>::finish(saturating_mul(child, e));
      }
      case NodeKind::Add: f.degree = std::max(f.degree, child); break;
      default: f.degree = saturating_add(f.degree, child); break;
    }
    return advance(f);
  }

 private:
  static WalkStep<uint64_t> advance(Frame& f) {
    const std::vector<ExprId>& list = f.node->kind() == NodeKind::Add ? f.node->as<AddNode>().terms
                                                                      : f.node->as<MulNode>().factors;
    if (f.next == list.size()) return WalkStep<uint64_t>::finish(f.degree);
    return WalkStep<uint64_t>::visit(list[f.next++]);
  }

  ExprId var_;
  const ExprPool& pool_;
};

using Memo = std::unordered_map<ExprId, ExprId>;

class Deriver {
 public:
  using Result = ExprId;
  struct Frame {
    ExprId id;
    const ExprNode* node;
    size_t next;
    std::vector<ExprId> d;  // the derivatives of the children asked for so far
  };
  using Step = WalkStep<ExprId>;

  Deriver(ExprId var, ExprPool& pool, DerivationLog* log, Budget* budget)
      : var_(var), pool_(pool), log_(log), budget_(budget), on_var_(pool, var, budget) {}

  Step enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.id = key.id;
    f.node = &n;
    f.next = 0;
    f.d.clear();
    switch (n.kind()) {
      case NodeKind::Symbol:
        if (key.id == var_) return done(f, pool_.integer_i64(1), "diff_identity");
        return done(f, pool_.integer_i64(0), "diff_const");
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float:
      case NodeKind::Predicate:
      case NodeKind::Forall:
      case NodeKind::Exists:
        return done(f, pool_.integer_i64(0), "diff_const");
      default: break;
    }
    if (std::optional<ExprId> d = polynomial_derivative(key.id)) return done(f, *d, "diff_univariate_poly");
    switch (n.kind()) {
      case NodeKind::Pow: {
        const std::optional<BigRat> q = rational_value(pool_, n.as<PowNode>().exponent);
        if (!q) {
          if (!holds_variable(key.id)) return done(f, pool_.integer_i64(0), "diff_const");
          throw_non_integer_exponent(pool_, n.as<PowNode>().exponent);
        }
        if (q->is_zero()) return done(f, pool_.integer_i64(0), "power_rule_n0");
        return Step::visit(n.as<PowNode>().base);
      }
      case NodeKind::BigO: return Step::visit(n.as<BigONode>().arg);
      case NodeKind::RootSum: return Step::visit(n.as<RootSumNode>().body);
      default: return next_child(f);
    }
  }

  Step resume(Frame& f, ExprId& child) {
    f.d.push_back(child);
    const ExprNode& n = *f.node;
    switch (n.kind()) {
      case NodeKind::Pow: return power(f, n.as<PowNode>());
      case NodeKind::BigO: return done(f, pool_.big_o(child), "diff_big_o");
      case NodeKind::RootSum: {
        const auto& r = n.as<RootSumNode>();
        return done(f, pool_.root_sum(r.poly, r.var, child), "diff_root_sum");
      }
      default: return next_child(f);
    }
  }

 private:
  // The children a rule needs, in stored order: terms, factors, arguments,
  // Piecewise values then the default.
  Step next_child(Frame& f) {
    const ExprNode& n = *f.node;
    switch (n.kind()) {
      case NodeKind::Add: {
        const auto& t = n.as<AddNode>().terms;
        if (f.next < t.size()) return Step::visit(t[f.next++]);
        return done(f, pool_.add(f.d), "sum_rule");
      }
      case NodeKind::Mul: {
        const auto& m = n.as<MulNode>().factors;
        if (f.next < m.size()) return Step::visit(m[f.next++]);
        return done(f, product_rule(f.id, m, f.d), "product_rule");
      }
      case NodeKind::Func: {
        const auto& fn = n.as<FuncNode>();
        if (f.next == 0) require_commutative_arguments(pool_, fn, var_);
        if (f.next < fn.args.size()) return Step::visit(fn.args[f.next++]);
        return chain_rule(f, fn);
      }
      case NodeKind::Piecewise: {
        const auto& p = n.as<PiecewiseNode>();
        if (f.next < p.branches.size()) return Step::visit(p.branches[f.next++].second);
        if (f.next == p.branches.size()) {
          ++f.next;
          return Step::visit(p.default_value);
        }
        std::vector<std::pair<ExprId, ExprId>> branches;
        branches.reserve(p.branches.size());
        for (size_t i = 0; i < p.branches.size(); ++i) branches.emplace_back(p.branches[i].first, f.d[i]);
        return done(f, pool_.piecewise(std::move(branches), f.d.back()), "diff_piecewise");
      }
      default: contract_fail("diff: a node kind without children reached the child loop");
    }
  }

  Step power(Frame& f, const PowNode& p) {
    const BigRat q = *rational_value(pool_, p.exponent);
    const ExprId db = f.d[0];
    if (q == int64_t{1}) return done(f, db, "power_rule_n1");
    // A non-commutative base whose derivative does not commute with it has
    // no power rule for a fractional exponent.
    const std::optional<ExprId> d = power_derivative(pool_, p.base, q, db);
    if (!d) {
      if (!holds_variable(f.id)) return done(f, pool_.integer_i64(0), "diff_const");
      throw_non_integer_exponent(pool_, p.exponent);
    }
    return done(f, *d, "power_rule");
  }

  // Σ_i f_1 ⋯ df_i ⋯ f_n. A commutative product puts df_i first and the
  // others, in stored order, after it; a non-commutative one keeps df_i at
  // position i.
  ExprId product_rule(ExprId id, const std::vector<ExprId>& factors, const std::vector<ExprId>& d) {
    const size_t n = factors.size();
    if (n == 0) return pool_.integer_i64(0);
    if (n == 1) return d[0];
    const bool commutative = pool_.is_commutative(id);
    std::vector<ExprId> terms;
    terms.reserve(n);
    std::vector<ExprId> others;
    for (size_t i = 0; i < n; ++i) {
      // Each term is a product of n factors: a wide product's rule is
      // quadratic in its width, and polls as it builds its terms.
      charge(budget_, n);
      others.clear();
      if (commutative) {
        for (size_t j = 0; j < n; ++j) {
          if (j != i) others.push_back(factors[j]);
        }
        const ExprId rest = others.size() == 1 ? others[0] : pool_.mul(others);
        terms.push_back(pool_.mul({d[i], rest}));
      } else {
        others = factors;
        others[i] = d[i];
        terms.push_back(pool_.mul(others));
      }
    }
    return pool_.add(std::move(terms));
  }

  // The row's partials with the arguments' derivatives (f.d, in argument
  // order), recorded under the row's step name. A call the row cannot
  // derive is still a constant where the variable is not in it.
  Step chain_rule(Frame& f, const FuncNode& fn) {
    const PrimitiveRow* row = builtin_row(pool_.function_head(f.id));
    std::optional<ExprId> d;
    if (row != nullptr && row->partials != nullptr) d = quorvane::chain_rule(row->partials, fn.args, f.d, pool_);
    if (d) return done(f, *d, row->diff_step);
    if (!holds_variable(f.id)) return done(f, pool_.integer_i64(0), "diff_const");
    throw_unknown_function(fn.name);
  }

  // A node free of the variable differentiates to 0 whatever its functions
  // and exponents.
  bool holds_variable(ExprId id) { return on_var_.depends(id); }

  std::optional<ExprId> polynomial_derivative(ExprId id) {
    IdMemo<uint64_t> memo(shapes_);
    PolyShape shape(var_, pool_);
    if (walk(shape, memo, WalkKey{id}, budget_) > kMaxShortcutDegree) return std::nullopt;
    try {
      const UniPoly p = UniPoly::from_symbolic(id, var_, pool_, budget_);
      return p.derivative().to_expr(pool_);
    } catch (const ConversionError&) {
      return std::nullopt;  // past the size caps: the rules derive it
    }
  }

  Step done(Frame& f, ExprId d, const char* rule) {
    if (log_ != nullptr) log_->push(DerivationStep{{}, rule, f.id, d});
    return Step::finish(d);
  }

  ExprId var_;
  ExprPool& pool_;
  DerivationLog* log_;
  Budget* budget_;
  std::unordered_map<ExprId, uint64_t> shapes_;
  Dependence on_var_;
};

ExprId derive(ExprId expr, ExprId var, ExprPool& pool, DerivationLog* log, Budget* budget) {
  require_commutative_variable(pool, var);
  Memo memo;
  IdMemo<ExprId> by_id(memo);
  Deriver deriver(var, pool, log, budget);
  return walk(deriver, by_id, WalkKey{expr}, budget);
}

}  // namespace

DerivedResult diff(ExprId expr, ExprId var, ExprPool& pool, Budget* budget) {
  DerivedResult r;
  r.value = derive(expr, var, pool, &r.log, budget);
  DerivedResult s = simplify(r.value, pool, budget);
  r.log.extend(std::move(s.log));
  r.value = s.value;
  return r;
}

ExprId derive_unsimplified(ExprId expr, ExprId var, ExprPool& pool, Budget* budget) {
  return derive(expr, var, pool, nullptr, budget);
}

}  // namespace quorvane
