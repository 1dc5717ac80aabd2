// quorvane.solve: the solutions of a polynomial system by a named method, as
// one dict per solution.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/quoted_literal.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/numeric_eval/rounded_value.hpp"
#include "core/simplify/engine.hpp"
#include "core/solver/homotopy.hpp"
#include "core/solver/solve_groebner.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/groebner/objects.hpp"
#include "python/kernel/objects.hpp"
#include "python/module_builder.hpp"
#include "python/solver/objects.hpp"

namespace quorvane::py {

namespace {

// A list of dicts, one per solution: variable i (a new Expr) to value(s, i).
template <class Value>
PyRef solution_dicts(ModuleState& st, PyObject* pool, const std::vector<ExprId>& vars, size_t count, Value&& value) {
  return py_list(count, [&](size_t s) { return solution_dict(st, pool, vars, [&](size_t i) { return value(s, i); }); });
}

// A solution's exact value as a number: the double nearest to it, a complex
// (each part the nearest double) where it is not proven real; NaN for a value
// that is no constant (a symbol left in it).
PyRef numeric_value(ModuleState& st, ExprId value, const ExprPool& pool) {
  if (std::optional<RoundedComplex> v = rounded_complex_value(value, pool, &st.interrupt)) {
    if (v->real) return PyRef::checked(PyFloat_FromDouble(v->re));
    return PyRef::checked(PyComplex_FromDoubles(v->re, v->im));
  }
  std::optional<double> v = eval_expr(value, EvalBindings{}, pool);
  return PyRef::checked(PyFloat_FromDouble(v ? *v : std::nan("")));
}

// method="groebner": the exact points, their values simplified together in
// one pass (or as numbers, numeric_value); [] for no solution; the Lex
// basis, without variable context, when the points are not reached.
PyRef solve_by_groebner(ModuleState& st, PyObject* pool, const std::vector<ExprId>& equations,
                        const std::vector<ExprId>& vars, bool numeric) {
  ExprPool& p = core_pool(pool);
  SolveOutcome out = solve_groebner(p, equations, vars, &st.interrupt);
  if (out.kind == SolveOutcome::Kind::NoSolutions) return PyRef::checked(PyList_New(0));
  if (out.kind == SolveOutcome::Kind::Basis) return wrap_basis(st, std::move(out.basis), {}, nullptr);
  const std::vector<std::vector<ExprId>>& solutions = out.solutions;
  if (numeric) {
    return solution_dicts(st, pool, vars, solutions.size(),
                          [&](size_t s, size_t i) { return numeric_value(st, solutions[s][i], p); });
  }
  std::vector<ExprId> values;
  values.reserve(solutions.size() * vars.size());
  for (const std::vector<ExprId>& s : solutions) values.insert(values.end(), s.begin(), s.end());
  std::vector<DerivedResult> simplified = simplify_system(values, p, &st.interrupt);
  return solution_dicts(st, pool, vars, solutions.size(), [&](size_t s, size_t i) {
    return make_expr(st, pool, simplified[s * vars.size() + i].value);
  });
}

// method="homotopy": a float per variable for every real solution
// solve_numerical returns (its default options; `numeric` has no effect),
// each distinct solution once, a multiple root among them.
PyRef solve_by_homotopy(ModuleState& st, PyObject* pool, const std::vector<ExprId>& equations,
                        const std::vector<ExprId>& vars, bool) {
  const std::vector<CertifiedSolution> solutions =
      solve_homotopy(core_pool(pool), equations, vars, HomotopyOpts{}, &st.interrupt);
  return solution_dicts(st, pool, vars, solutions.size(), [&](size_t s, size_t i) {
    return PyRef::checked(PyFloat_FromDouble(solutions[s].coordinates[i]));
  });
}

using SolveMethod = PyRef (*)(ModuleState& st, PyObject* pool, const std::vector<ExprId>& equations,
                              const std::vector<ExprId>& vars, bool numeric);

// The methods solve dispatches to, by exact name.
struct SolveMethodRow {
  std::string_view name;
  SolveMethod run;
};
constexpr SolveMethodRow kSolveMethods[] = {
    {"groebner", solve_by_groebner},
    {"homotopy", solve_by_homotopy},
};

constexpr Param kSolveParams[] = {{"equations"}, {"vars"}, {"numeric", "False", true}, {"method", "\"groebner\"", true}};
constexpr Signature kSolveSig{
    "solve", nullptr, SigKind::Function, kSolveParams,
    "Solutions of the polynomial system `equations` (each p standing for p = 0) in `vars`: a list of dicts "
    "mapping each variable to its value, simplified Exprs (with `numeric=True` numbers: each exact value rounded "
    "once to the nearest float, a complex with both parts so rounded where it is not real); [] when there is no "
    "solution; the lex GroebnerBasis when the solutions are out of reach (a positive-dimensional system). "
    "`method` is \"groebner\" (lex basis and back-substitution through univariate steps of degree at most "
    "2) or \"homotopy\" (numerical continuation: floats for every real solution solve_numerical returns, each "
    "distinct solution once, multiple roots included; solve_numerical tells which are certified and takes "
    "max_bezout_paths). Raises SolverError, and HomotopyError for the numerical method.", CallCost::Long};
PyRef solve_py(ModuleState& st, const BoundArgs<4>& a) {
  PolySystemArgs in = poly_system_args(st, a[0], "equations", a[1]);
  const bool numeric = a[2] != nullptr && bool_arg(a[2], "numeric");
  const std::string method = a[3] != nullptr ? str_arg(a[3], "method") : std::string("groebner");
  if (in.empty()) throw_value_error("solve requires at least one equation and one variable");
  for (const SolveMethodRow& row : kSolveMethods) {
    if (row.name == method) return row.run(st, in.pool, in.exprs, in.vars, numeric);
  }
  throw_value_error("unknown solve method: " + quoted_literal(method) + " (expected 'groebner' or 'homotopy')");
}

}  // namespace

void add_solve_function(ModuleBuilder& m) { m.add_function(function<kSolveSig, solve_py>()); }

}  // namespace quorvane::py
