// The post-pass of the e-graph simplifier: like terms of a sum collected.
//
// Contract: normalize_egraph_result rebuilds Add, Mul, Pow and Func nodes from
// their normalised operands and leaves every other node as it is, its
// operands unvisited. In a sum, a Symbol s (coefficient 1) and a two-factor
// product of an Integer c and a Symbol s (in either order) are collected per
// symbol with exact (GMP) sums; the symbols are written in increasing id order
// (a zero total drops the symbol, a total of 1 leaves it bare, any other is
// the product of the Integer total and the symbol), the other operands follow
// as they are, and the sum is interned with ExprPool::add (0 when nothing is
// left, the single operand when one is). Products go through ExprPool::mul in
// their order. One kernel walk with a memo by id: linear in the distinct
// nodes, each charged to the budget when one is given.
#pragma once

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

ExprId normalize_egraph_result(ExprId expr, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
