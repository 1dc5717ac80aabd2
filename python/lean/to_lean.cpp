// to_lean(arg): the Lean 4 certificate of a DerivedResult, or of the default
// simplification of an Expr.
#include "core/lean/certificate.hpp"
#include "core/simplify/engine.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/lean/registration.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

// Turns a derivation into Lean source and returns it as a Python str. A DerivedResult already
// carries its result and its pool and goes to the core as it is; an Expr is first simplified in
// its own pool, and the derivation this gives takes the same last step.
constexpr Param kParams[] = {{"arg"}};
constexpr Signature kSig{"to_lean", nullptr, SigKind::Function, kParams,
                         "Lean 4 source certifying each step of a DerivedResult's log; an Expr is simplified "
                         "first and its simplification certified."};
PyRef to_lean_fn(ModuleState& st, const BoundArgs<1>& a) {
  PyObject* arg = a[0];
  if (PyDerivedResult::check(st, arg)) {
    const DerivedValue& r = PyDerivedResult::value(arg);
    // Ids have a meaning only within their own pool, so the pool stored beside the result is the
    // one passed on.
    return py_str(to_lean(r.result, core_pool(r.pool.get()), &st.interrupt));
  }
  if (!is_expr(st, arg)) throw_type_error("to_lean() expects an Expr or DerivedResult");
  ExprObject& e = PyExpr::object(arg);
  const DerivedResult simplified = simplify(e.value.id, core_pool_of(e), &st.interrupt);
  return py_str(to_lean(simplified, core_pool_of(e), &st.interrupt));
}

}  // namespace

void add_to_lean_function(ModuleBuilder& m) { m.add_function(function<kSig, to_lean_fn>()); }

}  // namespace quorvane::py
