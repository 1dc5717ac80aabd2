// quorvane.integrate: the expression's pool serves the call; the variable
// must belong to it (PoolError otherwise). An IntegrationError reaches
// Python through the one conversion point with its code and remediation.
#include "core/integrate/integrate.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/integrate/registration.hpp"
#include "python/kernel/objects.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

constexpr Param kIntegrateParams[] = {{"expr"}, {"var"}};
constexpr Signature kIntegrateSig{
    "integrate", nullptr, SigKind::Function, kIntegrateParams,
    "Antiderivative of expr with respect to the symbol var, without a constant of integration; returns a "
    "DerivedResult whose log names every rule or method applied, then the simplifier's steps. Raises "
    "IntegrationError when no method applies or the integrand is proven non-elementary.", CallCost::Long};

PyRef py_integrate(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const ExprId var = symbol_arg_in(st, a[1], "var", pool_of(e));
  DerivedResult r = integrate(core_pool_of(e), e.value.id, var, &st.interrupt);
  return make_derived_result(st, pool_of(e), std::move(r));
}

}  // namespace

void add_integrate_function(ModuleBuilder& m) { m.add_function(function<kIntegrateSig, py_integrate>()); }

}  // namespace quorvane::py
