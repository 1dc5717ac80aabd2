// horner(expr, var) and emit_c(expr, var, var_name="x", fn_name="eval_poly").
// A non-polynomial, or a name that is no C identifier, is a plain ValueError
// with the core's text; a var of another pool than expr's is PoolError.
#include "core/horner/horner.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/horner/registration.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

constexpr Param kHornerParams[] = {{"expr"}, {"var"}};
constexpr Signature kHornerSig{"horner", nullptr, SigKind::Function, kHornerParams,
                               "The Horner form c0 + var*(c1 + var*(...)) of an integer polynomial in var; where consecutive "
                               "exponents differ by g >= 16 the step is var**g*(...)."};
PyRef horner_fn(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const ExprId var = expr_arg_in(st, a[1], "var", pool_of(e));
  // A non-polynomial is reported as a plain ValueError here.
  const ExprId h =
      plain_value_errors<ConversionError>([&] { return horner(core_pool_of(e), e.value.id, var, &st.interrupt); });
  return make_expr(st, pool_of(e), h);
}

constexpr Param kEmitParams[] = {{"expr"}, {"var"}, {"var_name", "\"x\""}, {"fn_name", "\"eval_poly\""}};
constexpr Signature kEmitSig{"emit_c", nullptr, SigKind::Function, kEmitParams,
                             "C source of `double fn_name(double var_name)` evaluating the integer polynomial "
                             "expr in var by Horner's rule; both names must be C identifiers."};
PyRef emit_c_fn(ModuleState& st, const BoundArgs<4>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const ExprId var = expr_arg_in(st, a[1], "var", pool_of(e));
  const std::string var_name = a[2] != nullptr ? str_arg(a[2], "var_name") : "x";
  const std::string fn_name = a[3] != nullptr ? str_arg(a[3], "fn_name") : "eval_poly";
  return py_str(plain_value_errors<ConversionError>(
      [&] { return emit_c(core_pool_of(e), e.value.id, var, var_name, fn_name, &st.interrupt); }));
}

}  // namespace

void add_horner_functions(ModuleBuilder& m) {
  m.add_function(function<kHornerSig, horner_fn>());
  m.add_function(function<kEmitSig, emit_c_fn>());
}

}  // namespace quorvane::py
