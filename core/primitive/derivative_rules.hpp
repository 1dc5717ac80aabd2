// The derivative column of the built-in rows: each differentiable function's
// partial derivatives, the one source every differentiation reads (diff,
// diff_forward and grad, and the registry's forward and reverse rules).
//
// Contract:
// - A Partials function gives, for a call's arguments, one Partial per
//   argument the function reads, in argument order: ∂f/∂(argument `arg`) as
//   the factors of a product, and the position `at` among them where the
//   chain rule puts that argument's derivative (so the product keeps the
//   order the function's rule writes, which matters when a factor does not
//   commute). Every such argument has its partial: a function whose
//   derivative exists in some arguments only has no column. A function of
//   several arguments builds only the partials `needed` asks for (the
//   others would be multiplied by zero, and EllipticPi's in n and m are
//   large); one of a single argument always gives its one.
// - Arguments are read by position: a missing one is the ContractViolation
//   "index out of bounds: ..."; further ones are ignored. A function that
//   needs an exact count (EllipticF two, EllipticPi three) answers absent for
//   another count. EllipticPi(n, φ, m) answers absent where a partial in n or
//   m is needed and n and m are the same node: its closed forms are 0/0
//   there.
// - chain_rule is the derivative of the call from its arguments'
//   derivatives: the sum of the partials, each with its argument's
//   derivative inserted at `at`; a term whose argument's derivative is the
//   Integer 0 is left out (so a partial singular where its argument is
//   constant, such as EllipticPi's in n at n = m, never enters), a single
//   term stands alone, and no term at all is the Integer 0.
// - The registry's rules are made from the same partials, so they cannot
//   disagree with the differentiations: the forward rule is chain_rule over
//   the derivatives its caller supplies (absent when one of them is), the
//   reverse rule multiplies the adjoint, as first factor, by each partial.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/primitive/argument_derivatives.hpp"

namespace quorvane {

// The arguments whose partials a caller asks for.
class NeededArguments {
 public:
  static constexpr NeededArguments every() noexcept { return NeededArguments(~uint32_t{0}); }
  constexpr NeededArguments() noexcept = default;
  // Past the 32nd argument nothing is recorded: no built-in reads that far.
  constexpr void add(size_t arg) noexcept {
    if (arg < 32) bits_ |= uint32_t{1} << arg;
  }
  constexpr bool has(size_t arg) const noexcept { return arg < 32 && ((bits_ >> arg) & 1u) != 0; }

 private:
  explicit constexpr NeededArguments(uint32_t bits) noexcept : bits_(bits) {}
  uint32_t bits_ = 0;
};

// ∂f/∂(argument `arg`) as the product of its `count` factors; the chain rule
// puts the argument's derivative at position `at` among them.
struct Partial {
  static constexpr size_t kMaxFactors = 2;  // no built-in's partial has more

  size_t arg = 0;
  std::array<ExprId, kMaxFactors> factors{};
  size_t count = 0;
  size_t at = 0;

  std::span<const ExprId> factor_list() const noexcept { return {factors.data(), count}; }
  // The factors with `x` inserted at `position` (0 to count).
  std::vector<ExprId> with(ExprId x, size_t position) const;
};

// The partials of one call, in argument order: at most three, as no built-in
// reads more arguments (a fourth is a ContractViolation). Held in place,
// factors included: differentiation asks for them once per call node.
class PartialList {
 public:
  static constexpr size_t kCapacity = 3;
  void push_back(const Partial& p);
  std::span<const Partial> items() const noexcept { return {items_.data(), size_}; }

 private:
  std::array<Partial, kCapacity> items_{};
  size_t size_ = 0;
};

using Partials = std::optional<PartialList> (*)(std::span<const ExprId> args, NeededArguments needed,
                                                ExprPool& pool);

// d(call)/d(var) from the arguments' derivatives (`arg_derivatives[i]` that of
// args[i], one per argument): the partials the non-zero derivatives need,
// summed as the contract says; absent when the function has no partials for
// this argument count.
std::optional<ExprId> chain_rule(Partials partials, std::span<const ExprId> args,
                                 std::span<const ExprId> arg_derivatives, ExprPool& pool);
// A partial as one expression: its single factor, or the product of its factors.
ExprId partial_product(const Partial& partial, ExprPool& pool);

// The registry's rules of a row (primitive.hpp: Primitive::diff_forward, diff_reverse).
std::optional<ExprId> forward_from_partials(std::span<const ExprId> args, ArgumentDerivatives& derivatives,
                                            ExprPool& pool, Partials partials);
std::optional<std::vector<ExprId>> reverse_from_partials(std::span<const ExprId> args, ExprId adjoint,
                                                         ExprPool& pool, Partials partials);

namespace partials {
std::optional<PartialList> sin(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> cos(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> exp(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> log(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> sqrt(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> tan(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> sinh(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> cosh(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> tanh(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> asin(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> acos(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> atan(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> erf(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> erfc(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> elliptic_k(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> elliptic_e(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> elliptic_f(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
std::optional<PartialList> elliptic_pi(std::span<const ExprId> args, NeededArguments needed, ExprPool& pool);
}  // namespace partials

}  // namespace quorvane
