/*
 * Makes an unlimited budget whose poll runs pending signal handlers and reports true once one has
 * raised.
 */
#include "python/binding/interrupt.hpp"

#include "python/binding/ref.hpp"

namespace quorvane::py {

namespace {

bool signal_raised(void*) { return PyErr_CheckSignals() != 0; }

}  // namespace

Budget interrupt_budget() noexcept { return Budget(Budget::kUnlimited, signal_raised, nullptr); }

}  // namespace quorvane::py
