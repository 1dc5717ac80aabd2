// Primitives: the named functions that may stand in a Func node.
//
// Contract:
// - A Primitive is a stateless object behind one interface of operations. An
//   absent result is ordinary: this primitive cannot do this for these
//   arguments. Operations that build expressions intern into the pool given
//   and never fail with an error value.
// - Arguments are read by position (u, v, w); reading a position the sequence
//   lacks is a ContractViolation "index out of bounds: the len is {} but the
//   index is {}". Operations that need an exact count return absent instead.
// - numeric_f64 is IEEE double; numeric_ball returns the rigorous enclosure of
//   the function over the first argument's ball, or absent.
// - How a call is displayed is data (arity and display_form); the render
//   layer applies it (core/render/call_forms.hpp: display_call), so this
//   layer needs no printer.
// - The 27 built-ins are rows of one table (builtin_table.hpp); the registry
//   holds them through this interface beside any primitive registered later.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ball/arb_ball.hpp"
#include "core/kernel/pool.hpp"
#include "core/primitive/argument_derivatives.hpp"
#include "core/primitive/call_form.hpp"

namespace quorvane {

class Primitive {
 public:
  virtual ~Primitive() = default;

  // The registry key: the name of the Func nodes this primitive answers for.
  virtual const char* name() const = 0;
  // The argument positions it reads; by default every argument.
  virtual Arity arity() const;
  // How its calls are displayed; by default name(a, b, ...).
  virtual CallForm display_form() const;
  virtual std::optional<ExprId> simplify(std::span<const ExprId> args, ExprPool& pool) const;
  // d(call)/d(var), from the arguments' derivatives that the caller supplies
  // (argument_derivatives.hpp).
  virtual std::optional<ExprId> diff_forward(std::span<const ExprId> args, ArgumentDerivatives& derivatives,
                                             ExprPool& pool) const;
  // One contribution per argument, in argument order, for the given adjoint.
  virtual std::optional<std::vector<ExprId>> diff_reverse(std::span<const ExprId> args, ExprId adjoint,
                                                          ExprPool& pool) const;
  virtual std::optional<double> numeric_f64(std::span<const double> args) const = 0;
  virtual std::optional<ArbBall> numeric_ball(std::span<const ArbBall> args) const;
  // Name of the Lean lemma stating the derivative; nullptr when none.
  virtual const char* lean_theorem() const;
};

}  // namespace quorvane
