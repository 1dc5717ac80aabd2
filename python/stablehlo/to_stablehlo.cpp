// to_stablehlo(expr, inputs, fn_name="quorvane_fn"): the StableHLO module
// text; what it cannot express is a plain ValueError naming it.
#include "core/stablehlo/stablehlo.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/stablehlo/registration.hpp"

namespace quorvane::py {

namespace {

// Exposes the StableHLO text export to Python: the expression fixes the pool, the inputs are read
// against it, and the emitter's text is returned as a Python str.
constexpr Param kParams[] = {{"expr"}, {"inputs"}, {"fn_name", "\"quorvane_fn\""}};
constexpr Signature kSig{"to_stablehlo", nullptr, SigKind::Function, kParams,
                         "A StableHLO MLIR module of one func.func over scalar tensor<f64> arguments, one per "
                         "input, returning expr."};
PyRef to_stablehlo_fn(ModuleState& st, const BoundArgs<3>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  // The expression has to be read first, since its pool is the one the inputs are read against.
  const std::vector<ExprId> inputs = expr_list_arg(st, a[1], "inputs", pool_of(e));
  // The default name is supplied here when the argument is null. The entry in kParams repeats it
  // with inner quotes, as a Python literal, and the two must agree.
  const std::string name = a[2] != nullptr ? str_arg(a[2], "fn_name") : "quorvane_fn";
  return py_str(to_stablehlo(e.value.id, inputs, name, core_pool_of(e), &st.interrupt));
}

}  // namespace

void add_to_stablehlo_function(ModuleBuilder& m) { m.add_function(function<kSig, to_stablehlo_fn>()); }

}  // namespace quorvane::py
