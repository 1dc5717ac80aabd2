// Running program texts in the engine's tests.
#pragma once

#include <string>

#include "core/egraph/program.hpp"
#include "core/egraph/runner.hpp"
#include "tests/cpp/egraph/simplifier_program.hpp"

namespace quorvane::testing {

inline EgraphRunReport run_text(const std::string& text, const EgraphLimits& limits = {}, Budget* budget = nullptr) {
  return run_egraph_program(parse_egraph_program(text), limits, budget);
}

// The datatype of the simplifier's programs, for hand-written programs.
inline const char kExprDatatype[] =
    "(datatype Expr (Num i64) (Var String) (Add Expr Expr) (Mul Expr Expr) (Pow Expr Expr)\n"
    "  (Sin Expr) (Cos Expr) (Exp Expr) (Log Expr) (Sqrt Expr))\n";

}  // namespace quorvane::testing
