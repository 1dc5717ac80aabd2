// Quadratic Dirichlet characters: n -> (n | N) for an odd, square-free
// conductor N >= 3. A plain, immutable value.
#pragma once

#include <string>
#include <string_view>

#include "core/base/bignum.hpp"

namespace quorvane {

class DirichletChi {
 public:
  // Checks, in order: the text parses; N >= 0 ("expected a non-negative
  // integer"), N != 0 ("expected a positive integer"); N odd and >= 3 (Domain
  // "quadratic Dirichlet conductor must be odd and ≥ 3"); no squared prime
  // factor (Domain "conductor must be square-free", found by factorint).
  static DirichletChi make(std::string_view conductor);

  // (n | N): -1, 0 or 1; n must parse.
  int eval(std::string_view n) const;
  std::string conductor_string() const { return conductor_.to_string(10); }

 private:
  explicit DirichletChi(BigInt conductor) : conductor_(std::move(conductor)) {}
  BigInt conductor_;
};

}  // namespace quorvane
