// The functions whose truncated power series over Q FLINT composes with a
// series (fmpq_poly_exp_series and its kin, FlintRatPoly::function_series),
// and the constant term each needs its argument to have: 1 for the
// logarithm, 0 for every other. A row of the function table names its
// function here (core/primitive/primitive_row.hpp, rational_series); this
// header holds no FLINT type, so the table does not include FLINT.
#pragma once

#include <cstdint>

namespace quorvane {

enum class FunctionSeries : uint8_t { Exp, Log, Sin, Cos, Tan, Sinh, Cosh, Tanh, Atan, Asin };

// Whether the function expands at an argument of constant term 1 (else 0).
constexpr bool expands_at_one(FunctionSeries f) noexcept { return f == FunctionSeries::Log; }

}  // namespace quorvane
