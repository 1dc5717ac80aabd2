// Module initialisation and the registration order of everything the module offers.
//
// The module is initialised once per process, in one interpreter: the entry
// refuses a second interpreter, and a repeated import (after the module left
// sys.modules) returns the module object made by the first. Its classes and
// exception types live in the module's state (binding/module_state.hpp).
// Single-phase initialisation is what keeps that one object: a multi-phase
// module (Py_mod_exec) is made anew, with new types, by every import.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/contract.hpp"
#include "core/version.hpp"
#include "python/acausal/objects.hpp"
#include "python/ball/ball_object.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/module_state.hpp"
#include "python/dae/objects.hpp"
#include "python/diffalg/objects.hpp"
#include "python/egraph_simplify/registration.hpp"
#include "python/diff/registration.hpp"
#include "python/hybrid/objects.hpp"
#include "python/integrate/registration.hpp"
#include "python/kernel/objects.hpp"
#include "python/logic/registration.hpp"
#include "python/matrix/objects.hpp"
#include "python/matrix/registration.hpp"
#include "python/modular/registration.hpp"
#include "python/ode/objects.hpp"
#include "python/roots/registration.hpp"
#include "python/limit/registration.hpp"
#include "python/series/registration.hpp"
#include "python/sparse/registration.hpp"
#include "python/sum/registration.hpp"
#include "python/module_builder.hpp"
#include "python/ntheory/registration.hpp"
#include "python/numeric_eval/eval_expr.hpp"
#include "python/numeric_eval/interval_eval.hpp"
#include "python/groebner/objects.hpp"
#include "python/horner/registration.hpp"
#include "python/jit/objects.hpp"
#include "python/lean/registration.hpp"
#include "python/poly/objects.hpp"
#include "python/primitive/registry_object.hpp"
#include "python/real/registration.hpp"
#include "python/render/plot.hpp"
#include "python/simplify/derived_result.hpp"
#include "python/simplify/registration.hpp"
#include "python/solver/diophantine.hpp"
#include "python/solver/objects.hpp"
#include "python/stablehlo/registration.hpp"

namespace quorvane::py {

// Publishes one name: it enters __all__, becomes an attribute of the module and is then logged in
// `added_`. The other adders shown here end in this method, apart from add_outside_all. Duplicates
// are not filtered, so adding a name twice would list it twice in __all__ while the later value
// replaces the earlier one.
void ModuleBuilder::add(const char* name, PyObject* value) {
  PyRef all = PyRef::steal(PyObject_GetAttrString(module_, "__all__"));
  if (!all) {
    // Only a missing attribute means that __all__ has yet to be made. Another error from the
    // lookup is kept and passed on, since clearing it would hide a real failure.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonErrorSet{};
    PyErr_Clear();
    all = PyRef::checked(PyList_New(0));
    // The new list is attached at once, so the module and `all` share one list object and the
    // append below is visible through the module without setting the attribute again.
    if (PyObject_SetAttrString(module_, "__all__", all.get()) < 0) throw PythonErrorSet{};
  }
  // The attribute can be replaced from outside, and PyList_Append needs a real list; a tuple, for
  // instance, is refused here with a TypeError.
  if (!PyList_Check(all.get())) {
    PyErr_SetString(PyExc_TypeError, "__all__ must be a list");
    throw PythonErrorSet{};
  }
  PyRef text = PyRef::checked(PyUnicode_FromString(name));
  if (PyList_Append(all.get(), text.get()) < 0) {
    // The Python error is cleared because a ContractViolation takes its place; leaving both would
    // give one failure two reports.
    PyErr_Clear();
    throw ContractViolation("could not append __name__ to __all__");
  }
  if (PyObject_SetAttrString(module_, name, value) < 0) throw PythonErrorSet{};
  // Logged only after the attribute has been set, so `added_` lists names that are truly present.
  // register_module relies on this log to check each row.
  added_.emplace_back(name);
}

// Sets the attribute and nothing more: the name goes neither into __all__ nor into `added_`, so a
// star import skips it and the check of the rows does not see it.
void ModuleBuilder::add_outside_all(const char* name, PyObject* value) {
  if (PyObject_SetAttrString(module_, name, value) < 0) throw PythonErrorSet{};
}

// Turns an entry into a Python function object and publishes it. The METH_FASTCALL | METH_KEYWORDS
// flags tell the interpreter how to call `entry.fn`, so they must match its real parameters; the
// casts on the pointer remove any help from the compiler.
void ModuleBuilder::add_function(const FunctionEntry& entry) {
  note_cost(*entry.sig);
  // Method definitions must outlive the function objects: process lifetime.
  auto* def = new PyMethodDef{entry.sig->name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry.fn)),
                              METH_FASTCALL | METH_KEYWORDS, keep_text(entry.sig->docstring())};
  // Passed to PyCFunction_NewEx as the function's __module__, which pickling and help texts use to
  // say where the function comes from.
  PyRef module_name = PyRef::checked(PyModule_GetNameObject(module_));
  PyRef function = PyRef::checked(PyCFunction_NewEx(def, module_, module_name.get()));
  // The published name is read back from the function object, so the name in __all__ and the
  // function's own __name__ cannot drift apart.
  PyRef name = PyRef::checked(PyObject_GetAttrString(function.get(), "__name__"));
  // The text points into the str object held by `name`, which must therefore stay alive until
  // `add` has returned.
  const char* text = PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8(name.get()) : nullptr;
  if (text == nullptr) {
    // Null has two causes. PyUnicode_AsUTF8 sets its own error when encoding fails, and that one
    // is kept; a __name__ that is no str sets none, so a TypeError is supplied before
    // PythonErrorSet claims that an error is present.
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "function __name__ must be a str");
    throw PythonErrorSet{};
  }
  add(text, function.get());
}

