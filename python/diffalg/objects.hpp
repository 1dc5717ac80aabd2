// The Python objects of differential elimination: RosenfeldGroebnerResult
// and DaeIndexReduction, each its core result and a strong reference to the
// pool of the DAE it came from. Immutable; accessors return new objects.
#pragma once

#include "core/diffalg/reduce_dae_index.hpp"
#include "python/binding/pool_bound.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

struct RosenfeldGroebnerResultClass {
  static constexpr const char* name = "RosenfeldGroebnerResult";
  using Value = PoolBound<RosenfeldGroebnerResult>;
  static ClassDef definition();
};
using PyRosenfeldGroebnerResult = PyClass<RosenfeldGroebnerResultClass>;

struct DaeIndexReductionClass {
  static constexpr const char* name = "DaeIndexReduction";
  using Value = PoolBound<DaeIndexReduction>;
  static ClassDef definition();
};
using PyDaeIndexReduction = PyClass<DaeIndexReductionClass>;

// quorvane.rosenfeld_groebner and quorvane.dae_index_reduce.
void add_differential_elimination_functions(ModuleBuilder& m);

}  // namespace quorvane::py
