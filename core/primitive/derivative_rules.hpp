// The derivative columns of the built-in rows: one forward rule (the chain
// rule of a call, from its arguments' derivatives) and one reverse rule (one
// contribution per argument for an adjoint) per differentiable function.
//
// Contract:
// - Both rules of a function are made from one list of partial derivatives,
//   so they cannot disagree: the forward rule multiplies each partial by its
//   argument's derivative (at the position the function's rule gives it) and
//   sums the terms; the reverse rule multiplies the adjoint, as first factor,
//   by each partial.
// - A rule reads its arguments by position: a missing position is the
//   ContractViolation "index out of bounds: ..."; a rule that needs an exact
//   count answers absent for another count.
// - The forward rule is absent when an argument's derivative is absent.
//   EllipticPi has a forward rule only: its derivative exists only where the
//   characteristic and the parameter are constant in the variable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/primitive/argument_derivatives.hpp"

namespace quorvane {

using ForwardRule = std::optional<ExprId> (*)(std::span<const ExprId> args, ArgumentDerivatives& derivatives,
                                              ExprPool& pool);
using ReverseRule = std::optional<std::vector<ExprId>> (*)(std::span<const ExprId> args, ExprId adjoint,
                                                           ExprPool& pool);

// ∂f/∂(argument `arg`) as the factors of a product; the argument's derivative
// goes in at position `at` of the forward product.
struct Partial {
  size_t arg;
  std::vector<ExprId> factors;
  size_t at;
};
using Partials = std::optional<std::vector<Partial>> (*)(std::span<const ExprId> args, ExprPool& pool);

std::optional<ExprId> forward_from_partials(std::span<const ExprId> args, ArgumentDerivatives& derivatives,
                                            ExprPool& pool, Partials partials);
std::optional<std::vector<ExprId>> reverse_from_partials(std::span<const ExprId> args, ExprId adjoint,
                                                         ExprPool& pool, Partials partials);

template <Partials P>
std::optional<ExprId> forward_rule(std::span<const ExprId> args, ArgumentDerivatives& derivatives, ExprPool& pool) {
  return forward_from_partials(args, derivatives, pool, P);
}
template <Partials P>
std::optional<std::vector<ExprId>> reverse_rule(std::span<const ExprId> args, ExprId adjoint, ExprPool& pool) {
  return reverse_from_partials(args, adjoint, pool, P);
}

namespace partials {
std::optional<std::vector<Partial>> sin(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> cos(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> exp(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> log(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> sqrt(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> tan(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> sinh(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> cosh(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> tanh(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> asin(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> acos(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> atan(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> erf(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> erfc(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> elliptic_k(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> elliptic_e(std::span<const ExprId> args, ExprPool& pool);
std::optional<std::vector<Partial>> elliptic_f(std::span<const ExprId> args, ExprPool& pool);
}  // namespace partials

// EllipticPi(n, φ, m): the φ term alone, absent unless n and m are constant.
std::optional<ExprId> elliptic_pi_forward(std::span<const ExprId> args, ArgumentDerivatives& derivatives,
                                          ExprPool& pool);

}  // namespace quorvane
