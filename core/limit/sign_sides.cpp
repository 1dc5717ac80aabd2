#include "core/limit/sign_sides.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/kernel/dependence.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/strategies.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "core/zero_test/near_point.hpp"

namespace quorvane {

namespace {

struct SignedCall {
  ExprId call;
  ExprId argument;
  SignSideForm form;
  std::optional<int8_t> above, below;  // the argument's sign on each side
};

[[noreturn]] void refuse_unknown_side(ExprPool& pool, const SignedCall& c) {
  const std::string argument = to_plain_capped(pool, c.argument, 200);
  LimitError e(LimitErrorKind::NoRule, "limit could not be computed with current rules: " +
                                           to_plain_capped(pool, c.call, 200) + " is read by the sign of " + argument +
                                           " near the point, which is not known");
  e.set_remediation("give the symbols of " + argument +
                    " a domain that fixes its sign near the point (pool.symbol(name, domain=\"Positive\")), or "
                    "take a one-sided limit (dir=\"+\" or dir=\"-\") where that side's sign is known");
  throw e;
}

ExprId written_for_side(ExprPool& pool, ExprId expr, const std::vector<SignedCall>& calls, bool below,
                        Budget* budget) {
  SubstitutionMap forms;
  for (const SignedCall& c : calls) forms.emplace(c.call, c.form(pool, c.argument, *(below ? c.below : c.above)));
  return substitute(pool, expr, forms, budget);
}

}  // namespace

std::optional<ExprId> limit_at_sign_changes(ExprPool& pool, ExprId expr, ExprId var, ExprId point,
                                            LimitDirection dir, uint32_t depth, Budget* budget) {
  Dependence depends(pool, var, budget);
  std::vector<SignedCall> calls;
  search_dag(pool, expr, [&](ExprId id, const ExprNode& node) {
    const auto* f = node.get_if<FuncNode>();
    if (f == nullptr || f->args.size() != 1 || !depends.depends(id)) return SearchAnswer::Look;
    const PrimitiveRow* row = builtin_row(pool.function_head(id));
    if (row != nullptr && row->sign_side_form != nullptr) calls.push_back({id, f->args[0], row->sign_side_form, std::nullopt, std::nullopt});
    return SearchAnswer::Look;
  });
  if (calls.empty()) return std::nullopt;
  ValuesNearPoint near(pool, var, point, budget);
  std::erase_if(calls, [&](const SignedCall& c) { return !near.real_near_point(c.argument); });
  if (calls.empty()) return std::nullopt;
  for (SignedCall& c : calls) {
    const std::optional<int8_t> at = near.sign_at_point(c.argument);
    if (at && *at != 0) {
      c.above = c.below = at;
      continue;
    }
    if (dir != LimitDirection::Minus) c.above = sign_beside_point(pool, c.argument, var, point, false, budget);
    if (dir != LimitDirection::Plus) c.below = sign_beside_point(pool, c.argument, var, point, true, budget);
    if ((dir != LimitDirection::Minus && !c.above) || (dir != LimitDirection::Plus && !c.below)) {
      refuse_unknown_side(pool, c);
    }
  }
  if (dir != LimitDirection::TwoSided) {
    const ExprId side = written_for_side(pool, expr, calls, dir == LimitDirection::Minus, budget);
    return limit_rec(pool, side, var, point, dir, depth + 1, budget);
  }
  const ExprId above = written_for_side(pool, expr, calls, false, budget);
  const ExprId below = written_for_side(pool, expr, calls, true, budget);
  if (above == below) return limit_rec(pool, above, var, point, dir, depth + 1, budget);
  const ExprId from_above = limit_rec(pool, above, var, point, LimitDirection::Plus, depth + 1, budget);
  const ExprId from_below = limit_rec(pool, below, var, point, LimitDirection::Minus, depth + 1, budget);
  if (same_limit_value(pool, from_above, from_below, budget)) return from_above;
  throw_sides_differ();
}

}  // namespace quorvane
