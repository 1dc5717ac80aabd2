// The derivatives of a call's arguments, as a primitive's forward rule
// (Primitive::diff_forward) asks for them.
//
// A forward rule builds the chain rule of one call and needs the derivative of
// each argument it reads with respect to the variable. Differentiation sits
// far above this layer, so the rule does not call it: whoever calls the rule
// supplies the argument derivatives (the registry's probe, for its sample
// symbols: SymbolDerivatives). The differentiations themselves read the
// built-in rows' partial derivatives and combine them with the derivatives
// they already hold (derivative_rules.hpp: chain_rule).
#pragma once

#include <optional>

#include "core/kernel/pool.hpp"

namespace quorvane {

class ArgumentDerivatives {
 public:
  virtual ~ArgumentDerivatives() = default;
  // The variable the derivatives are taken with respect to.
  virtual ExprId var() const = 0;
  // d(arg)/d(var); absent when the argument cannot be differentiated.
  virtual std::optional<ExprId> of(ExprId arg) = 0;
};

// Derivatives of symbols and numbers only: 1 for the variable, 0 for any other
// symbol or number, absent for anything composite.
class SymbolDerivatives final : public ArgumentDerivatives {
 public:
  SymbolDerivatives(ExprId var, ExprPool& pool) : var_(var), pool_(pool) {}
  ExprId var() const override { return var_; }
  std::optional<ExprId> of(ExprId arg) override;

 private:
  ExprId var_;
  ExprPool& pool_;
};

}  // namespace quorvane
