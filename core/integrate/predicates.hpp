// The small questions integration asks of an integrand about its variable x:
// whether it is a·x + b, whether it is a polynomial in x, which factors of a
// product are constant.
//
// Contract: each reads the pool only, except linear_coefficients, which
// interns the coefficient nodes it returns. Each is a walk of the kernel
// (core/kernel/search.hpp): each distinct node read once, no recursion, an id
// the pool never issued a ContractViolation. Dependence on x is the kernel's
// (core/kernel/dependence.hpp, its binder rule included): 2·O(x^3) and
// 3·Piecewise((x, x > 0), 0) are never taken for constants, while
// Forall(x, x > 0) is one. The forms that take a Dependence share its answers
// with the caller's other questions about the same x.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/kernel/dependence.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// (a, b) with u = a·x + b, a and b free of x: u is x itself, a product
// holding x as a factor, or a sum of one such term and terms free of x. x
// must be a direct factor: x^1, nested products or sums inside a term are
// not recognised. The coefficients are the Integers 1 and 0, a single
// factor or term, or the Mul or Add of several.
std::optional<std::pair<ExprId, ExprId>> linear_coefficients(ExprPool& pool, ExprId u, ExprId x);

// True when e is a polynomial in x: x, anything free of x, and sums,
// products and powers with a non-negative Integer exponent (fitting 64 bits)
// of such polynomials.
bool is_polynomial_in(const ExprPool& pool, ExprId e, ExprId x);
bool is_polynomial_in(const ExprPool& pool, ExprId e, Dependence& on_x);

// The factors free of x and the others, each in the input order.
struct FactorPartition {
  std::vector<ExprId> constant;
  std::vector<ExprId> dependent;
};
FactorPartition partition_by_var(const std::vector<ExprId>& factors, Dependence& on_x);

// The integer value of an Integer node that fits 64 bits; absent otherwise.
std::optional<int64_t> integer_exponent(const ExprPool& pool, ExprId id);

// The terms of a sum, nested sums opened, in order (f itself when it is no
// sum); an explicit stack, so nesting costs no call depth.
std::vector<ExprId> sum_terms(const ExprPool& pool, ExprId f);

}  // namespace quorvane
