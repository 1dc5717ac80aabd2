// The Python objects of hybrid systems: Event and HybridODE.
//
// An Event holds its record and the pool of its expressions (a strong
// reference), so a hybrid system refuses an event of another pool with
// PoolError instead of reading its ids in the wrong pool. An Event changes
// only its direction (rising(), falling()); a HybridODE never changes, and
// add_event stores a copy of the event.
#pragma once

#include "core/hybrid/hybrid.hpp"
#include "python/binding/pool_bound.hpp"
#include "python/binding/py_class.hpp"

namespace quorvane::py {

struct EventClass {
  static constexpr const char* name = "Event";
  using Value = PoolBound<Event>;
  static ClassDef definition();
};
using PyEvent = PyClass<EventClass>;

struct HybridODEClass {
  static constexpr const char* name = "HybridODE";
  using Value = PoolBound<HybridODE>;
  static ClassDef definition();
};
using PyHybridODE = PyClass<HybridODEClass>;

}  // namespace quorvane::py
