#include "python/numeric_eval/interval_eval.hpp"

#include "core/numeric_eval/ball_evaluator.hpp"
#include "python/ball/ball_object.hpp"
#include "python/binding/args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

const Param kParams[] = {{"expr"}, {"bindings"}, {"prec", "None"}};
const Signature kSig{"interval_eval", nullptr, SigKind::Function, kParams,
                     "Evaluate expr rigorously in ball arithmetic, each symbol bound to an ArbBall; the result "
                     "encloses every value the expression takes over the bindings. prec defaults to 128 bits."};

PyObject* interval_eval(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<3> a(kSig, args, nargs, kwnames);
    ExprObject* e = expr_arg(a[0], "expr");
    PyObject* bindings = a[1];
    if (!PyDict_Check(bindings)) with_argument("bindings", [&] { throw_conversion_error(bindings, "PyDict"); });
    const uint32_t prec = a.present(2) ? ball_precision_arg(a[2], "prec") : 128;
    const ExprPool& pool = core_pool_of(e);
    BallEvaluator evaluator(prec);
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(bindings, &pos, &key, &value)) {
      if (!is_expr(key)) throw_conversion_error(key, "Expr");
      if (!is_ball(value)) throw_conversion_error(value, "ArbBall");
      // An id means the same symbol only within its own pool.
      if (as_expr(key)->pool != e->pool) throw_pool_mismatch();
      evaluator.bind(as_expr(key)->id, ball_of(value).clone());
    }
    auto result = evaluator.eval(e->id, pool);
    if (!result) throw_value_error("expression could not be evaluated with ball arithmetic");
    return make_ball(std::move(*result)).release();
  });
}

}  // namespace

void add_interval_eval(ModuleBuilder& m) { m.add_function(kSig, interval_eval); }

}  // namespace quorvane::py
