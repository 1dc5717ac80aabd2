// The homogeneous solution of a linear recurrence with constant rational
// coefficients: characteristic roots with their multiplicities and the sum
// C0·b0(n) + C1·b1(n) + ... over the basis terms r^n and n^j·r^n.
//
// Contract:
// - v holds the coefficients highest shift first (v[0] multiplies the
//   highest shift and is nonzero; the order is v.size() − 1). The constants
//   are the Real commutative symbols "C0", "C1", ..., shared with any other
//   symbol of that name, domain and flag except the recurrence variable,
//   whose name the count skips.
// - Order 1 reads its root off; order 2 uses the quadratic formula with the
//   square root kept symbolic (over Q(√d), quadratic_char_roots_over_root,
//   only where the roots lie in that field); every other order takes its rational roots
//   from FLINT's factorisation over Q, in ascending order with their
//   multiplicities, and allows one irreducible quadratic factor with real
//   roots only when nothing else is left.
// - A recurrence whose roots cannot be written so is a failure text:
//   "the characteristic roots are complex", "order-3+ with
//   irreducible quadratic characteristic tail", "characteristic leftover
//   degree {}". Every node made is interned in the pool; simplifications
//   are used for their values only. A budget, when given, is charged by the
//   simplifications and polled around the factorisation.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

struct HomogeneousSolution {
  ExprId h;
  std::vector<ExprId> constants;  // C0, C1, ... in index order
  std::vector<ExprId> basis;      // what each constant multiplies in h
};

// The solution C0·r^n of order 1 for its root r (C0 alone for the Integer
// 1), whatever number r is.
HomogeneousSolution order_one_solution(ExprPool& pool, ExprId root, ExprId n,
                                       const std::set<std::string>& input_names = {}, Budget* budget = nullptr);

std::variant<HomogeneousSolution, std::string> homogeneous_solution(ExprPool& pool, std::span<const BigRat> v,
                                                                    ExprId n, Budget* budget = nullptr,
                                                                    const std::set<std::string>& input_names = {});

struct QuadraticRoots {
  ExprId r1;
  ExprId r2;
  ExprId root_of_discriminant;  // r1 − r2
  bool double_root;
};
// The roots (−p ± √D)/2 of the monic x² + p·x + q made from v = (v0, v1, v2)
// (v0 nonzero): rational nodes when D is the square of a rational, else
// simplified expressions in sqrt; absent when the discriminant is negative.
std::optional<QuadraticRoots> quadratic_char_roots(ExprPool& pool, std::span<const BigRat> v,
                                                   Budget* budget = nullptr);
// The same for coefficients (v0, v1, v2) that are numbers read over one real
// quadratic field Q(√d) (single_square_root, exact_quadratic_values of
// core/algebra/expr_exact.hpp), v0 nonzero: the roots when √D lies in
// Q(√d) (QuadraticTower's exact square root, denesting included), written
// a + b·sqrt(d), r1 = (−p + s)/2 for the root s of D that is not negative;
// else a failure text that names why.
std::variant<QuadraticRoots, std::string> quadratic_char_roots_over_root(ExprPool& pool, std::span<const ExprId> v,
                                                                         Budget* budget = nullptr);
// C0·r1^n + C1·r2^n for two roots, (C0 + C1·n)·r^n for a double one.
HomogeneousSolution order_two_solution(ExprPool& pool, const QuadraticRoots& roots, ExprId n,
                                       const std::set<std::string>& input_names = {}, Budget* budget = nullptr);

// a · b^(−1), unsimplified.
ExprId expr_quotient(ExprPool& pool, ExprId a, ExprId b);
// The polynomial with coefficient i = list[d − 1 − i], trimmed.
QPoly reverse_coefficients(std::span<const BigRat> list, size_t d);
// The value of the default simplifier on e; its steps are dropped.
ExprId simplified_value(ExprPool& pool, ExprId e, Budget* budget = nullptr);
// The index-th constant symbol "C{j}" of a recurrence in n: the names are
// counted past n and past every name in input_names (the input's symbols), so
// no constant is a symbol of the input.
ExprId recurrence_constant(ExprPool& pool, size_t index, ExprId n, const std::set<std::string>& input_names = {});

}  // namespace quorvane
