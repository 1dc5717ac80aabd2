// eval_expr(expr, bindings): the double value of an expression under a dict of
// symbol values.
#include "python/numeric_eval/eval_expr.hpp"

#include <string>

#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/render/display.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

// The node's plain text, or for one too long to quote its kind (a call's name).
std::string node_quote(const ExprPool& pool, ExprId id) {
  // Caps the quoted text so that a large expression does not flood the error message; past it
  // to_plain throws LimitExceeded and the node is described by its kind.
  constexpr size_t kQuoteBytes = 200;
  try {
    return to_plain(pool, id, kQuoteBytes);
  } catch (const LimitExceeded&) {
    if (pool.kind(id) == NodeKind::Func) return "a call of " + pool.node(id).as<FuncNode>().name;
    return std::string("a ") + node_kind_name(pool.kind(id)) + " node";
  }
}

// "expression could not be evaluated: ..." naming the node without a value.
std::string unevaluable_text(const std::optional<Absence>& absence, const ExprPool& pool) {
  const std::string lead = "expression could not be evaluated: ";
  // Must stay ahead of the reads of absence->node and absence->cause, as an outcome without a
  // value can come without an absence.
  if (!absence) return lead + "a condition used as a value could not be decided";
  const ExprId id = absence->node;
  switch (absence->cause) {
    case AbsenceCause::UnboundSymbol: {
      const std::string& name = pool.node(id).as<SymbolNode>().name;
      // Tested before the general message, which would otherwise tell the user to bind a value to
      // infinity.
      if (is_infinity_name(name)) return lead + infinity_has_no_value("to compute with");
      return lead + "unbound variable " + name + " (give it a value in bindings)";
    }
    case AbsenceCause::NoKernel: {
      // The argument count is part of the message because a function name alone does not say which
      // form was called: "of 1 argument", "of 2 arguments".
      const FuncNode& f = pool.node(id).as<FuncNode>();
      return lead + "no numeric value for the function " + f.name + " of " + std::to_string(f.args.size()) +
             (f.args.size() == 1 ? " argument" : " arguments") + " in " + node_quote(pool, id);
    }
    case AbsenceCause::UnsupportedNode: return lead + "unsupported node " + node_quote(pool, id);
    case AbsenceCause::UndecidedCondition: return lead + "undecided condition in " + node_quote(pool, id);
  }
  // Reached when the cause matches none of the cases. The switch has no default label, so a
  // compiler can warn when an enumerator is added without its message.
  return lead + "unsupported node " + node_quote(pool, id);
}

// An int binding no double holds: the bindings are doubles, and exact
// numbers go in with subs, which eval_expr then reads exactly.
std::string int_past_double_range_text(const ExprPool& pool, ExprId key) {
  // A binding key may be an Expr of another kind than a symbol, hence the fallback to node_quote.
  const std::string name = pool.kind(key) == NodeKind::Symbol ? pool.node(key).as<SymbolNode>().name : node_quote(pool, key);
  return "int too large to convert to float: the value bound to " + name +
         " is past the double range (about 1.8e308); eval_expr takes its bindings as floats, and an exact number "
         "goes in with subs: eval_expr(subs(expr, {" + name + ": value}), {}) reads it exactly and returns the "
         "nearest float";
}

constexpr Param kEvalExprParams[] = {{"expr"}, {"bindings"}};
constexpr Signature kEvalExprSig{
    "eval_expr", nullptr, SigKind::Function, kEvalExprParams,
    "Value of `expr` as a float, with `bindings` mapping symbols (Expr) to numbers. Inside the double range it "
    "is a plain double evaluation, as a compiled function's: each operation rounds, so a value exactly on a step of "
    "floor, ceil, round or sign may read as the step beside it (floor(log(x)/log(10)) at x = 1000.0 is 2.0, "
    "log(1000)/log(10) being 3 - 2^-51 in doubles). Where a number or an intermediate value leaves the double "
    "range (10^400, exp(1000), 1e-200*1e-200), or an argument only rounded onto a point where a function changes "
    "(log(1 + x) at x = 1e-20, a step function's argument rounded onto or past a step), the value is read again in "
    "ball arithmetic from the exact numbers and the bindings' exact doubles, up to 2^18 bits, and is the float "
    "nearest to it (log(10^400) is 921.03..., exp(1000)/exp(999) is e); NaN where it is proven not real, and past "
    "the range where the balls settle nothing. An unbound symbol or a node without a numeric value is a "
    "ValueError that names it."};

// Checks go in the order bindings type, expr, then the items one by one, so the first bad item
// ends the call before anything is evaluated.
PyObject* eval_expr_fn(ModuleState& st, const BoundArgs<2>& a) {
  PyObject* dict = a[1];
  // This refusal is wrapped to name its argument, unlike the one for expr below.
  if (!PyDict_Check(dict)) with_argument("bindings", [&] { throw_conversion_error(dict, "PyDict"); });
  // A DerivedResult stands for its value; any other non-Expr is refused
  // with the bare conversion message.
  std::optional<PoolId> expr = expr_or_result(st, a[0]);
  if (!expr) throw_conversion_error(a[0], "Expr");
  PyObject* pool_object = expr->pool;
  // A snapshot of the items: a value's __float__ may change the dict.
  PyRef items = PyRef::checked(PyDict_Items(dict));
  const Py_ssize_t n = PyList_GET_SIZE(items.get());
  EvalBindings bindings;
  bindings.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // Borrowed references: `items` holds the tuples and these hold key and value, so all three
    // stay alive even if a __float__ empties the dict.
    PyObject* item = PyList_GET_ITEM(items.get(), i);
    PyObject* key = PyTuple_GET_ITEM(item, 0);
    PyObject* value = PyTuple_GET_ITEM(item, 1);
    // Has to come before PyExpr::object and PyExpr::value, which treat the key as an Expr.
    if (!is_expr(st, key)) throw_conversion_error(key, "Expr");
    // An ExprId has meaning within its own pool. The id of a key from another pool could name an
    // unrelated node here, and its value would be bound to that.
    if (pool_of(PyExpr::object(key)) != pool_object) throw_pool_mismatch();
    const double v = PyFloat_AsDouble(value);
    // Binding a symbol to -1.0 is legal, so the return value alone does not show a failure.
    if (v == -1.0 && PyErr_Occurred()) {
      // Only an int past the double range, such as 10**400, gets the longer text. An OverflowError
      // raised by another object's __float__ passes on as it is.
      if (PyLong_Check(value) && PyErr_ExceptionMatches(PyExc_OverflowError)) {
        PyErr_Clear();
        throw_overflow_error(int_past_double_range_text(core_pool(pool_object), PyExpr::value(key).id));
      }
      throw PythonErrorSet{};
    }
    bindings[PyExpr::value(key).id] = v;
  }
  const ExprPool& pool = core_pool(pool_object);
  const EvalOutcome result = eval_expr_explained(expr->id, bindings, pool, &st.interrupt);
  // A missing value is an error, but NaN is a value: it passes this test and is returned as a
  // float.
  if (!result.value) throw_value_error(unevaluable_text(result.absence, pool));
  return PyFloat_FromDouble(*result.value);
}

}  // namespace

void add_eval_functions(ModuleBuilder& m) { m.add_function(function<kEvalExprSig, eval_expr_fn>()); }

}  // namespace quorvane::py
