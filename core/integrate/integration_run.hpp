// The state of one integration across the methods' integrations of their
// coefficients by the whole driver: what bounds the Risch tower driver's
// re-entries, passed along every call of the run instead of kept per thread.
//
// Contract: a run belongs to one outermost call of the driver (integrate)
// on one pool; every method that integrates a sub-integrand by the driver
// passes the run it was given, so the bounds see the whole recursion. A
// call given no run starts a run of its own. Nothing in a run outlives its
// outermost call.
#pragma once

#include <cstdint>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane {

struct IntegrationRun {
  // The integrands the tower driver is working on, innermost last.
  std::vector<ExprId> active;
  // The tower driver's entries since its outermost one in this run began.
  uint64_t tower_entries = 0;
};

}  // namespace quorvane
