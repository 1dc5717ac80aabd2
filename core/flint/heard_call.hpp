// One FLINT call made so that a stop is heard during it: polled_call
// (core/base/polled_call.hpp) for an operation that makes FLINT objects.
//
// Contract: heard_flint_call(budget, operand_bits, operation) returns
// operation(), run as polled_call runs it (on a helper thread past
// kLargeOperandBits when the budget polls and has a helper, Ctrl-C heard
// every few milliseconds, the operation left to finish alone on a stop).
// On a helper thread FLINT's caches of that thread are freed when the
// operation ends, whether it returns or throws: they would outlive the
// thread. The operation must own what it reads, as polled_call asks, and
// return no FLINT integer past a word (the caches it came from are gone):
// GMP values (BigInt, BigRat) leave the thread whole, and so do FLINT's
// plain arrays, a polynomial whose coefficients are all words among them.
#pragma once

#include <thread>
#include <utility>

#include <flint/flint.h>

#include "core/base/polled_call.hpp"

namespace quorvane {

template <class Operation>
auto heard_flint_call(Budget* budget, uint64_t operand_bits, Operation operation) {
  const std::thread::id caller = std::this_thread::get_id();
  return polled_call(budget, operand_bits, [operation = std::move(operation), caller]() mutable {
    struct CleanupOnHelper {
      bool on_helper;
      ~CleanupOnHelper() {
        if (on_helper) flint_cleanup();
      }
    } cleanup{std::this_thread::get_id() != caller};
    return operation();
  });
}

}  // namespace quorvane
