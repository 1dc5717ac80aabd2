// The numeric coefficient of a product, as the LaTeX and Unicode printers show it.
//
// Every Integer factor multiplies the numerator; every Rational factor
// multiplies the numerator by its numerator and the denominator by its
// denominator; the coefficient is never reduced (3 * 1/3 stays 3/3), so the
// printed text shows the factors the product really holds. Other factors are
// returned in their stored order. Reads the pool only; an unknown id is a
// ContractViolation.
#pragma once

#include <span>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane {

struct NumericSplit {
  BigInt numerator{1};
  BigInt denominator{1};
  std::vector<ExprId> rest;
};

NumericSplit split_numeric_factors(const ExprPool& pool, std::span<const ExprId> factors);

// True when some factor is an Integer or a Rational (the split has work to do).
bool has_numeric_factor(const ExprPool& pool, std::span<const ExprId> factors);

}  // namespace quorvane