// Records the names of calls marked Long, for add_long_calls to publish. A method is written as
// Owner.name, such as "Matrix.det". A module function has no owner, and a constructor is called by
// its class name alone, so both are recorded bare.
void ModuleBuilder::note_cost(const SignatureView& sig) {
  if (sig.cost != CallCost::Long) return;
  const bool bare = sig.owner == nullptr || sig.kind == SigKind::Constructor;
  long_calls_.push_back(bare ? std::string(sig.name) : std::string(sig.owner) + "." + sig.name);
}

// Publishes the collected names as an immutable tuple. It is a snapshot: a cost noted after this
// call would not appear, which is why register_module calls it last.
void ModuleBuilder::add_long_calls() {
  PyRef names = PyRef::checked(PyTuple_New(static_cast<Py_ssize_t>(long_calls_.size())));
  for (size_t i = 0; i < long_calls_.size(); ++i) {
    PyRef name = PyRef::checked(PyUnicode_FromString(long_calls_[i].c_str()));
    // PyTuple_SET_ITEM takes over the reference, hence `release`; without it the string would be
    // released twice. Writing into the tuple is allowed here because it is new and nobody else has
    // seen it yet.
    PyTuple_SET_ITEM(names.get(), static_cast<Py_ssize_t>(i), name.release());
  }
  if (PyObject_SetAttrString(module_, "__long_calls__", names.get()) < 0) throw PythonErrorSet{};
}

// A shorter way for functions without arguments or a Signature. `name` and `doc` are stored as
// pointers, not copied, so they must live as long as the function does; string literals meet this.
// The definition is allocated for the life of the process, and no cost is noted.
void ModuleBuilder::add_noargs_function(const char* name, PyCFunction fn, const char* doc) {
  auto* def = new PyMethodDef{name, fn, METH_NOARGS, doc};
  PyRef module_name = PyRef::checked(PyModule_GetNameObject(module_));
  PyRef function = PyRef::checked(PyCFunction_NewEx(def, module_, module_name.get()));
  add(name, function.get());
}

