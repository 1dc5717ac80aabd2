// Ctrl-C for long computations.
//
// interrupt_budget() gives a Budget (core/base/budget.hpp) whose poll runs
// the interpreter's pending signal handlers through PyErr_CheckSignals. When a
// handler raises (SIGINT's raises KeyboardInterrupt), the computation stops
// with Interrupted at its next poll and call_frame leaves the handler's
// exception to the caller; the pool keeps the nodes interned so far and stays
// usable. Polls need the interpreter lock, which every binding holds for the
// whole call: no Python thread runs meanwhile, so the signal comes from
// outside (a terminal, another process) or from a thread that does not need
// the lock (the C++ test sends it from a std::thread). The
// module state keeps one such budget (ModuleState::interrupt), made with the
// state, and every binding hands it on.
#pragma once

#include "core/base/budget.hpp"

namespace quorvane::py {

Budget interrupt_budget() noexcept;

}  // namespace quorvane::py
