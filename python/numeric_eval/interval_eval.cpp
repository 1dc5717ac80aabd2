/*
 * Binds each ArbBall of a Python dict to the id of its Expr key, runs the core ball evaluator on
 * the expression and wraps the resulting ball as a new Python object. The evaluator lives for one
 * call, so bindings never carry over to the next. Argument checks finish before evaluation starts,
 * and a failed one leaves by exception.
 */
#include "python/numeric_eval/interval_eval.hpp"

#include "core/numeric_eval/ball_evaluator.hpp"
#include "python/ball/ball_object.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

constexpr Param kParams[] = {{"expr"}, {"bindings"}, {"prec", "None"}};
constexpr Signature kSig{"interval_eval", nullptr, SigKind::Function, kParams,
                         "Evaluate expr rigorously in ball arithmetic, each symbol bound to an ArbBall; the result "
                         "encloses every value the expression takes over the bindings. prec defaults to 128 bits. "
                         "With no bindings, or exact ones of prec bits or more, the working precision is prec, "
                         "doubled (up to 4·prec) while the ball is not within 32 bits of prec's accuracy; "
                         "otherwise it rises to prec by doubling from 128 bits or the bindings' precision and "
                         "stops where the ball stops narrowing (the bindings bound it there).", CallCost::Long};

PyRef interval_eval(ModuleState& st, const BoundArgs<3>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  PyObject* bindings = a[1];
  if (!PyDict_Check(bindings)) with_argument("bindings", [&] { throw_conversion_error(bindings, "PyDict"); });
  // This 128 must agree with the default named in the signature's text, since the declared default
  // shows only None.
  const uint32_t prec = a.present(2) ? ball_precision_arg(a[2], "prec") : 128;
  const ExprPool& pool = core_pool_of(e);
  BallEvaluator evaluator(prec);
  PyObject *key = nullptr, *value = nullptr;
  Py_ssize_t pos = 0;
  // PyDict_Next lends its references and needs a dict that does not change size during the walk.
  // An empty dict skips the loop.
  while (PyDict_Next(bindings, &pos, &key, &value)) {
    if (!is_expr(st, key)) throw_conversion_error(key, "Expr");
    if (!PyArbBall::check(st, value)) throw_conversion_error(value, "ArbBall");
    // An id means the same symbol only within its own pool.
    if (pool_of(PyExpr::object(key)) != pool_of(e)) throw_pool_mismatch();
    // The evaluator gets a clone, so the caller's ArbBall keeps its own ball.
    evaluator.bind(PyExpr::value(key).id, PyArbBall::value(value).clone());
  }
  auto result = evaluator.eval_tightening(e.value.id, pool, &st.interrupt);
  if (!result) throw_value_error("expression could not be evaluated with ball arithmetic");
  return PyArbBall::wrap(st, std::move(*result));
}

}  // namespace

void add_interval_eval(ModuleBuilder& m) { m.add_function(function<kSig, interval_eval>()); }

}  // namespace quorvane::py
