// Module initialisation and the registration order of everything the module offers.
//
// The module is initialised once per process, in one interpreter: the entry
// refuses a second interpreter, and a repeated import (after the module left
// sys.modules) returns the module object made by the first. Its classes and
// exception types live in the module's state (binding/module_state.hpp).
// Single-phase initialisation is what keeps that one object: a multi-phase
// module (Py_mod_exec) is made anew, with new types, by every import.
#include <atomic>
#include <cstring>

#include "core/version.hpp"
#include "python/ball/ball_object.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/module_state.hpp"
#include "python/egraph_simplify/registration.hpp"
#include "python/diff/registration.hpp"
#include "python/kernel/objects.hpp"
#include "python/matrix/objects.hpp"
#include "python/matrix/registration.hpp"
#include "python/modular/registration.hpp"
#include "python/roots/registration.hpp"
#include "python/sparse/registration.hpp"
#include "python/module_builder.hpp"
#include "python/ntheory/registration.hpp"
#include "python/numeric_eval/eval_expr.hpp"
#include "python/numeric_eval/interval_eval.hpp"
#include "python/groebner/objects.hpp"
#include "python/poly/objects.hpp"
#include "python/primitive/registry_object.hpp"
#include "python/render/plot.hpp"
#include "python/simplify/derived_result.hpp"
#include "python/simplify/registration.hpp"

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

