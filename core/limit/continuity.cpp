#include "core/limit/continuity.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/limit/predicates.hpp"
#include "core/limit/tidy_value.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/undefined_at.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// Whether the value at the point of a call or power in the variable is not
// its limit there: a pole (log 0, 0^-k, gamma at a non-positive integer,
// tan where cos vanishes), a jump (sign, floor, ceil, round at their steps,
// atan2 on its cut), a branch we cannot read (a Piecewise), or an exponent
// or base that itself divides by zero ((1 + x)^(1/x) at 0 is e, not 1).
// Where base and exponent both vanish without a pole, their powers vanish
// like powers of the distance and the value 1 is the limit (x^x).
// Substitution is only sound where every such node is continuous.
class SubstitutionGuard {
 public:
  SubstitutionGuard(ExprPool& pool, ExprId var, ExprId point, Budget* budget)
      : pool_(pool), var_(var), point_(point), budget_(budget), depends_(pool, var, budget), undefined_(pool, budget) {}

  // Every node in the variable continuous at the point, each distinct node
  // looked at once, without recursion.
  bool continuous(ExprId root) {
    fold_values(root);
    std::vector<ExprId> order;
    std::unordered_map<ExprId, bool> answers;
    (void)search_dag(
        pool_, root,
        [&](ExprId id, const ExprNode&) {
          if (!depends_.depends(id)) return SearchAnswer::Absent;
          order.push_back(id);
          return SearchAnswer::Look;
        },
        answers, budget_);
    decide_values(order);
    for (ExprId id : order) {
      if (!node_continuous(id)) return false;
    }
    return true;
  }

 private:
  // The values at the point of every node of root, folded node by node in
  // one walk (sin(0) is 0 at once). Where a node's value is a number the
  // conditions read it as it is; a simplification of each argument of a
  // chain (tan(tan(… x)) at 0) cost the square of its depth.
  void fold_values(ExprId root) {
    auto whole = [&](ExprId id) -> std::optional<ExprId> {
      if (id == var_) return point_;
      if (!depends_.depends(id)) return id;
      return kept_whole(pool_, id);
    };
    auto finish = [&](RebuildFrame& f) {
      const ExprId r = fold_limit_node(pool_, f, budget_);
      values_.insert_or_assign(f.id, r);
      return r;
    };
    rewrite_bottom_up(pool_, root, whole, finish, budget_);
  }

  // The folded value of a node of the root (a substitution simplified per
  // node cost each level of a chain its whole sub-chain again).
  ExprId at_point(ExprId e) {
    if (auto it = values_.find(e); it != values_.end()) return it->second;
    return substitute_simplify(pool_, e, var_, point_, budget_);
  }

  // The zero test of every value the nodes' conditions may ask about, in one
  // question: nested values (sqrt(2 + sqrt(2 + …)) at each level) share
  // their balls, where a question per value evaluated its sub-chain again.
  void decide_values(const std::vector<ExprId>& nodes) {
    std::vector<ExprId> asks;
    for (ExprId id : nodes) {
      const ExprNode& node = pool_.node(id);
      if (const auto* p = node.get_if<PowNode>()) {
        asks.push_back(at_point(p->base));
        asks.push_back(at_point(p->exponent));
      } else if (const auto* f = node.get_if<FuncNode>()) {
        const PrimitiveRow* row = builtin_row(pool_.function_head(id));
        const RealSingularities kind = row == nullptr ? RealSingularities::None : row->singularities;
        if (kind == RealSingularities::ZeroOfArgument || kind == RealSingularities::CutOnNegativeAxis) {
          for (ExprId a : f->args) asks.push_back(at_point(a));
        }
      }
    }
    std::sort(asks.begin(), asks.end());
    asks.erase(std::unique(asks.begin(), asks.end()), asks.end());
    // A value that holds a literal pole (0^-1, left unfolded) divides by zero,
    // which every condition reads before asking whether it vanishes: it
    // needs no answer, and on a chain of quotients at a pole each level's
    // value holds the level below, so asking about every one cost the
    // square of the depth.
    std::unordered_map<ExprId, bool> poles;
    std::erase_if(asks, [&](ExprId v) { return holds_literal_pole(v, poles); });
    const std::vector<ZeroAnswer> answers = decide_zero_each(asks, pool_, budget_);
    for (size_t i = 0; i < asks.size(); ++i) zero_answers_.emplace(asks[i], answers[i].truth);
  }

