// Quadratic Dirichlet characters: n -> (n | N) for an odd, square-free
// conductor N >= 3. A plain, immutable value.
#pragma once

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

class DirichletChi {
 public:
  // Checks, in order: N >= 0 ("expected a non-negative integer"), N != 0
  // ("expected a positive integer"); N odd and >= 3 (Domain "quadratic
  // Dirichlet conductor must be odd and ≥ 3"); no squared prime factor
  // (Domain "conductor must be square-free", found by factorising N, which
  // the budget, when given, is charged for).
  static DirichletChi make(const BigInt& conductor, Budget* budget = nullptr);

  // (n | N): -1, 0 or 1.
  int eval(const BigInt& n) const;
  const BigInt& conductor() const noexcept { return conductor_; }

 private:
  explicit DirichletChi(BigInt conductor) : conductor_(std::move(conductor)) {}
  BigInt conductor_;
};

}  // namespace quorvane