namespace {

PyObject* version(PyObject*, PyObject*) { return PyUnicode_FromString(core_version()); }

// One row of the module surface: the names it adds, in order and separated
// by spaces, and the registration that adds them (called with the first
// name). Registering checks that each row adds exactly its names, so the
// table is the surface.
struct Registration {
  // Names are separated by single spaces, with at least one name in a row, since the registration
  // is handed the first. A double space would produce an empty name, which no registration adds,
  // and the check would fail.
  const char* names;
  // The second argument lets one function serve several rows. add_simplify_function and
  // add_diff_function stand in many rows of one name each and can tell from it what to add; the
  // adapters below ignore it.
  void (*add)(ModuleBuilder& m, std::string_view first_name);
};

// The docstring starts with the signature and the "--" line in the form CPython expects: it shows
// the first part as __text_signature__ and keeps only the sentence after it as __doc__.
void add_version(ModuleBuilder& m, std::string_view) {
  m.add_noargs_function("version", version, "version()\n--\n\nReturns the quorvane-core version string.");
}
template <class T>
void add_class_row(ModuleBuilder& m, std::string_view) {
  m.add_class<T>();
}
// The batch is a template argument, so each one gets a plain function whose address fits the `add`
// field and the table can stay constexpr.
template <void (*Batch)(ModuleBuilder&)>
void add_batch(ModuleBuilder& m, std::string_view) {
  Batch(m);
}
// Adds the base type first and then one type per area, by walking the enum values from 0 to
// kErrorAreaCount - 1. The table row must list the names in that same order, so a new or moved
// ErrorArea also needs its place in the row.
void add_exception_types(ModuleBuilder& m, std::string_view) {
  m.add("QuorvaneError", quorvane_error_type(m.state()));
  for (int i = 0; i < kErrorAreaCount; ++i) {
    auto area = static_cast<ErrorArea>(i);
    m.add(area_exception_attribute(area), area_exception_type(m.state(), area));
  }
}
// Py_True may be passed without a new reference, since setting the attribute takes one of its own.
void add_has_egraph(ModuleBuilder& m, std::string_view) { m.add("HAS_EGRAPH", Py_True); }

// The fixed order of the module surface (__all__ follows it).
constexpr Registration kModuleSurface[] = {
    {"version", add_version},
    {"_derived_result_context_simplify", add_simplify_function},
    {"simplify", add_simplify_function},
    {"simplify_egraph", add_simplify_function},
    {"simplify_egraph_with", add_batch<add_simplify_egraph_with>},
    {"EgraphConfig", add_class_row<EgraphConfigClass>},
    {"simplify_with", add_simplify_function},
    {"simplify_expanded", add_simplify_function},
    {"simplify_trig", add_simplify_function},
    {"simplify_log_exp", add_simplify_function},
    {"diff", add_diff_function},
    {"diff_forward", add_diff_function},
    {"integrate", add_batch<add_integrate_function>},
    {"series", add_batch<add_series_function>},
    {"limit", add_batch<add_limit_function>},
    {"sum_indefinite sum_definite product_indefinite product_definite", add_batch<add_sum_product_functions>},
    {"solve_linear_recurrence_homogeneous rsolve", add_batch<add_recurrence_functions>},
    {"verify_wz_pair", add_batch<add_verify_wz_pair_function>},
    {"match_pattern", add_simplify_function},
    {"make_rule", add_simplify_function},
    {"subs", add_batch<add_subs_function>},
    {"sin cos exp log sqrt tan sinh cosh tanh asin acos atan erf erfc abs sign floor ceil round gamma atan2 min max "
     "elliptic_k elliptic_e elliptic_f elliptic_pi",
     add_batch<add_elementary_functions>},
    {"Domain", add_class_row<DomainClass>},
    {"ExprPool", add_class_row<ExprPoolClass>},
    {"Expr", add_class_row<ExprClass>},
    {"DerivedResult", add_class_row<DerivedResultClass>},
    {"Series", add_class_row<SeriesClass>},
    {"UniPoly", add_class_row<UniPolyClass>},
    {"MultiPoly", add_class_row<MultiPolyClass>},
    {"UniPolyFactorization", add_class_row<UniPolyFactorizationClass>},
    {"MultiPolyFactorization", add_class_row<MultiPolyFactorizationClass>},
    {"UniPolyFactorModP", add_class_row<UniPolyFactorModPClass>},
    {"RationalFunction", add_class_row<RationalFunctionClass>},
    {"RewriteRule", add_class_row<RewriteRuleClass>},
    {"grad", add_diff_function},
    {"jacobian", add_batch<add_jacobian>},
    {"Matrix", add_class_row<MatrixClass>},
    {"ODE", add_class_row<ODEClass>},
    {"lower_to_first_order", add_batch<add_lower_to_first_order>},
    {"DAE", add_class_row<DAEClass>},
    {"pantelides", add_batch<add_pantelides>},
    {"Port", add_class_row<PortClass>},
    {"AcausalSystem", add_class_row<AcausalSystemClass>},
    {"resistor", add_batch<add_resistor>},
    {"SensitivitySystem", add_class_row<SensitivitySystemClass>},
    {"sensitivity_system adjoint_system", add_batch<add_sensitivity_functions>},
    {"Event", add_class_row<EventClass>},
    {"HybridODE", add_class_row<HybridODEClass>},
    {"compile_expr", add_batch<add_compile_expr_function>},
    {"eval_expr", add_batch<add_eval_functions>},
    {"jit_is_available", add_batch<add_jit_is_available_function>},
    {"CompiledFn", add_class_row<CompiledFnClass>},
    {"CompileCache", add_class_row<CompileCacheClass>},
    {"ArbBall", add_class_row<ArbBallClass>},
    {"interval_eval", add_batch<add_interval_eval>},
    {"simplify_par", add_simplify_function},
    {"horner emit_c", add_batch<add_horner_functions>},
    {"collect_like_terms", add_simplify_function},
    {"simplify_pauli", add_simplify_function},
    {"simplify_clifford_orthogonal", add_simplify_function},
    {"poly_normal", add_batch<add_poly_normal_function>},
    {"PrimitiveRegistry", add_class_row<PrimitiveRegistryClass>},
    {"piecewise satisfiable And Or Not Forall Exists", add_batch<add_logic_functions>},
    {"decide cad_project cad_lift", add_batch<add_real_functions>},
    {"to_lean", add_batch<add_to_lean_function>},
    {"to_stablehlo", add_batch<add_to_stablehlo_function>},
    {"GbPoly", add_class_row<GbPolyClass>},
    {"GroebnerBasis", add_class_row<GroebnerBasisClass>},
    {"RosenfeldGroebnerResult", add_class_row<RosenfeldGroebnerResultClass>},
    {"DaeIndexReduction", add_class_row<DaeIndexReductionClass>},
    {"PrimaryComponent", add_class_row<PrimaryComponentClass>},
    {"RegularChain", add_class_row<RegularChainClass>},
    {"CertifiedSolution", add_class_row<CertifiedSolutionClass>},
    {"DiophantineSolution", add_class_row<DiophantineSolutionClass>},
    {"solve_numerical", add_batch<add_solve_numerical_function>},
    {"diophantine", add_batch<add_diophantine_function>},
    {"solve", add_batch<add_solve_function>},
    {"triangularize", add_batch<add_triangularize_function>},
    {"primary_decomposition radical", add_batch<add_ideal_functions>},
    {"rosenfeld_groebner dae_index_reduce", add_batch<add_differential_elimination_functions>},
    {"resultant subresultant_prs", add_batch<add_resultant_functions>},
    {"sparse_interp_univariate sparse_interp gcd_sparse", add_batch<add_sparse_functions>},
    {"RootInterval", add_class_row<RootIntervalClass>},
    {"real_roots refine_root", add_batch<add_real_root_functions>},
    {"factor_univariate_mod_p", add_batch<add_factor_mod_p_functions>},
    {"lat_lll_reduce_rows", add_batch<add_lattice_functions>},
    {"guess_relation", add_batch<add_relation_functions>},
    {"MultiPolyFp", add_class_row<MultiPolyFpClass>},
    {"modular_reduce modular_lift_crt modular_rational_reconstruction modular_mignotte_bound "
     "modular_select_lucky_prime",
     add_batch<add_modular_functions>},
    {"DirichletChi", add_class_row<DirichletChiClass>},
    {"nt_isprime nt_factorint nt_nextprime nt_totient nt_jacobi nt_nthroot_mod nt_discrete_log",
     add_batch<add_number_theory_functions>},
    {"plot_svg plot_dot", add_batch<add_plot_functions>},
    {"QuorvaneError ConversionError DomainError DiffError PoolError IntegrationError SeriesError LimitError "
     "MatrixError EigenError LinearAlgebraError ModularError OdeError DaeError JitError SolverError HomotopyError "
     "CudaError IoError ParseError FactorError ResultantError SparseInterpError SparseGcdError RealRootError "
     "LatticeError PslqError CadError SumError ProductError NumberTheoryError LinearRecurrenceError RsolveError "
     "DiophantineError",
     add_exception_types},
    {"HAS_EGRAPH", add_has_egraph},
};

// The names of a row, split at its spaces.
std::vector<std::string_view> row_names(std::string_view names) {
  // Cuts off one name per round. "horner emit_c" gives "horner" up to the space at 6 and leaves
  // "emit_c"; no space is found there, so the rest is taken whole and the loop ends. The views
  // point into the table's string literals and stay valid after the return.
  std::vector<std::string_view> out;
  while (!names.empty()) {
    const size_t space = names.find(' ');
    out.push_back(names.substr(0, space));
    names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
  }
  return out;
}

}  // namespace

