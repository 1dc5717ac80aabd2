// quorvane.DerivedResult and quorvane.Series: results that carry a pool object
// and ids of its pool.
//
// A DerivedResult owns its core result (value and log) and a strong reference
// to the pool object. Its texts (the derivation text and the step views) are
// rendered on first use and kept, so making a result over a large shared DAG
// costs nothing until a text is asked for; every text obeys the printers'
// size cap (kMaxTextBytes), past which the getter raises ValueError.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/kernel/derivation.hpp"
#include "python/binding/py_class.hpp"
#include "python/binding/ref.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

struct StepView {
  std::string rule;
  std::string before;
  std::string after;
  std::vector<std::string> side_conditions;
};

struct DerivedTexts {
  std::optional<std::string> derivation;
  std::optional<std::vector<StepView>> steps;
};

struct DerivedValue {
  PyRef pool;
  DerivedResult result;
  std::unique_ptr<DerivedTexts> texts;  // null until a text is first asked for
};

struct DerivedResultClass {
  static constexpr const char* name = "DerivedResult";
  using Value = DerivedValue;
  static ClassDef definition();
};
using PyDerivedResult = PyClass<DerivedResultClass>;

struct SeriesClass {
  static constexpr const char* name = "Series";
  using Value = ExprRef;
  static ClassDef definition();
};
using PySeries = PyClass<SeriesClass>;

// A new DerivedResult bound to `pool_object`, taking over `result`.
PyRef make_derived_result(ModuleState& st, PyObject* pool_object, DerivedResult result);
// A new Series of `id` in the pool of `pool_object`.
PyRef make_series(ModuleState& st, PyObject* pool_object, ExprId id);

// An expression as a pool object and an id of its pool.
struct PoolId {
  PyObject* pool;  // borrowed from the object it was read from
  ExprId id;
};
// An Expr, or a DerivedResult standing for its value; absent for anything else.
std::optional<PoolId> expr_or_result(ModuleState& st, PyObject* value);

}  // namespace quorvane::py
