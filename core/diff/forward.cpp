/*
 * Computes a derivative in one bottom-up pass: walk() drives the Forward visitor, whose enter
 * either finishes a node or asks for its first child, and whose resume folds a child's dual into
 * the frame and then finishes or asks for the next. Values are rebuilt beside tangents because
 * products, powers and calls need their operands' values to form their own tangents. Results are
 * memoised per node id, so a shared subexpression is derived once. The tangent is simplified only
 * after the walk has reached the root, and diff_forward then assembles the log.
 */
#include "core/diff/forward.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/diff/diff_error.hpp"
#include "core/diff/rational.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

struct Dual {
  ExprId value;
  ExprId tangent;
};

class Forward {
 public:
  using Result = Dual;
  // Sums and products fold into acc as they go; parts keeps the duals that can be combined only
  // when the last one has arrived. next is advanced when a child is requested, so during resume it
  // already points past the child being delivered.
  struct Frame {
    ExprId id;
    const ExprNode* node;
    size_t next;
    Dual acc;
    std::vector<Dual> parts;  // Piecewise branches or call arguments, in order
  };
  using Step = WalkStep<Dual>;

  Forward(ExprId var, ExprPool& pool)
      : var_(var), pool_(pool), zero_(pool.integer_i64(0)), one_(pool.integer_i64(1)), on_var_(pool, var) {}

