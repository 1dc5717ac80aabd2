// The polynomial module functions that take expressions: resultant,
// subresultant_prs and poly_normal.
#include "python/binding/args.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/module_builder.hpp"
#include "python/simplify/derived_result.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/resultant.hpp"

namespace quorvane::py {

namespace {

#define QV_FAST(fn) PyObject* fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

const Param kEliminationParams[] = {{"p"}, {"q"}, {"var"}};

const Signature kResultantSig{"resultant", nullptr, SigKind::Function, kEliminationParams,
                              "The resultant of p and q with respect to `var`, an expression in the other "
                              "symbols, with one \"Resultant\" step; raises ResultantError."};
QV_FAST(resultant_py) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<3> a(kResultantSig, args, nargs, kwnames);
    ExprObject* p = expr_arg(a[0], "p");
    ExprId q = expr_arg_in(a[1], "q", p->pool);
    ExprId var = expr_arg_in(a[2], "var", p->pool);
    return make_derived_result(p->pool, resultant(core_pool_of(p), p->id, q, var)).release();
  });
}

const Signature kPrsSig{"subresultant_prs", nullptr, SigKind::Function, kEliminationParams,
                        "The subresultant remainder sequence of two polynomials in `var` alone, the operand of "
                        "larger degree first; raises ResultantError."};
QV_FAST(subresultant_prs_py) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<3> a(kPrsSig, args, nargs, kwnames);
    ExprObject* p = expr_arg(a[0], "p");
    ExprId q = expr_arg_in(a[1], "q", p->pool);
    ExprId var = expr_arg_in(a[2], "var", p->pool);
    std::vector<ExprId> sequence = subresultant_prs(core_pool_of(p), p->id, q, var).first;
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(sequence.size())));
    for (size_t i = 0; i < sequence.size(); ++i) {
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), make_expr(p->pool, sequence[i]).release());
    }
    return list.release();
  });
}

const Param kNormalParams[] = {{"expr"}, {"vars"}};
const Signature kNormalSig{"poly_normal", nullptr, SigKind::Function, kNormalParams,
                           "The expanded canonical form of an integer polynomial in `vars`; raises "
                           "ConversionError when `expr` is not one."};
QV_FAST(poly_normal_py) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kNormalSig, args, nargs, kwnames);
    ExprObject* e = expr_arg(a[0], "expr");
    std::vector<ExprId> vars = expr_list_arg(a[1], "vars", e->pool);
    return make_expr(e->pool, poly_normal(e->id, std::move(vars), core_pool_of(e))).release();
  });
}

}  // namespace

void add_poly_normal_function(ModuleBuilder& m) { m.add_function(kNormalSig, poly_normal_py); }

void add_resultant_functions(ModuleBuilder& m) {
  m.add_function(kResultantSig, resultant_py);
  m.add_function(kPrsSig, subresultant_prs_py);
}

}  // namespace quorvane::py
