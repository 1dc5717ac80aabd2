// The derivatives of a call's arguments, as a forward derivative rule asks
// for them.
//
// A forward rule builds the chain rule of one call and needs the derivative of
// each argument it reads with respect to the variable. Symbolic
// differentiation sits far above this layer (it simplifies, converts to
// polynomials), so the rule does not call it: whoever calls the rule supplies
// the argument derivatives. The differentiation walk answers from its memo
// (each argument was derived before its call, so nested calls cost one
// derivation each, not one per enclosing call); the registry's probe answers
// for its sample symbols (SymbolDerivatives).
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
  // Whether d(arg)/d(var) is the Integer 0 once simplified: rules whose
  // derivative exists only for arguments constant in the variable ask this.
  virtual bool is_zero(ExprId arg) = 0;
};

// Derivatives of symbols and numbers only: 1 for the variable, 0 for any other
// symbol or number, absent for anything composite.
class SymbolDerivatives final : public ArgumentDerivatives {
 public:
  SymbolDerivatives(ExprId var, ExprPool& pool) : var_(var), pool_(pool) {}
  ExprId var() const override { return var_; }
  std::optional<ExprId> of(ExprId arg) override;
  bool is_zero(ExprId arg) override;

 private:
  ExprId var_;
  ExprPool& pool_;
};

}  // namespace quorvane
