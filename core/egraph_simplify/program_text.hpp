// The program the e-graph simplifier hands to the engine: the Expr datatype,
// the shrink and explore rule sets, constant folding, the phased schedule of
// the configuration and the extraction of "__expr".
//
// Contract: egraph_program_text is a pure function of its arguments. `term`
// is the expression's term text and `bindings` the let lines it refers to
// (to_egraph_term); they are written just before "(let __expr ...)", so an
// expression without shared subterms gets exactly the fixed program.
#pragma once

#include <string>
#include <string_view>

#include "core/egraph_simplify/egraph_config.hpp"

namespace quorvane {

// `log_of_exp_holds`: whether log(exp x) = x may be written among the
// rules, which the caller answers for the expression (it holds for real x
// only, and the rule language has no condition on the imaginary part).
std::string egraph_program_text(const EgraphConfig& config, std::string_view term, std::string_view bindings = {},
                                bool log_of_exp_holds = true);

}  // namespace quorvane
