// A work budget and stop signal for long computations.
//
// Contract:
// - A Budget is an explicit argument of the computations that honour it (the
//   walker, the simplifier's passes, the factorisation driver), owned by the
//   caller for one call.
// - A caller that owns a whole call (the Python call frame) installs its
//   budget as the thread's current budget for the call (CurrentBudgetScope);
//   work that is passed no budget charges and polls that one, so a kernel
//   reached without a budget still stops at Ctrl-C. Without an installed
//   budget (C++ callers, tests) passing none means no limit and no poll.
// - Work is counted in units: a node a walk finishes, a rule firing, a call
//   into FLINT. Every `poll_interval` units (and at every check()) the poll,
//   when there is one, is asked whether to stop.
// - A poll that answers "stop" ends the computation with Interrupted; going
//   past the work limit ends it with LimitExceeded. Nothing is taken back:
//   nodes interned so far stay in the pool, which stays consistent and usable
//   (a poll never runs while the pool's index mutex is held).
// - The default Budget has no limit and no poll; charging it only counts.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace quorvane {

class PolledHelper;

// A computation stopped because its budget's poll asked it to (Ctrl-C from
// Python). The poll may have left its own report (a pending Python exception).
class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("computation interrupted") {}
};

class Budget {
 public:
  // True: stop now. `context` is the pointer given with the poll.
  using Poll = bool (*)(void* context);

  static constexpr uint64_t kUnlimited = ~uint64_t(0);
  static constexpr uint64_t kDefaultPollInterval = 1024;

  Budget() noexcept = default;
  explicit Budget(uint64_t work_limit) noexcept;
  Budget(uint64_t work_limit, Poll poll, void* context, uint64_t poll_interval = kDefaultPollInterval) noexcept;

  // Counts `units` of work; polls when the interval has passed.
  void charge(uint64_t units = 1) {
    used_ += units;
    if (used_ >= next_check_) check();
  }
  // Polls now and checks the limit, whatever the count.
  void check();

  uint64_t used() const noexcept { return used_; }
  // Whether check() asks a poll (Ctrl-C from Python), not only the limit.
  bool polls() const noexcept { return poll_ != nullptr; }
  uint64_t work_limit() const noexcept { return work_limit_; }
  // True once a charge has gone past the work limit (the LimitExceeded it
  // threw came from this budget, not from elsewhere in the computation).
  bool exhausted() const noexcept { return used_ > work_limit_; }
  // A budget with this one's poll and another work limit, counting from
  // zero: a phase of a computation bounded on its own but stopped by the
  // same Ctrl-C.
  Budget with_work_limit(uint64_t work_limit) const noexcept {
    Budget out(work_limit, poll_, context_, poll_interval_);
    out.helper_ = helper_;
    return out;
  }
  // The owner of the helper threads that let long library calls hear this
  // budget's poll (core/base/polled_call.hpp); none: they run in place.
  PolledHelper* helper() const noexcept { return helper_; }
  void set_helper(PolledHelper* helper) noexcept { helper_ = helper; }

 private:
  void schedule() noexcept;

  uint64_t used_ = 0;
  uint64_t next_check_ = kUnlimited;
  uint64_t work_limit_ = kUnlimited;
  uint64_t poll_interval_ = kDefaultPollInterval;
  Poll poll_ = nullptr;
  void* context_ = nullptr;
  PolledHelper* helper_ = nullptr;
};

namespace budget_detail {
extern constinit thread_local Budget* current;
}  // namespace budget_detail

// The budget installed for the call running on this thread; nullptr when none is.
inline Budget* current_budget() noexcept { return budget_detail::current; }

// Installs `budget` as the thread's current budget for the scope and puts the
// previous one back when the scope ends (a call made from inside another call
// restores its caller's budget).
class CurrentBudgetScope {
 public:
  explicit CurrentBudgetScope(Budget* budget) noexcept : previous_(budget_detail::current) {
    budget_detail::current = budget;
  }
  ~CurrentBudgetScope() { budget_detail::current = previous_; }
  CurrentBudgetScope(const CurrentBudgetScope&) = delete;
  CurrentBudgetScope& operator=(const CurrentBudgetScope&) = delete;

 private:
  Budget* previous_;
};

// `budget`, or the thread's current budget when none is given.
inline Budget* budget_or_current(Budget* budget) noexcept {
  return budget != nullptr ? budget : current_budget();
}

// Charges `budget`, or the current budget when none is given: the form the
// walks and kernels use.
inline void charge(Budget* budget, uint64_t units = 1) {
  if (Budget* b = budget_or_current(budget)) b->charge(units);
}

// True when `budget` (or the current budget) has gone past its work limit:
// a LimitExceeded that met this is the caller's stop, not a size cap of
// the computation.
inline bool exhausted(Budget* budget) noexcept {
  const Budget* b = budget_or_current(budget);
  return b != nullptr && b->exhausted();
}

// Polls `budget` (or the current budget) now: around a call that cannot be
// stopped inside (FLINT's), a stop asked for before it is honoured before it
// starts, and one that comes during it when it returns.
inline void poll(Budget* budget) {
  if (Budget* b = budget_or_current(budget)) b->check();
}

// One operation on rationals of millions of bits takes milliseconds to
// seconds, so a loop that charges one unit per operation would let minutes
// pass between two polls: before an operation whose operands hold more bits
// than this together, the loop polls.
inline constexpr uint64_t kLargeOperandBits = uint64_t(1) << 20;
inline void poll_if_large(Budget* budget, uint64_t operand_bits) {
  if (operand_bits > kLargeOperandBits) poll(budget);
}

}  // namespace quorvane
