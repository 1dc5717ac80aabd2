// piecewise, satisfiable, And, Or, Not, Forall, Exists. The constructors
// intern one node in their arguments' pool. piecewise refuses a condition
// that is none (first_non_condition, core/kernel/queries.hpp) and a branch
// written (value, condition) around a symbol; the others
// check no kinds: And and Or take any expressions and never flatten, a
// quantifier's variable need not be a Symbol.
#include "core/kernel/queries.hpp"
#include "core/logic/satisfiable.hpp"
#include "core/render/display.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/kernel/objects.hpp"
#include "python/logic/registration.hpp"

namespace quorvane::py {

namespace {

// Builds logical nodes and piecewise expressions from Exprs of one pool, and answers whether a
// formula can hold. The two-operand constructors share a template that converts both operands,
// compares their pools and leaves the choice of node to a lambda. The piecewise builder gathers
// its branches, checks their conditions, then looks for swapped tuples, and builds its node only
// after that, so a refused call creates no piecewise node. The satisfiability entry maps the
// core's outcome to False, None, True or a dict.
constexpr const char* kSamePool = "expressions must belong to the same ExprPool";

// The node `build(pool, a, b)` of two Exprs of one pool.
template <class Build>
PyRef binary_node(ModuleState& st, const BoundArgs<2>& a, const char* first, const char* second, Build&& build) {
  // Operands are converted in order, so when both are wrong the error names the first.
  ExprObject& x = expr_arg(st, a[0], first);
  ExprObject& y = expr_arg(st, a[1], second);
  // Pools are compared as objects, by identity, and before build runs: an id taken to another pool
  // would not name the same expression there.
  if (pool_of(x) != pool_of(y)) throw_value_error(kSamePool);
  return make_expr(st, pool_of(x), build(core_pool_of(x), x.value.id, y.value.id));
}

// binary_node is given these names again for its error messages, so a rename has to touch both
// places.
constexpr Param kAbParams[] = {{"a"}, {"b"}};
constexpr Signature kAndSig{"And", nullptr, SigKind::Function, kAbParams,
                            "The predicate a AND b (two arguments, nested conjunctions kept as they are)."};
PyRef and_py(ModuleState& st, const BoundArgs<2>& a) {
  return binary_node(st, a, "a", "b", [](ExprPool& p, ExprId x, ExprId y) { return p.pred_and({x, y}); });
}

constexpr Signature kOrSig{"Or", nullptr, SigKind::Function, kAbParams,
                           "The predicate a OR b (two arguments, nested disjunctions kept as they are)."};
PyRef or_py(ModuleState& st, const BoundArgs<2>& a) {
  return binary_node(st, a, "a", "b", [](ExprPool& p, ExprId x, ExprId y) { return p.pred_or({x, y}); });
}

constexpr Param kAParam[] = {{"a"}};
constexpr Signature kNotSig{"Not", nullptr, SigKind::Function, kAParam, "The predicate NOT a."};
PyRef not_py(ModuleState& st, const BoundArgs<1>& a) {
  ExprObject& x = expr_arg(st, a[0], "a");
  return make_expr(st, pool_of(x), core_pool_of(x).pred_not(x.value.id));
}

constexpr Param kQuantifierParams[] = {{"var"}, {"body"}};
constexpr Signature kForallSig{"Forall", nullptr, SigKind::Function, kQuantifierParams,
                               "The sentence: for all var, body."};
PyRef forall_py(ModuleState& st, const BoundArgs<2>& a) {
  // The operand order matters here: the first one becomes the bound variable v, the second the
  // body b.
  return binary_node(st, a, "var", "body", [](ExprPool& p, ExprId v, ExprId b) { return p.forall(v, b); });
}

constexpr Signature kExistsSig{"Exists", nullptr, SigKind::Function, kQuantifierParams,
                               "The sentence: there exists var with body."};
PyRef exists_py(ModuleState& st, const BoundArgs<2>& a) {
  return binary_node(st, a, "var", "body", [](ExprPool& p, ExprId v, ExprId b) { return p.exists(v, b); });
}

constexpr Param kPiecewiseParams[] = {{"branches"}, {"default"}};
constexpr Signature kPiecewiseSig{
    "piecewise", nullptr, SigKind::Function, kPiecewiseParams,
    "The Piecewise expression of `branches`, a sequence of (condition, value) tuples taken in order, and "
    "`default`: ``piecewise([(pool.lt(x, pool.integer(0)), -x)], x)`` is |x|. Build the conditions with the "
    "pool's predicate constructors (pool.lt, pool.le, pool.gt, pool.ge, pool.pred_eq, pool.pred_ne, "
    "pool.pred_true, pool.pred_false), whose arguments are Exprs, and And, Or, Not, Forall, Exists; a symbol "
    "stands for a condition given later with subs. Any other condition is a ValueError, as is a symbol whose "
    "value is a predicate where the default is a value (the tuple swapped); every Expr must belong to "
    "the pool of `default` (PoolError otherwise)."};
PyRef piecewise_py(ModuleState& st, const BoundArgs<2>& a) {
  // The default is converted before the branches, though it is the second argument, because its
  // pool is the one each branch is checked against.
  ExprObject& fallback = expr_arg(st, a[1], "default");
  // This pointer is borrowed; the Expr of the default holds the strong reference behind it.
  PyObject* pool = pool_of(fallback);
  std::vector<std::pair<ExprId, ExprId>> branches;
  for_each_sequence_item(a[0], "branches", [&](PyObject* item) {
    try {
      branches.push_back(expr_pair_item(st, item, "branches", pool));
    } catch (const BuiltinError& e) {
      // A Python bool is no Expr; the pool has the two truth values.
      if (e.type == PyExc_TypeError && PyTuple_Check(item) && PyTuple_GET_SIZE(item) == 2 &&
          PyBool_Check(PyTuple_GET_ITEM(item, 0))) {
        // For (True, x) the hint is added to the TypeError already raised. Only the first slot is
        // looked at, so (x > 0, True) keeps its plain conversion error.
        throw_type_error(e.message + "; a condition that always holds or never does is pool.pred_true() or "
                                     "pool.pred_false()");
      }
      // A bare throw passes the caught error on unchanged, with its own type and message.
      throw;
    }
  });
  // A condition that is none (a value, the tuple written (value, condition),
  // And of a value) would only show at evaluation, as "undecided".
  const ExprPool& p = core_pool(pool);
  // The first bad branch ends the call, and its number in the message counts from 0.
  for (size_t i = 0; i < branches.size(); ++i) {
    const ExprId condition = branches[i].first;
    const std::optional<ExprId> part = first_non_condition(p, condition);
    if (!part) continue;
    std::string text = argument_prefix("branches") + "the condition of branch " + std::to_string(i) + ", " +
                       to_plain_capped(p, condition, 200);
    // The part found may lie inside the condition. For And(x > 0, x + 1) it is x + 1, so the
    // message names the whole condition and then what it holds; when the condition is x + 1
    // itself, the two ids are equal and this clause is left out.
    if (*part != condition) text += ", holds " + to_plain_capped(p, *part, 200) + ", which";
    throw_value_error(text +
                      " is not a predicate: each branch is a (condition, value) tuple, the condition a predicate "
                      "(pool.lt, pool.le, pool.gt, pool.ge, pool.pred_eq, pool.pred_ne, pool.pred_true(), "
                      "pool.pred_false()), a symbol standing for one, or And, Or, Not, Forall or Exists of "
                      "conditions");
  }
  // A symbol may stand for a condition, so (x, x > 0) passes the check above;
  // beside a default that is a value, a predicate as the value is the tuple
  // written (value, condition), which would only show when evaluated.
  if (first_non_condition(p, fallback.value.id)) {
    // A symbol counts as a possible condition, so a default that is a bare symbol y skips this
    // loop and [(b, x > 0)] is accepted beside it; with the default 0 the same branch is refused.
    for (size_t i = 0; i < branches.size(); ++i) {
      const auto [condition, value] = branches[i];
      // A branch is refused only if it fails all three tests. (x > 0, x) passes by its condition,
      // (b, y) because a symbol may be a value as well, and (b, x + 1) because its value is no
      // predicate. Without the second test (b, y) would be refused, since first_non_condition
      // finds nothing wrong with a symbol.
      if (p.node(condition).kind() != NodeKind::Symbol || p.node(value).kind() == NodeKind::Symbol ||
          first_non_condition(p, value)) {
        continue;
      }
      throw_value_error(argument_prefix("branches") + "branch " + std::to_string(i) + " has the predicate " +
                        to_plain_capped(p, value, 200) + " as its value and the symbol " +
                        to_plain_capped(p, condition, 200) +
                        " as its condition: each branch is a (condition, value) tuple, the condition first");
    }
  }
  // The pool is fetched again because p is const and building a node changes the pool. The
  // branches are moved from, so they must not be read after this call.
  return make_expr(st, pool, core_pool(pool).piecewise(std::move(branches), fallback.value.id));
}

constexpr Param kFormulaParam[] = {{"formula"}};
constexpr Signature kSatisfiableSig{
    "satisfiable", nullptr, SigKind::Function, kFormulaParam,
    "Whether a Boolean combination of bounds on symbols (x < 3, 2 <= y, z = 1/2 with rational constants, under "
    "And, Or, Not and Exists) has a real solution. Answers False when it has none; True when it holds with no "
    "symbol constrained; a dict from symbol name to the text of a rational value ('3/2') when it holds there; None "
    "when the formula lies outside this fragment (Forall, !=, two symbols in one relation, a Float, anything that "
    "is not a formula). Quantified variables are reported only where their name is unambiguous."};
PyRef satisfiable_py(ModuleState& st, const BoundArgs<1>& a) {
  ExprObject& f = expr_arg(st, a[0], "formula");
  // The outcome is a local value, so the names and texts of the witness stay valid while the dict
  // is filled.
  const SatOutcome o = satisfiable_formula(core_pool_of(f), f.value.id, &st.interrupt);
  switch (o.kind) {
    case SatOutcome::Kind::Unsat: return PyRef::borrow(Py_False);
    // None is as false as False in a Python condition, so callers must tell "no solution" from
    // "not decided" by identity.
    case SatOutcome::Kind::Unsupported: return PyRef::borrow(Py_None);
    case SatOutcome::Kind::Witness: break;
  }
  // An empty witness still means satisfiable. It has to become True, because an empty dict would
  // read as false in Python.
  if (o.witness.empty()) return PyRef::borrow(Py_True);
  PyRef dict = PyRef::checked(PyDict_New());
  for (const auto& [name, value] : o.witness) {
    // PyDict_SetItem takes its own references to key and value, so the two temporaries may go at
    // the end of the statement. On a negative return the Python error is already set, and dict
    // releases what was filled so far.
    if (PyDict_SetItem(dict.get(), py_str(name).get(), py_str(value).get()) < 0) throw PythonErrorSet{};
  }
  return dict;
}

}  // namespace

// Each registration pairs a signature with its function as template arguments, so a new
// constructor needs both constants above and a line here.
void add_logic_functions(ModuleBuilder& m) {
  m.add_function(function<kPiecewiseSig, piecewise_py>());
  m.add_function(function<kSatisfiableSig, satisfiable_py>());
  m.add_function(function<kAndSig, and_py>());
  m.add_function(function<kOrSig, or_py>());
  m.add_function(function<kNotSig, not_py>());
  m.add_function(function<kForallSig, forall_py>());
  m.add_function(function<kExistsSig, exists_py>());
}

}  // namespace quorvane::py
