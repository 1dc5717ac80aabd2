// One call into GMP, FLINT or Arb that cannot be stopped inside, made so that
// a stop is heard during it: a product, exact quotient or gcd of hundreds of
// millions of bits, or a Gamma function at 300,000 bits, takes seconds to
// minutes, and a loop that polls between two of them leaves Ctrl-C unheard
// for as long.
//
// Contract:
// - polled_call(budget, operand_bits, operation) returns operation(). When
//   `budget` (or the thread's current budget) polls, has a PolledHelper and
//   the operands hold more than kLargeOperandBits bits, the operation runs on
//   a helper thread while this one polls every few milliseconds; on a stop it
//   throws Interrupted at once and leaves the operation to the helper, which
//   finishes it alone and frees what it made. The operation must therefore
//   own everything it reads (capture its operands by value: a copy costs far
//   less than the operation) and touch nothing shared: no pool, no Python.
//   An exception of the operation (std::bad_alloc) reaches the caller.
//   Small operands, no budget that polls or no helper: the operation runs
//   here, after a poll when it is large.
// - PolledHelper is the one owner of those threads for its Budget (the
//   Python module keeps one in its state): at most one abandoned operation
//   runs at a time, so stops cannot pile threads up. A later large
//   operation first waits for the abandoned one to end, polling as it
//   waits (await_helper), so a second stop is heard at once rather than
//   after an operation run in place, deaf, beside the abandoned one; then it
//   runs on a helper thread as usual. The destructor joins the abandoned
//   operation. Every method takes its own lock.
// - What a helper thread maps (the C library's threads and malloc): its
//   stack (helper_thread_stack_bytes: the default thread stack, RLIMIT_STACK's
//   size, and its guard); at its first allocation a malloc arena of its own,
//   whose first mapping takes 2·kMallocArenaBytes and keeps kMallocArenaBytes.
//   A thread that cannot map that has no arena: each of its allocations is
//   mapped apart (a page at least), and each asks again for an arena, where
//   a mapping of kMallocArenaBytes alone succeeds if it happens to fall
//   aligned. helper_thread_mappings() is the stack, the arena's first mapping
//   and kHelperThreadSlack: where that much is left when a helper starts, its
//   arena is mapped for certain.
// - helper_thread_ran() tells whether a helper thread has run an operation
//   to its end in this process with helper_thread_mappings() of room left
//   when it started. The C library keeps what that one mapped (its stack,
//   cached for the next thread; its malloc arena, handed to the next
//   thread), so later helpers map nothing new and a check of the room need
//   not set their share aside again. One started with less may have no
//   arena of its own, so it does not count. helper_stack_kept() tells
//   whether any helper thread has run: its stack stays mapped, cached for
//   the next one.
// - await_helper(budget) is that wait alone: a check of the memory left
//   (memory_room.hpp) made after it counts what the abandoned operation
//   held, which it does not while that one still allocates.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/base/budget.hpp"
#include "core/base/memory_room.hpp"

namespace quorvane {

class PolledHelper {
 public:
  PolledHelper() = default;
  ~PolledHelper();
  PolledHelper(const PolledHelper&) = delete;
  PolledHelper& operator=(const PolledHelper&) = delete;

  // Whether an operation may go to a helper thread now: no abandoned one
  // still runs (one that has ended is joined here).
  bool available();
  // Returns once available(), checking `budget` every few milliseconds
  // until then (Interrupted on a stop, the abandoned operation left running).
  void wait_available(Budget& budget);
  // Takes over the thread of an operation whose caller was stopped; `done`
  // turns true when it ends.
  void abandon(std::thread thread, std::shared_ptr<std::atomic<bool>> done);

 private:
  void join_finished_locked();

  std::mutex mutex_;
  std::thread abandoned_;
  std::shared_ptr<std::atomic<bool>> abandoned_done_;
};

// The one malloc arena of a thread (the C library's largest heap on 64-bit
// systems); its first mapping asks for twice as much, to align it.
inline constexpr double kMallocArenaBytes = double(uint64_t(64) << 20);
// Beside a helper's stack and arena: the allocations it maps apart where it
// has no arena (its tcache, a page each) and what the waiting caller
// allocates meanwhile.
inline constexpr double kHelperThreadSlack = double(uint64_t(8) << 20);

// The address space of a helper thread's stack, read once.
double helper_thread_stack_bytes() noexcept;
// The stack, the arena's first mapping and the slack (144 MiB under the
// usual 8 MiB stack limit).
double helper_thread_mappings() noexcept;

bool helper_thread_ran() noexcept;
bool helper_stack_kept() noexcept;

namespace detail {
void note_helper_thread_ran() noexcept;
void note_helper_stack_kept() noexcept;
}  // namespace detail

// Waits, polling, for an abandoned operation of the helper of `budget` (or
// of the thread's current budget) to end; at once when the budget does not
// poll or has no helper.
inline void await_helper(Budget* budget) {
  Budget* b = budget_or_current(budget);
  if (b != nullptr && b->polls() && b->helper() != nullptr) b->helper()->wait_available(*b);
}

template <class Operation>
std::invoke_result_t<Operation&> polled_call(Budget* budget, uint64_t operand_bits, Operation operation) {
  using Result = std::invoke_result_t<Operation&>;
  Budget* b = budget_or_current(budget);
  PolledHelper* helper = b != nullptr ? b->helper() : nullptr;
  if (operand_bits <= kLargeOperandBits || b == nullptr || !b->polls() || helper == nullptr) {
    poll_if_large(b, operand_bits);
    return operation();
  }
  helper->wait_available(*b);
  b->check();
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(operation));
  const bool maps_whole =
      !helper_thread_ran() && static_cast<double>(allocatable_bytes()) >= helper_thread_mappings();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::future<Result> result = task->get_future();
  std::thread thread;
  try {
    thread = std::thread([task, done, maps_whole] {
      (*task)();
      if (maps_whole) detail::note_helper_thread_ran();
      detail::note_helper_stack_kept();
      done->store(true);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the operation runs here, deaf as before.
    (*task)();
    return result.get();
  }
  try {
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) b->check();
  } catch (...) {
    helper->abandon(std::move(thread), std::move(done));
    throw;
  }
  thread.join();
  return result.get();
}

}  // namespace quorvane
