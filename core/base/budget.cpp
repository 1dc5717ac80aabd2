/*
 * Folds a work limit and an optional periodic poll into one threshold, next_check_, which each
 * check that passes recomputes from used_.
 */
#include "core/base/budget.hpp"

#include <string>

#include "core/base/contract.hpp"

namespace quorvane {

namespace budget_detail {
constinit thread_local Budget* current = nullptr;
}  // namespace budget_detail

Budget::Budget(uint64_t work_limit) noexcept : work_limit_(work_limit) { schedule(); }

// An interval of 0 becomes 1, so the threshold lands past used_.
Budget::Budget(uint64_t work_limit, Poll poll, void* context, uint64_t poll_interval) noexcept
    : work_limit_(work_limit), poll_interval_(poll_interval == 0 ? 1 : poll_interval), poll_(poll), context_(context) {
  schedule();
}

void Budget::schedule() noexcept {
  uint64_t next = kUnlimited;
  // Saturates, since a wrapped sum would fall below used_.
  if (poll_ != nullptr) next = used_ > kUnlimited - poll_interval_ ? kUnlimited : used_ + poll_interval_;
  // One past the limit, so a limit of n allows exactly n units.
  if (work_limit_ != kUnlimited && work_limit_ + 1 < next) next = work_limit_ + 1;
  next_check_ = next;
}

// The limit is tested first, so an exhausted budget throws without polling; either throw leaves
// next_check_ unchanged.
void Budget::check() {
  if (used_ > work_limit_) {
    throw LimitExceeded("work budget exhausted: more than " + std::to_string(work_limit_) + " units of work");
  }
  if (poll_ != nullptr && poll_(context_)) throw Interrupted();
  schedule();
}

}  // namespace quorvane
