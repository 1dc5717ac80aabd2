// The answer of a Risch differential equation solver: a solution, a proof
// that the equation has none of the form the solver is complete for, or
// "undecided".
//
// Contract: three values that stay three-valued. `solved` carries y, checked
// to solve the equation. `no_solution` is a proof: the solver's stated scope
// (its header says which solutions it is complete for) covers every solution
// of the form asked, and there is none; an integrator may read it as "this
// term has no antiderivative of that form". `undecided` says that a solution
// may exist outside what the method searched: it proves nothing, and an
// integrator must read it as "not proven non-elementary" (try its next method
// or report the case as not implemented), never as a proof. value() and
// take() on an answer without a solution are a ContractViolation
// "Risch equation answer holds no solution".
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/base/contract.hpp"

namespace quorvane {

enum class RdeStatus : uint8_t { Solved, NoSolution, Undecided };

template <class T>
class RdeResult {
 public:
  static RdeResult solved(T y) { return RdeResult(RdeStatus::Solved, std::move(y)); }
  static RdeResult no_solution() { return RdeResult(RdeStatus::NoSolution, std::nullopt); }
  static RdeResult undecided() { return RdeResult(RdeStatus::Undecided, std::nullopt); }

  RdeStatus status() const noexcept { return status_; }
  bool is_solved() const noexcept { return status_ == RdeStatus::Solved; }
  // True only for a proof that no solution of the solver's form exists.
  bool proves_no_solution() const noexcept { return status_ == RdeStatus::NoSolution; }
  bool is_undecided() const noexcept { return status_ == RdeStatus::Undecided; }

  const T& value() const& {
    if (!value_) contract_fail("Risch equation answer holds no solution");
    return *value_;
  }
  T take() && {
    if (!value_) contract_fail("Risch equation answer holds no solution");
    return std::move(*value_);
  }

  friend bool operator==(const RdeResult&, const RdeResult&) = default;

 private:
  RdeResult(RdeStatus status, std::optional<T> value) : status_(status), value_(std::move(value)) {}

  RdeStatus status_;
  std::optional<T> value_;
};

}  // namespace quorvane
