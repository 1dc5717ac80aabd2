// Module initialisation and the registration order of everything the module offers.
#include <atomic>
#include <cstring>

#include "python/ball/ball_object.hpp"
#include "python/numeric_eval/interval_eval.hpp"
#include "python/binding/errors.hpp"
#include "python/numeric_eval/eval_expr.hpp"
#include "python/kernel/objects.hpp"
#include "python/primitive/registry_object.hpp"
#include "python/modular/registration.hpp"
#include "python/module_builder.hpp"
#include "python/ntheory/registration.hpp"
#include "python/poly/objects.hpp"
#include "python/render/plot.hpp"
#include "python/simplify/derived_result.hpp"
#include "python/simplify/registration.hpp"
#include "core/version.hpp"

namespace quorvane::py {

void ModuleBuilder::add(const char* name, PyObject* value) {
  PyRef all = PyRef::steal(PyObject_GetAttrString(module_, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonErrorSet{};
    PyErr_Clear();
    all = PyRef::checked(PyList_New(0));
    if (PyObject_SetAttrString(module_, "__all__", all.get()) < 0) throw PythonErrorSet{};
  }
  if (!PyList_Check(all.get())) {
    PyErr_SetString(PyExc_TypeError, "__all__ must be a list");
    throw PythonErrorSet{};
  }
  PyRef text = PyRef::checked(PyUnicode_FromString(name));
  if (PyList_Append(all.get(), text.get()) < 0) {
    PyErr_Clear();
    throw ContractViolation("could not append __name__ to __all__");
  }
  if (PyObject_SetAttrString(module_, name, value) < 0) throw PythonErrorSet{};
}

void ModuleBuilder::add_function(const Signature& sig, FastMethod fn) {
  // Method definitions must outlive the function objects: process lifetime.
  auto* def = new PyMethodDef{sig.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)),
                              METH_FASTCALL | METH_KEYWORDS, keep_text(sig.docstring())};
  PyRef module_name = PyRef::checked(PyModule_GetNameObject(module_));
  PyRef function = PyRef::checked(PyCFunction_NewEx(def, module_, module_name.get()));
  PyRef name = PyRef::checked(PyObject_GetAttrString(function.get(), "__name__"));
  const char* text = PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8(name.get()) : nullptr;
  if (text == nullptr) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "function __name__ must be a str");
    throw PythonErrorSet{};
  }
  add(text, function.get());
}

void ModuleBuilder::add_noargs_function(const char* name, PyCFunction fn, const char* doc) {
  auto* def = new PyMethodDef{name, fn, METH_NOARGS, doc};
  PyRef module_name = PyRef::checked(PyModule_GetNameObject(module_));
  PyRef function = PyRef::checked(PyCFunction_NewEx(def, module_, module_name.get()));
  add(name, function.get());
}

void ModuleBuilder::add_class(PyTypeObject* type) {
  const char* dot = std::strrchr(type->tp_name, '.');
  add(dot != nullptr ? dot + 1 : type->tp_name, reinterpret_cast<PyObject*>(type));
}

namespace {

PyObject* version(PyObject*, PyObject*) { return PyUnicode_FromString(core_version()); }

}  // namespace

