// One call into GMP that cannot be stopped inside, made so that a stop is
// heard during it: a product, exact quotient or gcd of hundreds of millions
// of bits takes seconds to minutes, and a loop that polls between two of them
// leaves Ctrl-C unheard for as long.
//
// Contract: polled_call(budget, operand_bits, operation) returns
// operation(). When `budget` (or the thread's current budget) polls and the
// operands hold more than kLargeOperandBits bits, the operation runs on a
// helper thread while this one polls every few milliseconds; on a stop it
// throws Interrupted at once and the helper finishes alone and frees what it
// made. The operation must therefore own everything it reads (capture its
// operands by value: a copy costs far less than the operation) and touch
// nothing shared: no pool, no Python. An exception of the operation
// (std::bad_alloc) reaches the caller. Small operands, or no budget that
// polls, run the operation here, after a poll when they are large.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/base/budget.hpp"

namespace quorvane {

template <class Operation>
std::invoke_result_t<Operation&> polled_call(Budget* budget, uint64_t operand_bits, Operation operation) {
  using Result = std::invoke_result_t<Operation&>;
  Budget* b = budget_or_current(budget);
  if (operand_bits <= kLargeOperandBits || b == nullptr || !b->polls()) {
    poll_if_large(b, operand_bits);
    return operation();
  }
  b->check();
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(operation));
  std::future<Result> result = task->get_future();
  try {
    std::thread([task] { (*task)(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the operation runs here, deaf as before.
    (*task)();
    return result.get();
  }
  while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) b->check();
  return result.get();
}

}  // namespace quorvane
