// decide, cad_project and cad_lift. cad_project and cad_lift work in the pool
// of their variable argument and refuse polynomials of another pool with a
// ValueError naming the function.
#include "core/kernel/queries.hpp"
#include "core/real/cad.hpp"
#include "core/real/decide.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/kernel/objects.hpp"
#include "python/real/registration.hpp"
#include "python/roots/registration.hpp"

namespace quorvane::py {

namespace {

// Lets Python call three real-algebra routines: Expr arguments are unwrapped to ids, the core
// algorithm runs on their pool, and the answer is wrapped as Python objects. An ExprId has meaning
// only inside its own pool, so a handler settles on one pool first: decide_py takes that of the
// formula, the two cad handlers that of the variable, against which polys_in_pool checks the
// polynomials. add_real_functions pairs the handlers with their signatures.
constexpr Param kFormulaParam[] = {{"formula"}};
constexpr Signature kDecideSig{
    "decide", nullptr, SigKind::Function, kFormulaParam,
    "Decides a closed real sentence: Exists(x, body) or Forall(x, body) over a quantifier-free body in x alone "
    "whose relations compare integer polynomials, or a sentence without symbols (relations between integers under "
    "And, Or, Not). Returns (truth, witness): the "
    "witness is None unless an Exists sentence holds, then {name of x: value}, the value the text of a rational "
    "('-3/2', '4') where one satisfies the body, else 'root of P in [lo, hi]', the one root of the irreducible "
    "polynomial P between lo and hi. Raises CadError for anything else.", CallCost::Long};
// The BoundArgs size equals the length of the Param array and a[i] follows its order, so a
// parameter added to one must be added to the other.
PyRef decide_py(ModuleState& st, const BoundArgs<1>& a) {
  ExprObject& f = expr_arg(st, a[0], "formula");
  ExprPool& pool = core_pool_of(f);
  const Decision d = decide_sentence(pool, f.value.id, &st.interrupt);
  // None stays in the result whenever the core returns no witness, whatever the truth value;
  // otherwise a dict with one entry replaces it.
  PyRef witness = PyRef::borrow(Py_None);
  if (d.witness) {
    std::optional<std::string> name = symbol_name(pool, d.witness->var);
    if (!name) throw_type_error("CAD witness uses non-symbol ExprId (internal error)");
    witness = PyRef::checked(PyDict_New());
    // PyDict_SetItem takes its own references to key and value, so both temporary strings may be
    // released at the end of this condition.
    if (PyDict_SetItem(witness.get(), py_str(*name).get(), py_str(real_witness_text(pool, *d.witness)).get()) < 0) {
      throw PythonErrorSet{};
    }
  }
  PyRef out = PyRef::checked(PyTuple_New(2));
  // PyTuple_SET_ITEM steals the reference it is given, hence release() on both items; the shared
  // True and False objects need a new reference first.
  PyTuple_SET_ITEM(out.get(), 0, PyRef::borrow(d.truth ? Py_True : Py_False).release());
  PyTuple_SET_ITEM(out.get(), 1, witness.release());
  return out;
}

// The polynomials of `param`, each an Expr of `pool` (ValueError `message`
// otherwise; an item that is not an Expr is the argument's TypeError).
std::vector<ExprId> polys_in_pool(ModuleState& st, PyObject* value, const char* param, PyObject* pool,
                                  const char* message) {
  std::vector<ExprId> ids;
  for_each_sequence_item(value, param, [&](PyObject* item) {
    // The type test has to come before PyExpr::value, which reads the item as an Expr.
    if (!is_expr(st, item)) throw_conversion_error(item, "Expr");
    // Pools are compared by object identity: an expression that prints the same but lives in
    // another pool is refused, because its id would name an unrelated node here.
    if (PyExpr::value(item).pool.get() != pool) throw_value_error(message);
    ids.push_back(PyExpr::value(item).id);
  });
  return ids;
}

constexpr Param kProjectParams[] = {{"polys"}, {"elim_var"}};
constexpr Signature kProjectSig{
    "cad_project", nullptr, SigKind::Function, kProjectParams,
    "The projection of integer polynomials along `elim_var`: the leading coefficients in it that are not "
    "constants, the discriminant-like resultants res(p, dp/dx) and the pairwise resultants, each in canonical "
    "expanded form over the other variables, without repeats. Raises CadError."};
PyRef cad_project_py(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& var = expr_arg(st, a[1], "elim_var");
  // Taking the pool from the variable, not from the list, means an empty `polys` still has a pool
  // to work in.
  PyObject* pool = pool_of(var);
  std::vector<ExprId> polys =
      polys_in_pool(st, a[0], "polys", pool, "cad_project expects all Expr in the same ExprPool");
  return expr_list_to_py(st, pool, cad_projection(polys, var.value.id, core_pool(pool), &st.interrupt));
}

constexpr Param kLiftParams[] = {{"polys"}, {"main_var"}};
constexpr Signature kLiftSig{
    "cad_lift", nullptr, SigKind::Function, kLiftParams,
    "Isolating intervals, ascending, of the distinct real roots of integer polynomials in `main_var` (zero ones "
    "ignored), as RootIntervals with exact rational ends. Raises CadError."};
PyRef cad_lift_py(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& var = expr_arg(st, a[1], "main_var");
  PyObject* pool = pool_of(var);
  std::vector<ExprId> polys = polys_in_pool(st, a[0], "polys", pool, "cad_lift expects all Expr in the same ExprPool");
  std::vector<RootInterval> roots = cad_lift_samples(polys, var.value.id, core_pool(pool), &st.interrupt);
  // The intervals are moved out into their Python objects, so `roots` must not be read after this.
  return py_list(roots.size(), [&](size_t i) { return PyRootInterval::wrap(st, std::move(roots[i])); });
}

}  // namespace

void add_real_functions(ModuleBuilder& m) {
  m.add_function(function<kDecideSig, decide_py>());
  m.add_function(function<kProjectSig, cad_project_py>());
  m.add_function(function<kLiftSig, cad_lift_py>());
}

}  // namespace quorvane::py