// The fixed order of the module surface. Each group names, in order, what the
// module registers; a name is added once the code behind it exists.
void register_module(ModuleBuilder& m) {
  // 1. version, _derived_result_context_simplify, simplify, simplify_egraph, simplify_egraph_with
  m.add_noargs_function("version", version, "version()\n--\n\nReturns the quorvane-core version string.");
  add_simplify_function(m, "_derived_result_context_simplify");
  add_simplify_function(m, "simplify");
  // 2. EgraphConfig
  // 3. simplify_with, simplify_expanded, simplify_trig, simplify_log_exp, diff, diff_forward, integrate,
  //    series, limit, sum_indefinite, sum_definite, product_indefinite, product_definite,
  //    solve_linear_recurrence_homogeneous, rsolve, verify_wz_pair, match_pattern, make_rule, subs,
  //    then the 27 elementary-function constructors sin ... elliptic_pi
  add_simplify_function(m, "simplify_with");
  add_simplify_function(m, "simplify_expanded");
  add_simplify_function(m, "simplify_trig");
  add_simplify_function(m, "simplify_log_exp");
  // diff ... verify_wz_pair go here
  add_simplify_function(m, "match_pattern");
  add_simplify_function(m, "make_rule");
  add_subs_function(m);
  add_elementary_functions(m);
  // 4. Domain, ExprPool, Expr, DerivedResult, Series, UniPoly, MultiPoly, UniPolyFactorization,
  //    MultiPolyFactorization, UniPolyFactorModP, RationalFunction, RewriteRule
  m.add_class(domain_type());
  m.add_class(pool_type());
  m.add_class(expr_type());
  m.add_class(derived_result_type());
  m.add_class(series_type());
  m.add_class(unipoly_type());
  m.add_class(multipoly_type());
  m.add_class(unipoly_factorization_type());
  m.add_class(multipoly_factorization_type());
  m.add_class(unipoly_factor_mod_p_type());
  m.add_class(rational_function_type());
  m.add_class(rewrite_rule_type());
  // 5. grad, jacobian            6. Matrix, ODE               7. lower_to_first_order
  // 8. DAE                       9. pantelides                10. Port, AcausalSystem
  // 11. resistor                 12. SensitivitySystem        13. sensitivity_system, adjoint_system
  // 14. Event, HybridODE
  // 15. compile_expr, eval_expr, jit_is_available
  add_eval_functions(m);
  // 16. CompiledFn, CompileCache, ArbBall
  m.add_class(arb_ball_type());
  // 17. interval_eval, simplify_par, horner, emit_c, collect_like_terms, simplify_pauli,
  //     simplify_clifford_orthogonal, poly_normal
  add_interval_eval(m);
  add_simplify_function(m, "simplify_par");
  // horner, emit_c go here
  add_simplify_function(m, "collect_like_terms");
  add_simplify_function(m, "simplify_pauli");
  add_simplify_function(m, "simplify_clifford_orthogonal");
  add_poly_normal_function(m);
  // 18. PrimitiveRegistry
  m.add_class(primitive_registry_type());
  // 19. piecewise, satisfiable, And, Or, Not, Forall, Exists, decide, cad_project, cad_lift, to_lean,
  //     to_stablehlo
  // 20. GbPoly, GroebnerBasis, RosenfeldGroebnerResult, DaeIndexReduction, PrimaryComponent, RegularChain,
  //     CertifiedSolution, DiophantineSolution
  // 21. solve_numerical, diophantine, solve, triangularize, primary_decomposition, radical,
  //     rosenfeld_groebner, dae_index_reduce, resultant, subresultant_prs, sparse_interp_univariate,
  //     sparse_interp, gcd_sparse
  // solve_numerical ... dae_index_reduce go here
  add_resultant_functions(m);
  // sparse_interp_univariate, sparse_interp, gcd_sparse go here
  // 22. RootInterval
  // 23. real_roots, refine_root, factor_univariate_mod_p, lat_lll_reduce_rows, guess_relation
  add_factor_mod_p_functions(m);
  add_lattice_functions(m);
  add_relation_functions(m);
  // 24. MultiPolyFp
  m.add_class(multipoly_fp_type());
  // 25. modular_reduce, modular_lift_crt, modular_rational_reconstruction, modular_mignotte_bound,
  //     modular_select_lucky_prime
  add_modular_functions(m);
  // 26. DirichletChi
  m.add_class(dirichlet_chi_type());
  // 27. nt_isprime, nt_factorint, nt_nextprime, nt_totient, nt_jacobi, nt_nthroot_mod, nt_discrete_log,
  //     plot_svg, plot_dot
  add_number_theory_functions(m);
  add_plot_functions(m);
  // 28. the 34 exception types
  m.add("QuorvaneError", quorvane_error_type());
  for (int i = 0; i < kErrorAreaCount; ++i) {
    auto area = static_cast<ErrorArea>(i);
    m.add(area_exception_attribute(area), area_exception_type(area));
  }
  // 29.
  m.add("HAS_EGRAPH", Py_True);
}

}  // namespace quorvane::py

namespace {

PyModuleDef g_module_def = {
    PyModuleDef_HEAD_INIT, "quorvane", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};
PyObject* g_module = nullptr;
std::atomic<int64_t> g_interpreter{-1};

}  // namespace

PyMODINIT_FUNC PyInit_quorvane() {
  using namespace quorvane::py;
  return call_frame([]() -> PyObject* {
    int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) throw PythonErrorSet{};
    int64_t expected = -1;
    if (!g_interpreter.compare_exchange_strong(expected, id) && expected != id) {
      PyErr_SetString(PyExc_ImportError,
                      "quorvane does not support sub-interpreters: it is already initialised in another interpreter");
      throw PythonErrorSet{};
    }
    if (g_module != nullptr) return PyRef::borrow(g_module).release();
    PyRef module = PyRef::checked(PyModule_Create(&g_module_def));
    ModuleBuilder builder(module.get());
    register_module(builder);
    if (g_module == nullptr) g_module = PyRef(module).release();
    return PyRef::borrow(g_module).release();
  });
}
