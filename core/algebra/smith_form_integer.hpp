// The Smith normal form over the integers with both transforms.
//
// Contract: smith_form_integer(A) for m rows of n = len(row 0) integers
// returns (D, U, V) as lists of rows with U·A·V = D, U (m×m) and V (n×n) of
// determinant ±1, D zero off the diagonal and its min(m, n) diagonal entries
// non-negative, each dividing the next, zeros last. The transforms are those
// of the elimination in core/algebra/smith_elimination.hpp over IntegerRing,
// fixed step by step; exact GMP arithmetic with no bound on the transforms'
// growth. It fails only through its budget, when one is given (charged and
// polled at every elimination step); rows of unequal length are a
// ContractViolation. No rows give three empty lists.
#pragma once

#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

struct IntegerSmithRows {
  std::vector<std::vector<BigInt>> d;
  std::vector<std::vector<BigInt>> u;
  std::vector<std::vector<BigInt>> v;
};

IntegerSmithRows smith_form_integer(const std::vector<std::vector<BigInt>>& a, Budget* budget = nullptr);

// a / b for b dividing a: IntegerRing::exquo (a zero b ends the call with
// "division by zero in Smith step", a remainder with "exact quotient required
// in Smith step").
BigInt smith_exact_quotient(const BigInt& a, const BigInt& b);

}  // namespace quorvane