// Walks the table from top to bottom and lets each row register itself, so the order of the table
// is the order of __all__. A row that does not deliver what it promises stops the import, which
// keeps table and registrations from drifting apart unnoticed.
void register_module(ModuleBuilder& m) {
  for (const Registration& row : kModuleSurface) {
    const std::vector<std::string_view> expected = row_names(row.names);
    // Marks where this row's names will start in the common log. If 10 names were logged before,
    // the names of a row of two must be at positions 10 and 11, with nothing after them.
    const size_t before = m.added().size();
    row.add(m, expected.front());
    const std::vector<std::string>& added = m.added();
    // The form of std::equal with four iterators also compares the lengths, so a name too few or
    // too many fails as surely as a wrong name or a wrong order. The iterators are taken after the
    // row has run, because growing the log may move its storage.
    if (!std::equal(expected.begin(), expected.end(), added.begin() + static_cast<std::ptrdiff_t>(before),
                    added.end())) {
      throw ContractViolation(std::string("register_module: the row \"") + row.names +
                              "\" did not add exactly its names");
    }
  }
  // A traceback names these classes as quorvane.X: the module answers to
  // each name, outside the surface the table fixes.
  for (const auto& [name, type] : binding_exception_types(m.state())) m.add_outside_all(name, type);
  // Must follow the rows, since the costs are noted while they register.
  m.add_long_calls();
}

}  // namespace quorvane::py