  bool holds_literal_pole(ExprId v, std::unordered_map<ExprId, bool>& memo) const {
    return search_dag(
        pool_, v,
        [&](ExprId, const ExprNode& n) {
          const auto* p = n.get_if<PowNode>();
          if (p == nullptr) return SearchAnswer::Look;
          const std::optional<BigInt> k = integer_value(pool_, p->exponent);
          return k && k->sign() < 0 && is_zero(pool_, p->base) ? SearchAnswer::Found : SearchAnswer::Look;
        },
        memo);
  }

  // Unless certainly not zero: a value the zero test cannot place is no
  // ground for substituting.
  bool vanishes(ExprId v) {
    if (auto it = zero_answers_.find(v); it != zero_answers_.end()) return it->second != Truth::False;
    return decide_zero(v, pool_, budget_).truth != Truth::False;
  }
  // A value not proven to have one (a division by zero or a pole in it, or
  // in doubt) is no point to substitute at.
  bool divides_by_zero(ExprId v) { return undefined_.answer(v).truth != Truth::False; }

  // The node's own condition; its children are looked at on their own. A
  // call is continuous where its arguments are and its function has no
  // singularity at their values: only the functions whose row names poles,
  // steps or cuts need the values at all.
  bool node_continuous(ExprId e) {
    const ExprNode& node = pool_.node(e);
    if (node.get_if<PiecewiseNode>()) return false;
    if (const auto* p = node.get_if<PowNode>()) {
      const ExprId b = at_point(p->base), x = at_point(p->exponent);
      if (divides_by_zero(b) || divides_by_zero(x)) return false;
      if (!vanishes(b)) return true;
      // 0^0 with both sides free of poles vanishing like powers: x^x → 1.
      if (vanishes(x)) return true;
      const std::optional<BigRat> r = rational_value(pool_, x);
      return r && r->sign() > 0;
    }
    const auto* f = node.get_if<FuncNode>();
    if (f == nullptr) return true;
    const PrimitiveRow* row = builtin_row(pool_.function_head(e));
    const RealSingularities kind = row == nullptr ? RealSingularities::None : row->singularities;
    if (kind == RealSingularities::None) return true;
    std::vector<ExprId> args;
    for (ExprId a : f->args) {
      args.push_back(at_point(a));
      if (divides_by_zero(args.back())) return false;
    }
    if (kind == RealSingularities::ArgumentOne) {
      return std::none_of(args.begin(), args.end(), [&](ExprId a) { return is_exact_one_number(pool_, a); });
    }
    if (kind == RealSingularities::CutOnNegativeAxis) {
      return args.size() == 2 && (!vanishes(args[0]) || known_sign(pool_, args[1], budget_) == int8_t{1});
    }
    if (args.size() != 1) return false;
    const ExprId a = args[0];
    const std::optional<BigRat> q = rational_value(pool_, a);
    switch (kind) {
      case RealSingularities::ZeroOfArgument:
        return !vanishes(a);
      case RealSingularities::SignChange:
        return known_sign(pool_, a, budget_).has_value();
      case RealSingularities::Integers:
        return q && !q->is_integer();
      case RealSingularities::HalfIntegers:
        return q && !(*q + *q).is_integer();
      case RealSingularities::NonPositiveIntegers:
        return !(q && q->is_integer() && q->sign() <= 0);
      case RealSingularities::OddHalfPiMultiples: {
        // cos at the argument: a ball that excludes zero; an argument with
        // symbols is read as away from the poles.
        if (occurs_any_symbol(a)) return true;
        const std::optional<int8_t> c = decide_sign(pool_.func(FunctionHead::Cos, {a}), pool_, budget_);
        return c && *c != 0;
      }
      default:
        return false;
    }
  }

  bool occurs_any_symbol(ExprId e) const {
    return search_dag(pool_, e, [](ExprId, const ExprNode& node) {
      return node.kind() == NodeKind::Symbol ? SearchAnswer::Found : SearchAnswer::Look;
    });
  }

  ExprPool& pool_;
  ExprId var_, point_;
  Budget* budget_;
  Dependence depends_;
  std::unordered_map<ExprId, ExprId> values_;
  std::unordered_map<ExprId, Truth> zero_answers_;
  UndefinedAt undefined_;
};

}  // namespace

bool continuous_at(ExprPool& pool, ExprId e, ExprId var, ExprId point, Budget* budget) {
  return SubstitutionGuard(pool, var, point, budget).continuous(e);
}

}  // namespace quorvane
