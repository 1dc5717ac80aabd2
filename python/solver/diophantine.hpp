// The Python objects of the Diophantine solver: DiophantineSolution (the
// solver's answer and a strong reference to the pool of the equation) and
// quorvane.diophantine. Immutable, no Python constructor; accessors return
// new Exprs, lists and tuples.
#pragma once

#include "core/solver/diophantine/diophantine_solution.hpp"
#include "python/binding/pool_bound.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

struct DiophantineSolutionClass {
  static constexpr const char* name = "DiophantineSolution";
  using Value = PoolBound<DiophantineSolution>;
  static ClassDef definition();
};
using PyDiophantineSolution = PyClass<DiophantineSolutionClass>;

void add_diophantine_function(ModuleBuilder& m);

}  // namespace quorvane::py