namespace {

// Owns one reference and is set only after a complete registration, so a failed import leaves it
// null and a later attempt starts afresh.
PyObject* g_module = nullptr;  // the module object, kept for the life of the process
// Holds the id of the interpreter that first reached the entry, or -1 while there is none. The
// value -1 cannot be mistaken for a real id, because the entry turns away a failed id lookup,
// which also gives -1, before it comes here.
std::atomic<int64_t> g_interpreter{-1};

}  // namespace

// The order is fixed by what each step needs: the interpreter is checked before any shared object
// is touched, the module state is set up before the registration that reads exception types from
// it, and the global is set once nothing more can fail.
PyMODINIT_FUNC PyInit_quorvane() {
  using namespace quorvane::py;
  int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) {
    // An init function that returns null must leave a Python error set, so one is supplied if the
    // failed lookup did not.
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return nullptr;
  }
  int64_t expected = -1;
  // On the first import the exchange stores `id` and succeeds. On a repeat it fails and writes the
  // stored id into `expected`: the same interpreter then finds them equal and goes on, while
  // another one, say 1 against a stored 0, is refused. Doing it in one atomic step lets only one
  // of two simultaneous first calls win.
  if (!g_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    PyErr_SetString(PyExc_ImportError,
                    "quorvane does not support sub-interpreters: it is already initialised in another interpreter");
    return nullptr;
  }
  // The importer takes over the reference it is given, so a repeat has to hand out a new one; the
  // global keeps its own.
  if (g_module != nullptr) return PyRef::borrow(g_module).release();
  PyRef module = PyRef::steal(PyModule_Create(&module_definition()));
  if (!module) return nullptr;
  ModuleState& st = state_of_module(module.get());
  // Fills the state while the module is still private to this call. On failure `module` drops the
  // only reference held here, and the null return passes the error on.
  if (!init_module_state(st, module.get())) return nullptr;
  // The registration throws C++ exceptions, which must not cross into the interpreter's C code;
  // call_frame stands between the two and gives null on failure. The pointer returned by the
  // lambda is only a sign of success and carries no reference: `module` remains the owner.
  PyObject* registered = call_frame(st, [&]() -> PyObject* {
    ModuleBuilder builder(module.get(), st);
    register_module(builder);
    return module.get();
  });
  if (registered == nullptr) return nullptr;  // the module and what it made are released with it
  // The copy adds a reference, and `release` leaves it with the global for good. If the global was
  // filled in the meantime it is kept, and the last line hands out that object, so callers see one
  // module.
  if (g_module == nullptr) g_module = PyRef(module).release();
  return PyRef::borrow(g_module).release();
}
