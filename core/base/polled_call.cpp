#include "core/base/polled_call.hpp"

#include <pthread.h>

namespace quorvane {

namespace {
std::atomic<bool> helper_ran{false};
std::atomic<bool> stack_kept{false};

// std::thread starts its threads with the default attributes, whose stack
// the C library sized from RLIMIT_STACK when the process started.
double default_thread_stack_bytes() noexcept {
  size_t stack = size_t(8) << 20, guard = size_t(4) << 10;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    size_t s = 0, g = 0;
    if (pthread_attr_getstacksize(&attr, &s) == 0 && s > 0) stack = s;
    if (pthread_attr_getguardsize(&attr, &g) == 0) guard = g;
    pthread_attr_destroy(&attr);
  }
  return static_cast<double>(stack) + static_cast<double>(guard);
}
}  // namespace

double helper_thread_stack_bytes() noexcept {
  static const double bytes = default_thread_stack_bytes();
  return bytes;
}

double helper_thread_mappings() noexcept {
  return helper_thread_stack_bytes() + 2.0 * kMallocArenaBytes + kHelperThreadSlack;
}

bool helper_thread_ran() noexcept { return helper_ran.load(std::memory_order_relaxed); }

void detail::note_helper_thread_ran() noexcept { helper_ran.store(true, std::memory_order_relaxed); }

bool helper_stack_kept() noexcept { return stack_kept.load(std::memory_order_relaxed); }

void detail::note_helper_stack_kept() noexcept { stack_kept.store(true, std::memory_order_relaxed); }

PolledHelper::~PolledHelper() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (abandoned_.joinable()) abandoned_.join();
}

void PolledHelper::join_finished_locked() {
  if (abandoned_.joinable() && abandoned_done_ && abandoned_done_->load()) {
    abandoned_.join();
    abandoned_done_.reset();
  }
}

bool PolledHelper::available() {
  std::lock_guard<std::mutex> lock(mutex_);
  join_finished_locked();
  return !abandoned_.joinable();
}

void PolledHelper::wait_available(Budget& budget) {
  while (!available()) {
    budget.check();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void PolledHelper::abandon(std::thread thread, std::shared_ptr<std::atomic<bool>> done) {
  std::lock_guard<std::mutex> lock(mutex_);
  join_finished_locked();
  // available() was true when the operation started and every large
  // operation asks it first under the interpreter lock, so no other
  // abandoned one can have come since; should one have, it is waited for
  // rather than lost.
  if (abandoned_.joinable()) abandoned_.join();
  abandoned_ = std::move(thread);
  abandoned_done_ = std::move(done);
}

}  // namespace quorvane
