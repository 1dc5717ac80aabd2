// Horner forms of univariate integer polynomials: rebuilt in the pool, emitted
// as C source that evaluates them in double precision, and evaluated over
// arrays of points.
//
// Contract:
// - horner and emit_c read the polynomial through UniPoly::from_symbolic; its
//   ConversionError passes through unchanged. Coefficients are exact, whatever
//   their size: the Horner form holds them as Integer nodes and the C text in
//   full decimal.
// - horner: the zero polynomial is the Integer 0; otherwise
//   c_0 + x·(c_1 + x·(... (c_n))) through the pool's constructors (an Add of
//   the coefficient and the Mul of x and the rest, zero coefficients kept),
//   nothing simplified.
// - emit_c: "double {fn}(double {var}) {\n    return {body};\n}\n" with the
//   body "c_0.0 + var * (c_1.0 + var * (... (c_n.0)))" ("0.0" for zero).
//   Both names must be C identifiers that are neither keywords nor reserved
//   to the implementation (is_c_identifier), else
//   ExportError::InvalidName naming the parameter: no name changes what the
//   function means. The text is capped at kMaxTextBytes (LimitExceeded).
// - horner_eval_f64: out[j] = the polynomial at points[j], each step one
//   multiplication and one addition (no fused multiply-add), four points at
//   a time; out must be as long as points (a ContractViolation otherwise).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

ExprId horner(ExprPool& pool, ExprId expr, ExprId var, Budget* budget = nullptr);
std::string emit_c(const ExprPool& pool, ExprId expr, ExprId var, std::string_view var_name, std::string_view fn_name,
                   Budget* budget = nullptr);
void horner_eval_f64(std::span<const double> coefficients, std::span<const double> points, std::span<double> out);

// [A-Za-z_][A-Za-z0-9_]*, no keyword of C (C23's and GNU C's asm included)
// and none of the names reserved to the implementation ("__..." and "_X...").
bool is_c_identifier(std::string_view name) noexcept;

}  // namespace quorvane
