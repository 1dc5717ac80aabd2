// MultiPolyFp: a polynomial over the prime field F_p in an ordered list of
// variables, as a plain value: the variable list, the modulus p and a map
// from exponent vector (trailing zeros removed, lexicographic with variable 0
// most significant, ascending) to a coefficient in [1, p).
//
// Only the value and its text live here; reduction modulo p, lifting and the
// arithmetic over F_p belong to the modular tools.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/kernel/node.hpp"
#include "core/poly/multipoly.hpp"

namespace quorvane {

struct MultiPolyFp {
  std::vector<ExprId> vars;
  uint64_t modulus = 2;
  std::map<ExponentKey, uint64_t> terms;

  bool is_zero() const noexcept { return terms.empty(); }
  // Largest exponent sum over the terms; 0 for zero.
  uint64_t total_degree() const;
  // Equal variable lists, element by element, and equal moduli.
  static bool is_compatible(const MultiPolyFp& a, const MultiPolyFp& b) noexcept {
    return a.vars == b.vars && a.modulus == b.modulus;
  }
  // "3 + 1*x0*x1 (mod 7)": every coefficient written, "0 (mod 7)" for zero.
  std::string to_string() const;
};

}  // namespace quorvane
