// The signs an expression can take, judged from its symbols' domains.
//
// Contract: reads the pool, never interns. possible_signs(id) is a set of
// kSignNegative, kSignZero and kSignPositive, with kSignUnknown added where
// the value may be non-real or is not judged (a complex symbol, a call other
// than exp, a Float, a predicate). Numbers have their exact sign; sums,
// products, exp and powers with Integer or Rational exponents combine their
// operands' sets, so the answer is a superset of the signs the expression
// takes. The walk is iterative and reads every distinct node once, charging
// the given budget (or the thread's current one) a unit per node.
//
// Many questions in one call (a rule at every log of a chain, every exp of an
// e-graph's input, every node of a reading) share one SignMemo, so each node
// is judged once per call, not once per question: a chain of n nested
// log(exp(·)) costs n, not n². proven_real(pool, id) uses the memo a
// SignMemoScope installed on this thread for the same pool, and a walk of its
// own otherwise.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr uint8_t kSignNegative = 1, kSignZero = 2, kSignPositive = 4, kSignUnknown = 8;
inline constexpr uint8_t kSignAnyReal = kSignNegative | kSignZero | kSignPositive;

uint8_t possible_signs(const ExprPool& pool, ExprId id, Budget* budget = nullptr);

// The answers of possible_signs for one pool, kept by id across questions.
class SignMemo {
 public:
  explicit SignMemo(const ExprPool& pool, Budget* budget = nullptr) noexcept : pool_(pool), budget_(budget) {}
  uint8_t signs(ExprId id);
  // The domains prove every value of `id` real.
  bool proven_real(ExprId id) { return (signs(id) & kSignUnknown) == 0; }
  const ExprPool& pool() const noexcept { return pool_; }

 private:
  const ExprPool& pool_;
  Budget* budget_;
  std::unordered_map<ExprId, uint8_t> answers_;
};

// Installs `memo` as the thread's memo for proven_real on its pool for the scope.
class SignMemoScope {
 public:
  explicit SignMemoScope(SignMemo& memo) noexcept;
  ~SignMemoScope();
  SignMemoScope(const SignMemoScope&) = delete;
  SignMemoScope& operator=(const SignMemoScope&) = delete;

 private:
  SignMemo* previous_;
};

// The domains prove every value of `id` real (no kSignUnknown).
bool proven_real(const ExprPool& pool, ExprId id);

}  // namespace quorvane
