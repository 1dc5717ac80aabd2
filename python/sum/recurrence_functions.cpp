// quorvane.solve_linear_recurrence_homogeneous and quorvane.rsolve: closed
// forms of linear recurrences with constant coefficients. The pool of the
// first expression serves the call; the other expressions must belong to it
// (PoolError otherwise). Failures reach Python as LinearRecurrenceError and
// RsolveError through the binding layer's one conversion.
#include <string>
#include <vector>

#include "core/simplify/engine.hpp"
#include "core/sum/linear_recurrence.hpp"
#include "core/sum/rsolve.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/kernel/objects.hpp"
#include "python/sum/registration.hpp"

namespace quorvane::py {

namespace {

// Turns Python arguments into the inputs of two core recurrence solvers: exact rationals from
// integer pairs, expression ids in one pool, and an optional map from index to initial value. One
// solver takes bare coefficients, the other a whole equation whose solution is simplified before
// it is wrapped. Arguments are converted before either solver starts, so a bad one raises without
// any solving.
constexpr Param kHomogeneousParams[] = {{"n"}, {"coeffs"}, {"initials"}};
constexpr Param kRsolveParams[] = {{"equation"}, {"n"}, {"seq_name"}, {"initials", "None"}};

constexpr Signature kHomogeneousSig{
    "solve_linear_recurrence_homogeneous", nullptr, SigKind::Function, kHomogeneousParams,
    "Closed form a(n) of coeffs[0]*a(n) + coeffs[1]*a(n+1) [+ coeffs[2]*a(n+2)] = 0, order 1 or 2, from the "
    "initial values a(0) [and a(1)]; each coefficient is a (numerator, denominator) pair of ints. "
    "LinearRecurrenceError for another order, complex roots or a wrong number of initial values."};
constexpr Signature kRsolveSig{
    "rsolve", nullptr, SigKind::Function, kRsolveParams,
    "Closed form in n of the linear recurrence equation = 0 with constant coefficients in the sequence seq_name "
    "(applied as seq_name(n + shift)): rational ones up to order 256 whose characteristic roots are rational (at "
    "order 2, any real roots), with a polynomial right-hand side at orders 1 and 2; without a right-hand side, any "
    "nonzero real number at order 1, and at order 2 numbers of one field Q(sqrt(d)) whose characteristic roots lie "
    "in it. Free constants C0, C1, ... unless initials, a dict from index to value, fixes them. RsolveError for "
    "what is not solved."};

// One (numerator, denominator) pair as a rational in lowest terms.
BigRat coefficient_item(PyObject* item) {
  // Only tuples and their subclasses pass; a list such as [1, 2] is refused even though it has two
  // items.
  if (!PyTuple_Check(item)) throw_conversion_error(item, "PyTuple");
  if (PyTuple_GET_SIZE(item) != 2) {
    throw_value_error("expected tuple of length 2, but got tuple of length " + std::to_string(PyTuple_GET_SIZE(item)));
  }
  int64_t parts[2];
  for (int i = 0; i < 2; ++i) {
    PyObject* part = PyTuple_GET_ITEM(item, i);
    if (!PyLong_Check(part)) throw_conversion_error(part, "int");
    long long v = PyLong_AsLongLong(part);
    // -1 is both a legal part and the error value, so (-1, 2) passes because no exception is
    // pending. A part outside the signed 64-bit range leaves with Python's own OverflowError.
    if (v == -1 && PyErr_Occurred()) throw PythonErrorSet{};
    parts[i] = static_cast<int64_t>(v);
  }
  // Refused here, before GMP sees it.
  if (parts[1] == 0) throw_zero_division_error("division by zero");
  return BigRat(BigInt(parts[0]), BigInt(parts[1]));
}

// Coefficients run from the lowest shift up, so the Fibonacci rule a(n+2) = a(n+1) + a(n) is
// written as (-1, 1), (-1, 1), (1, 1) with initial values 0 and 1. The number of items is not
// checked here; the core solver judges the order and the count of initial values.
PyRef py_solve_linear_recurrence_homogeneous(ModuleState& st, const BoundArgs<3>& a) {
  ExprObject& n = expr_arg(st, a[0], "n");
  std::vector<BigRat> coeffs;
  for_each_sequence_item(a[1], "coeffs", [&](PyObject* item) { coeffs.push_back(coefficient_item(item)); });
  const std::vector<ExprId> initials = expr_list_arg(st, a[2], "initials", pool_of(n));
  const ExprId result =
      solve_homogeneous_recurrence(core_pool_of(n), n.value.id, coeffs, initials, &st.interrupt);
  return make_expr(st, pool_of(n), result);
}

// The initial values, read from a snapshot of the dict's items: a key's
// __index__ may change the dict while it is walked.
RecurrenceInitials initials_arg(ModuleState& st, PyObject* value, PyObject* pool_object) {
  if (!PyDict_Check(value)) throw_type_error("initials must be dict[int, Expr] or None");
  PyRef items = PyRef::checked(PyDict_Items(value));
  RecurrenceInitials out;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
    // The snapshot list owns the pair and the pair owns both items, so these borrowed pointers
    // stay valid even if the dict drops them.
    PyObject* pair = PyList_GET_ITEM(items.get(), i);
    PyObject* key = PyTuple_GET_ITEM(pair, 0);
    PyObject* val = PyTuple_GET_ITEM(pair, 1);
    // This conversion may run a key's own __index__, and it accepts negative indices. As above, -1
    // is an error only with an exception pending.
    long long index = PyLong_AsLongLong(key);
    if (index == -1 && PyErr_Occurred()) throw PythonErrorSet{};
    if (!is_expr(st, val)) throw_conversion_error(val, "Expr");
    // An id has meaning only within its own pool, so a value from another pool would name an
    // unrelated expression. Pools are compared by object identity.
    if (pool_of(PyExpr::object(val)) != pool_object) throw_pool_mismatch();
    // Distinct dict keys can yield one index, such as 1 and an object whose __index__ returns 1;
    // the later item then wins.
    out.insert_or_assign(static_cast<int64_t>(index), PyExpr::value(val).id);
  }
  return out;
}

PyRef py_rsolve(ModuleState& st, const BoundArgs<4>& a) {
  ExprObject& eq = expr_arg(st, a[0], "equation");
  const ExprId n = expr_arg_in(st, a[1], "n", pool_of(eq));
  const std::string name = str_arg(a[2], "seq_name");
  std::optional<RecurrenceInitials> initials;
  // Unset initials leave the free constants in the answer. An empty dict is a different input: it
  // sets the optional to an empty map.
  if (a.present(3)) initials = initials_arg(st, a[3], pool_of(eq));
  ExprPool& pool = core_pool_of(eq);
  const ExprId solution = rsolve_equation(pool, eq.value.id, n, name, initials, &st.interrupt);
  // The solution is simplified in the equation's pool, so the id that is wrapped belongs to the
  // pool object passed with it.
  return make_expr(st, pool_of(eq), simplify(solution, pool, &st.interrupt).value);
}

}  // namespace

void add_recurrence_functions(ModuleBuilder& m) {
  m.add_function(function<kHomogeneousSig, py_solve_linear_recurrence_homogeneous>());
  m.add_function(function<kRsolveSig, py_rsolve>());
}

}  // namespace quorvane::py
