// The Python objects of numerical solving: CertifiedSolution, one real
// solution of quorvane.solve_numerical with its certification, and the
// solution dicts quorvane.solve and CertifiedSolution.to_dict share.
//
// A CertifiedSolution object owns the solver's record, a copy of the call's
// variable ids and a strong reference to the ExprPool object that issued
// them (so to_dict can name the variables); it is immutable and has no
// Python constructor.
#pragma once

#include <vector>

#include "core/kernel/pool.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "python/binding/py_class.hpp"
#include "python/kernel/objects.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

struct NumericSolution {
  CertifiedSolution record;
  std::vector<ExprId> vars;
  PyRef pool;
};

struct CertifiedSolutionClass {
  static constexpr const char* name = "CertifiedSolution";
  using Value = NumericSolution;
  static ClassDef definition();
};
using PyCertifiedSolution = PyClass<CertifiedSolutionClass>;

// A dict from each variable (a new Expr of `pool`) to value(i).
template <class Value>
PyRef solution_dict(ModuleState& st, PyObject* pool, const std::vector<ExprId>& vars, Value&& value) {
  PyRef dict = PyRef::checked(PyDict_New());
  for (size_t i = 0; i < vars.size(); ++i) {
    PyRef key = make_expr(st, pool, vars[i]);
    PyRef v = value(i);
    if (PyDict_SetItem(dict.get(), key.get(), v.get()) < 0) throw PythonErrorSet{};
  }
  return dict;
}

// quorvane.solve_numerical.
void add_solve_numerical_function(ModuleBuilder& m);

}  // namespace quorvane::py
