// MultiPolyFp: a sparse polynomial over F_p in an ordered list of variables.
//
// Contract: a plain value of three fields. `vars` names the exponent
// positions (entry i is variable i); `modulus` is the prime p; `terms` maps an
// exponent vector (unsigned 32-bit entries, trailing zeros removed, so the
// constant term has the empty key) to a coefficient in [1, p): zero
// coefficients are never stored. The map is ordered lexicographically, a
// proper prefix before its extensions, as MultiPoly orders its terms: the
// constant term comes first. The zero polynomial has no terms.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/kernel/node.hpp"

namespace quorvane {

// An exponent vector with its trailing zeros removed.
using ExponentKey = std::vector<uint32_t>;

struct MultiPolyFp {
  std::vector<ExprId> vars;
  uint64_t modulus = 0;
  std::map<ExponentKey, uint64_t> terms;

  bool is_zero() const noexcept { return terms.empty(); }
  // The largest exponent sum over the terms; 0 for the zero polynomial.
  uint64_t total_degree() const noexcept;
  // Equal variable lists, element by element, and equal moduli.
  static bool is_compatible(const MultiPolyFp& a, const MultiPolyFp& b) noexcept;

  // "2 + 3*x0 + 1*x0*x1^2 (mod 5)": terms in map order joined by " + ", every
  // coefficient written, variables by position; "0 (mod 5)" for zero.
  std::string to_string() const;
};

}  // namespace quorvane