  Step enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.id = key.id;
    f.node = &n;
    f.next = 0;
    f.parts.clear();
    switch (n.kind()) {
      case NodeKind::Symbol: return Step::finish({key.id, key.id == var_ ? one_ : zero_});
      case NodeKind::Add:
        f.acc = {zero_, zero_};
        return next_operand(f, n.as<AddNode>().terms);
      case NodeKind::Mul:
        // Starts from the empty product. For x·y by x, the pair goes from (1, 0) to (1·x, 1·1 +
        // 0·x), then to (x·y, x·0 + 1·y), which reduces to the tangent y.
        f.acc = {one_, zero_};
        return next_operand(f, n.as<MulNode>().factors);
      case NodeKind::Pow: {
        // Testing the exponent before the base is visited is what lets power() dereference its
        // rational value unchecked. The exponent itself is never walked, since a numeric one has
        // no tangent.
        if (!rational_value(pool_, n.as<PowNode>().exponent)) {
          if (!holds_variable(key.id)) return Step::finish({key.id, zero_});
          throw_forward_non_integer_exponent(pool_, n.as<PowNode>().exponent);
        }
        return Step::visit(n.as<PowNode>().base);
      }
      case NodeKind::Func: {
        // A call its row cannot derive is refused before its arguments,
        // unless the variable is not in it: then it is a constant (a call
        // of an argument count its function does not take is refused all
        // the same).
        const auto& fn = n.as<FuncNode>();
        const PrimitiveRow* row = builtin_row(pool_.function_head(key.id));
        const bool malformed = row != nullptr && !row->arity.admits(fn.args.size());
        if (row == nullptr || row->partials == nullptr || malformed) {
          if (!malformed && !holds_variable(key.id)) return Step::finish({key.id, zero_});
          throw_forward_unknown_function(fn.name);
        }
        require_commutative_arguments(pool_, fn, var_);
        return next_argument(f, *row);
      }
      case NodeKind::Piecewise: return next_branch(f);
      case NodeKind::BigO: return Step::visit(n.as<BigONode>().arg);
      case NodeKind::RootSum: return Step::visit(n.as<RootSumNode>().body);
      default: return Step::finish({key.id, zero_});  // numbers, predicates, quantifiers
    }
  }

  Step resume(Frame& f, Dual& c) {
    const ExprNode& n = *f.node;
    switch (n.kind()) {
      case NodeKind::Add:
        f.acc = {pool_.add_pair(f.acc.value, c.value), pool_.add_pair(f.acc.tangent, c.tangent)};
        return next_operand(f, n.as<AddNode>().terms);
      case NodeKind::Mul:
        // d(v·c) = dv·c + v·dc, each tangent at its factor's position.
        f.acc = {pool_.mul({f.acc.value, c.value}),
                 pool_.add_pair(pool_.mul({f.acc.value, c.tangent}), pool_.mul({f.acc.tangent, c.value}))};
        return next_operand(f, n.as<MulNode>().factors);
      case NodeKind::Pow: return Step::finish(power(f.id, n.as<PowNode>(), c));
      case NodeKind::Func:
        f.parts.push_back(c);
        return next_argument(f, *builtin_row(pool_.function_head(f.id)));
      case NodeKind::Piecewise:
        f.parts.push_back(c);
        return next_branch(f);
      case NodeKind::BigO: return Step::finish({pool_.big_o(c.value), pool_.big_o(c.tangent)});
      case NodeKind::RootSum: {
        const auto& r = n.as<RootSumNode>();
        return Step::finish({pool_.root_sum(r.poly, r.var, c.value), pool_.root_sum(r.poly, r.var, c.tangent)});
      }
      default: contract_fail("diff_forward: a leaf asked for a child");
    }
  }

 private:
  Step next_operand(Frame& f, const std::vector<ExprId>& list) {
    if (f.next < list.size()) return Step::visit(list[f.next++]);
    return Step::finish(f.acc);
  }

  // With two branches, next = 0 and 1 visit the branch values, 2 visits the default, and 3 means
  // that parts holds three duals, the default's last. Conditions are not walked; both resulting
  // piecewise nodes reuse them unchanged.
  Step next_branch(Frame& f) {
    const auto& p = f.node->as<PiecewiseNode>();
    if (f.next < p.branches.size()) return Step::visit(p.branches[f.next++].second);
    if (f.next == p.branches.size()) {
      ++f.next;
      return Step::visit(p.default_value);
    }
    std::vector<std::pair<ExprId, ExprId>> values, tangents;
    for (size_t i = 0; i < p.branches.size(); ++i) {
      values.emplace_back(p.branches[i].first, f.parts[i].value);
      tangents.emplace_back(p.branches[i].first, f.parts[i].tangent);
    }
    const Dual d = f.parts.back();
    return Step::finish({pool_.piecewise(std::move(values), d.value), pool_.piecewise(std::move(tangents), d.tangent)});
  }

  Dual power(ExprId id, const PowNode& p, const Dual& b) {
    const BigRat q = *rational_value(pool_, p.exponent);
    if (pool_.kind(p.exponent) == NodeKind::Integer) {
      // These shortcuts are limited to Integer exponents: b^0 becomes the constant 1, and b^1
      // passes the base's dual through without building a power.
      if (q.is_zero()) return {one_, zero_};
      if (q == int64_t{1}) return b;
    }
    // The rule can decline even a rational exponent, so the constant case is tested again here:
    // without the variable the original node is kept with tangent 0, otherwise the call fails.
    const std::optional<ExprId> tangent = power_derivative(pool_, b.value, q, b.tangent);
    if (!tangent) {
      if (!holds_variable(id)) return {id, zero_};
      throw_forward_non_integer_exponent(pool_, p.exponent);
    }
    return {pool_.pow(b.value, rational_to_expr(pool_, q)), *tangent};
  }

  // The arguments' duals in order, then the call's: its value over theirs,
  // its tangent the row's partials (at the values) with their tangents.
  Step next_argument(Frame& f, const PrimitiveRow& row) {
    const auto& fn = f.node->as<FuncNode>();
    if (f.next < fn.args.size()) return Step::visit(fn.args[f.next++]);
    std::vector<ExprId> values, tangents;
    values.reserve(f.parts.size());
    tangents.reserve(f.parts.size());
    for (const Dual& d : f.parts) {
      values.push_back(d.value);
      tangents.push_back(d.tangent);
    }
    // This must precede the return, which moves values into the rebuilt call. Having partials in
    // the row does not guarantee a tangent for these particular arguments, hence the second test
    // for a constant.
    const std::optional<ExprId> tangent = chain_rule(row.partials, values, tangents, pool_);
    if (!tangent) {
      if (!holds_variable(f.id)) return Step::finish({f.id, zero_});
      throw_forward_unknown_function(fn.name);
    }
    return Step::finish({pool_.func(row.head, std::move(values)), *tangent});
  }

  // A node free of the variable is a constant whatever its functions and
  // exponents.
  bool holds_variable(ExprId id) { return on_var_.depends(id); }

  ExprId var_;
  ExprPool& pool_;
  ExprId zero_;
  ExprId one_;
  // Consulted only where a rule is missing, so an expression that the rules cover entirely never
  // asks it.
  Dependence on_var_;
};

}  // namespace

DerivedResult diff_forward(ExprId expr, ExprId var, ExprPool& pool, Budget* budget) {
  require_commutative_variable(pool, var);
  std::unordered_map<ExprId, Dual> memo;
  IdMemo<Dual> by_id(memo);
  Forward forward(var, pool);
  // The memo lives for this call alone, as its tangents hold for this variable only. The root's
  // value half is dropped.
  const ExprId tangent = walk(forward, by_id, WalkKey{expr}, budget).tangent;
  DerivedResult s = simplify(tangent, pool, budget);
  DerivedResult r;
  r.value = s.value;
  r.log.push(DerivationStep{{}, "diff_forward", expr, s.value});
  r.log.extend(std::move(s.log));
  return r;
}

}  // namespace quorvane
