// Queries of an expression as written, which series and limits ask before
// expanding: its degree in its symbols, the generators its constants need,
// and whether it is a polynomial shape in the expansion variable.
//
// Contract:
// - written_degree(e): the degree of e in its symbols taken together, as
//   written: a symbol 1, a number 0, a sum or a call the largest of its
//   operands', a product the sum, a power to an Integer or Rational p/q its
//   base's times |p| (a symbolic exponent adds its own); nothing cancelled,
//   saturating.
// - written_generators(expr, x, a, folded): the generators (symbols and
//   irrational constants) the constants of the point a and of expr need, in
//   the order the conversion walk reads them (the point's first, then below
//   the nodes that hold x, each constant operand whole where a walk in
//   operand order first meets it); counted up to one past
//   kMaxSeriesGenerators. `folded`: each constant read as the expansion reads
//   it, its calls at rational arguments folded (interning the folded forms);
//   else its atoms as written, which interns nothing.
// - is_polynomial_shape(expr, x): the whole of expr is a shape the truncated
//   reading takes (truncated_reading.hpp).
// - One walk each, iterative, memo by id, charged to the budget.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

uint64_t written_degree(const ExprPool& pool, ExprId e, Budget* budget = nullptr);
std::vector<ExprId> written_generators(ExprPool& pool, ExprId expr, ExprId x, ExprId a, bool folded,
                                       Budget* budget);
bool is_polynomial_shape(const ExprPool& pool, ExprId expr, ExprId x, Budget* budget);

}  // namespace quorvane
