// to_lean(arg): the Lean 4 certificate of a DerivedResult, or of the default
// simplification of an Expr.
#include "core/lean/certificate.hpp"
#include "core/simplify/engine.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/interrupt.hpp"
#include "python/kernel/objects.hpp"
#include "python/lean/registration.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

std::string lean_certificate(const DerivedResult& result, const ExprPool& pool) {
  Budget budget = interrupt_budget();
  return plain_value_errors<ExportError>([&] { return to_lean(result, pool, &budget); });
}

namespace {

constexpr Param kParams[] = {{"arg"}};
constexpr Signature kSig{"to_lean", nullptr, SigKind::Function, kParams,
                         "Lean 4 source certifying each step of a DerivedResult's log; an Expr is simplified "
                         "first and its simplification certified."};
PyRef to_lean_fn(ModuleState& st, const BoundArgs<1>& a) {
  PyObject* arg = a[0];
  if (PyDerivedResult::check(st, arg)) {
    const DerivedValue& r = PyDerivedResult::value(arg);
    return py_str(lean_certificate(r.result, core_pool(r.pool.get())));
  }
  if (!is_expr(st, arg)) throw_type_error("to_lean() expects an Expr or DerivedResult");
  ExprObject& e = PyExpr::object(arg);
  Budget budget = interrupt_budget();
  const DerivedResult simplified = simplify(e.value.id, core_pool_of(e), &budget);
  return py_str(lean_certificate(simplified, core_pool_of(e)));
}

}  // namespace

void add_to_lean_function(ModuleBuilder& m) { m.add_function(function<kSig, to_lean_fn>()); }

}  // namespace quorvane::py
