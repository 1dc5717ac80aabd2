// The polynomial module functions that take expressions: resultant,
// subresultant_prs and poly_normal.
#include "core/poly/multipoly.hpp"
#include "core/poly/resultant.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/module_builder.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

constexpr Param kEliminationParams[] = {{"p"}, {"q"}, {"var"}};

// p, q and var of the elimination functions, all of p's pool.
struct Elimination {
  ExprObject& p;
  ExprId q;
  ExprId var;
};
// Arguments are read in order because p fixes the pool: q and var are then taken against it, so
// the three share one id space. The ids mean nothing outside that pool, and p refers into the
// caller's argument object, so an Elimination should not be kept beyond the call it was built for.
Elimination elimination_args(ModuleState& st, const BoundArgs<3>& a) {
  ExprObject& p = expr_arg(st, a[0], "p");
  ExprId q = expr_arg_in(st, a[1], "q", pool_of(p));
  return {p, q, symbol_arg_in(st, a[2], "var", pool_of(p))};
}

constexpr Signature kResultantSig{"resultant", nullptr, SigKind::Function, kEliminationParams,
                                  "The resultant of p and q with respect to `var`, an expression in the other "
                                  "symbols, with one \"Resultant\" step; raises ResultantError.", CallCost::Long};
// The result eliminates var: for p = x - y and q = x - 2 with var = x it is y - 2. It is built in
// p's pool, together with the derivation the core returns.
PyRef resultant_py(ModuleState& st, const BoundArgs<3>& a) {
  Elimination e = elimination_args(st, a);
  return make_derived_result(st, pool_of(e.p), resultant(core_pool_of(e.p), e.p.value.id, e.q, e.var, &st.interrupt));
}

constexpr Signature kPrsSig{"subresultant_prs", nullptr, SigKind::Function, kEliminationParams,
                            "The subresultant remainder sequence of two polynomials in `var` alone, the operand "
                            "of larger degree first; raises ResultantError."};
// The core returns a pair, and only its first part, the sequence, becomes the Python list; its
// expressions live in p's pool.
PyRef subresultant_prs_py(ModuleState& st, const BoundArgs<3>& a) {
  Elimination e = elimination_args(st, a);
  return expr_list_to_py(st, pool_of(e.p),
                         subresultant_prs(core_pool_of(e.p), e.p.value.id, e.q, e.var, &st.interrupt).first);
}

constexpr Param kNormalParams[] = {{"expr"}, {"vars"}};
constexpr Signature kNormalSig{"poly_normal", nullptr, SigKind::Function, kNormalParams,
                               "The expanded canonical form of an integer polynomial in `vars`; raises "
                               "ConversionError when `expr` is not one."};
// expr is read first because its pool is the one vars are read against and the one the result is
// made in. The list is moved into the core call, so vars must not be used after it.
PyRef poly_normal_py(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  std::vector<ExprId> vars = expr_list_arg(st, a[1], "vars", pool_of(e));
  return make_expr(st, pool_of(e), poly_normal(e.value.id, std::move(vars), core_pool_of(e), &st.interrupt));
}

}  // namespace

void add_poly_normal_function(ModuleBuilder& m) { m.add_function(function<kNormalSig, poly_normal_py>()); }

void add_resultant_functions(ModuleBuilder& m) {
  m.add_function(function<kResultantSig, resultant_py>());
  m.add_function(function<kPrsSig, subresultant_prs_py>());
}

}  // namespace quorvane::py
