// quorvane.diff, diff_forward and grad: the expression's pool serves the
// call; the variables must belong to it (PoolError otherwise) and be Symbols
// (ValueError).
#include "core/diff/diff.hpp"
#include "core/diff/forward.hpp"
#include "core/diff/grad.hpp"
#include "core/base/contract.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/diff/registration.hpp"
#include "python/kernel/objects.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

using Differentiation = DerivedResult (*)(ExprId, ExprId, ExprPool&, Budget*);

// Converts Python arguments for three derivative routines and wraps what they return. Each call
// takes the pool from the expression, converts the variables against it, runs the core routine in
// it with the module state's interrupt as budget, and builds the result on the same pool. The two
// single-variable functions share the template differentiate, and add_diff_function registers one
// function per call, chosen by name.
constexpr Param kExprVarParams[] = {{"expr"}, {"var"}};
constexpr Signature kDiffSig{"diff", nullptr, SigKind::Function, kExprVarParams,
                             "Differentiate expr with respect to the symbol var; returns a DerivedResult whose "
                             "log names the rule applied at every node, then the simplifier's steps.", CallCost::Long};
constexpr Signature kDiffForwardSig{"diff_forward", nullptr, SigKind::Function, kExprVarParams,
                                    "Forward-mode derivative of expr with respect to var (dual numbers); returns "
                                    "a DerivedResult whose log starts with the step \"diff_forward\"."};
constexpr Param kGradParams[] = {{"expr"}, {"vars"}};
constexpr Signature kGradSig{"grad", nullptr, SigKind::Function, kGradParams,
                             "Every partial derivative of expr, one per item of vars, from one reverse-mode "
                             "sweep; returns a list of Expr."};

// Has exactly the type Differentiation, so it can be the template argument of differentiate.
DerivedResult run_diff(ExprId expr, ExprId var, ExprPool& pool, Budget* budget) {
  return diff(expr, var, pool, budget);
}
DerivedResult run_forward(ExprId expr, ExprId var, ExprPool& pool, Budget* budget) {
  return diff_forward(expr, var, pool, budget);
}

// Run is fixed at compile time, so each instantiation is a separate function that can itself be
// named as a body in function<>, with no run-time choice between modes.
template <Differentiation Run>
PyRef differentiate(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  // The expression must be converted before this line, since its pool decides which symbols are
  // accepted.
  const ExprId var = symbol_arg_in(st, a[1], "var", pool_of(e));
  DerivedResult r = Run(e.value.id, var, core_pool_of(e), &st.interrupt);
  return make_derived_result(st, pool_of(e), std::move(r));
}

// Unlike differentiate, this returns a plain list with no derivation log, and one call to grad
// serves all of vars.
PyRef py_grad(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const std::vector<ExprId> vars = symbol_list_arg(st, a[1], "vars", pool_of(e));
  return expr_list_to_py(st, pool_of(e), grad(e.value.id, vars, core_pool_of(e), &st.interrupt));
}

}  // namespace

// Names are compared exactly, so "grad" reaches the third test while "Grad" would match none and
// end in the contract failure.
void add_diff_function(ModuleBuilder& m, std::string_view name) {
  if (name == "diff") return m.add_function(function<kDiffSig, differentiate<run_diff>>());
  if (name == "diff_forward") return m.add_function(function<kDiffForwardSig, differentiate<run_forward>>());
  if (name == "grad") return m.add_function(function<kGradSig, py_grad>());
  contract_fail("add_diff_function: unknown name " + std::string(name));
}

}  // namespace quorvane::py
