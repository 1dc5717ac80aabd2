// quorvane.limit: the limit of expr as var approaches point from the side
// dir names; the expression's pool serves the call, and var and point must
// belong to it (PoolError otherwise); var must be a Symbol (ValueError
// otherwise, as for diff and integrate: a limit "in" x + 1 has no meaning).
#include "core/limit/limit.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/ref.hpp"
#include "python/kernel/objects.hpp"
#include "python/limit/registration.hpp"

namespace quorvane::py {

namespace {

constexpr Param kLimitParams[] = {{"expr"}, {"var"}, {"point"}, {"dir", "None"}};
constexpr Signature kLimitSig{
    "limit", nullptr, SigKind::Function, kLimitParams,
    "Limit of expr as var approaches point: from above with dir \"+\", from below with \"-\", from both sides "
    "with None or any other text (white space around it is ignored). var must be a Symbol (ValueError "
    "otherwise). An infinite point is "
    "ExprPool.pos_infinity() or its product with -1. Other symbols are parameters taken at generic values: "
    "a leading coefficient that is a polynomial in them, not identically zero, counts as nonzero (an even "
    "power as positive), so the answer holds except at its zeros (x/(a*x + 1) at infinity is 1/a). Returns an "
    "Expr; LimitError when no rule decides or a two-sided limit meets a pole of odd order.", CallCost::Long};

// "+" and "-" alone, after Python's own stripping of Unicode white space,
// select a side; every other text is two-sided.
LimitDirection direction_arg(PyObject* value) {
  if (value == nullptr || value == Py_None) return LimitDirection::TwoSided;
  if (!PyUnicode_Check(value)) (void)str_arg(value, "dir");  // raises the argument error for dir
  // str.strip itself, not a subclass's override: the text is what counts.
  const PyRef stripped =
      PyRef::steal(PyObject_CallMethod(reinterpret_cast<PyObject*>(&PyUnicode_Type), "strip", "O", value));
  if (!stripped) throw PythonErrorSet{};
  if (PyUnicode_GetLength(stripped.get()) != 1) return LimitDirection::TwoSided;
  const Py_UCS4 c = PyUnicode_ReadChar(stripped.get(), 0);
  if (c == '+') return LimitDirection::Plus;
  if (c == '-') return LimitDirection::Minus;
  return LimitDirection::TwoSided;
}

PyRef py_limit(ModuleState& st, const BoundArgs<4>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const ExprId var = symbol_arg_in(st, a[1], "var", pool_of(e));
  const ExprId point = expr_arg_in(st, a[2], "point", pool_of(e));
  const LimitDirection dir = direction_arg(a[3]);
  const ExprId value = compute_limit(core_pool_of(e), e.value.id, var, point, dir, &st.interrupt);
  return make_expr(st, pool_of(e), value);
}

}  // namespace

void add_limit_function(ModuleBuilder& m) { m.add_function(function<kLimitSig, py_limit>()); }

}  // namespace quorvane::py