void ModuleBuilder::add_function(const FunctionEntry& entry) {
  // Method definitions must outlive the function objects: process lifetime.
  auto* def = new PyMethodDef{entry.sig->name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry.fn)),
                              METH_FASTCALL | METH_KEYWORDS, keep_text(entry.sig->docstring())};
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
  add_simplify_function(m, "simplify_egraph");
  add_simplify_egraph_with(m);
  // 2. EgraphConfig
  m.add_class<EgraphConfigClass>();
  // 3. simplify_with, simplify_expanded, simplify_trig, simplify_log_exp, diff, diff_forward, integrate,
  //    series, limit, sum_indefinite, sum_definite, product_indefinite, product_definite,
  //    solve_linear_recurrence_homogeneous, rsolve, verify_wz_pair, match_pattern, make_rule, subs,
  //    then the 27 elementary-function constructors sin ... elliptic_pi
  add_simplify_function(m, "simplify_with");
  add_simplify_function(m, "simplify_expanded");
  add_simplify_function(m, "simplify_trig");
  add_simplify_function(m, "simplify_log_exp");
  add_diff_function(m, "diff");
  add_diff_function(m, "diff_forward");
  // integrate ... verify_wz_pair go here
  add_simplify_function(m, "match_pattern");
  add_simplify_function(m, "make_rule");
  add_subs_function(m);
  add_elementary_functions(m);
  // 4. Domain, ExprPool, Expr, DerivedResult, Series, UniPoly, MultiPoly, UniPolyFactorization,
  //    MultiPolyFactorization, UniPolyFactorModP, RationalFunction, RewriteRule
  m.add_class<DomainClass>();
  m.add_class<ExprPoolClass>();
  m.add_class<ExprClass>();
  m.add_class<DerivedResultClass>();
  m.add_class<SeriesClass>();
  m.add_class<UniPolyClass>();
  m.add_class<MultiPolyClass>();
  m.add_class<UniPolyFactorizationClass>();
  m.add_class<MultiPolyFactorizationClass>();
  m.add_class<UniPolyFactorModPClass>();
  m.add_class<RationalFunctionClass>();
  m.add_class<RewriteRuleClass>();
  // 5. grad, jacobian            6. Matrix, ODE               7. lower_to_first_order
  add_diff_function(m, "grad");
  add_jacobian(m);
  m.add_class<MatrixClass>();
  // 8. DAE                       9. pantelides                10. Port, AcausalSystem
  // 11. resistor                 12. SensitivitySystem        13. sensitivity_system, adjoint_system
  // 14. Event, HybridODE
  // 15. compile_expr, eval_expr, jit_is_available
  add_eval_functions(m);
  // 16. CompiledFn, CompileCache, ArbBall
  m.add_class<ArbBallClass>();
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
  m.add_class<PrimitiveRegistryClass>();
  // 19. piecewise, satisfiable, And, Or, Not, Forall, Exists, decide, cad_project, cad_lift, to_lean,
  //     to_stablehlo
  // 20. GbPoly, GroebnerBasis, RosenfeldGroebnerResult, DaeIndexReduction, PrimaryComponent, RegularChain,
  //     CertifiedSolution, DiophantineSolution
  m.add_class<GbPolyClass>();
  m.add_class<GroebnerBasisClass>();
  // RosenfeldGroebnerResult, DaeIndexReduction go here
  m.add_class<PrimaryComponentClass>();
  m.add_class<RegularChainClass>();
  // CertifiedSolution, DiophantineSolution go here
  // 21. solve_numerical, diophantine, solve, triangularize, primary_decomposition, radical,
  //     rosenfeld_groebner, dae_index_reduce, resultant, subresultant_prs, sparse_interp_univariate,
  //     sparse_interp, gcd_sparse
  // solve_numerical, diophantine, solve go here
  add_triangularize_function(m);
  add_ideal_functions(m);
  // rosenfeld_groebner, dae_index_reduce go here
  add_resultant_functions(m);
  add_sparse_functions(m);
  // 22. RootInterval
  m.add_class<RootIntervalClass>();
  // 23. real_roots, refine_root, factor_univariate_mod_p, lat_lll_reduce_rows, guess_relation
  add_real_root_functions(m);
  add_factor_mod_p_functions(m);
  add_lattice_functions(m);
  add_relation_functions(m);
  // 24. MultiPolyFp
  m.add_class<MultiPolyFpClass>();
  // 25. modular_reduce, modular_lift_crt, modular_rational_reconstruction, modular_mignotte_bound,
  //     modular_select_lucky_prime
  add_modular_functions(m);
  // 26. DirichletChi
  m.add_class<DirichletChiClass>();
  // 27. nt_isprime, nt_factorint, nt_nextprime, nt_totient, nt_jacobi, nt_nthroot_mod, nt_discrete_log,
  //     plot_svg, plot_dot
  add_number_theory_functions(m);
  add_plot_functions(m);
  // 28. the 34 exception types
  m.add("QuorvaneError", quorvane_error_type(m.state()));
  for (int i = 0; i < kErrorAreaCount; ++i) {
    auto area = static_cast<ErrorArea>(i);
    m.add(area_exception_attribute(area), area_exception_type(m.state(), area));
  }
  // 29.
  m.add("HAS_EGRAPH", Py_True);
}

}  // namespace quorvane::py

namespace {

PyObject* g_module = nullptr;  // the module object, kept for the life of the process
std::atomic<int64_t> g_interpreter{-1};

}  // namespace

PyMODINIT_FUNC PyInit_quorvane() {
  using namespace quorvane::py;
  int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return nullptr;
  }
  int64_t expected = -1;
  if (!g_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    PyErr_SetString(PyExc_ImportError,
                    "quorvane does not support sub-interpreters: it is already initialised in another interpreter");
    return nullptr;
  }
  if (g_module != nullptr) return PyRef::borrow(g_module).release();
  PyRef module = PyRef::steal(PyModule_Create(&module_definition()));
  if (!module) return nullptr;
  ModuleState& st = state_of_module(module.get());
  if (!init_module_state(st, module.get())) return nullptr;
  PyObject* registered = call_frame(st, [&]() -> PyObject* {
    ModuleBuilder builder(module.get(), st);
    register_module(builder);
    return module.get();
  });
  if (registered == nullptr) return nullptr;  // the module and what it made are released with it
  if (g_module == nullptr) g_module = PyRef(module).release();
  return PyRef::borrow(g_module).release();
}
