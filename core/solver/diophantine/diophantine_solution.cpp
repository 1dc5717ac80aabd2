/*
 * Holds what the solvers share: the names of the answer kinds, the choice of a parameter symbol
 * that cannot collide with the caller's, and the error texts.
 */
#include "core/solver/diophantine/diophantine_solution.hpp"

#include <set>
#include <string_view>

#include "core/kernel/queries.hpp"

namespace quorvane {

const char* diophantine_kind(const DiophantineSolution& s) noexcept {
  static constexpr const char* kKinds[] = {"parametric_linear", "finite", "pell_fundamental", "pell_generalized",
                                           "no_solution"};
  // The table is indexed by the variant's alternative, so its order must follow that of
  // DiophantineSolution.
  return kKinds[s.index()];
}

ExprId diophantine_parameter(ExprPool& pool, const DiophantineInput& input) {
  static constexpr std::string_view kName = "_t";
  // Seeding with x and y covers a variable that does not occur in the equation, such as a y named
  // "_t" in an equation in x alone.
  std::set<ExprId> symbols{input.x, input.y};
  collect_symbols(pool, input.equation, symbols);
  for (ExprId s : symbols) {
    if (symbol_name(pool, s) == kName) return pool.fresh_symbol(kName, Domain::Integer);
  }
  return pool.symbol(kName, Domain::Integer);
}

DiophantineError diophantine_error(DiophantineErrorKind kind, const std::string& detail) {
  switch (kind) {
    case DiophantineErrorKind::Invalid:
      return DiophantineError(kind, "diophantine: " + detail);
    case DiophantineErrorKind::NonIntegerCoefficients:
      return DiophantineError(kind, "diophantine: coefficients must be rational integers");
    case DiophantineErrorKind::Unsupported:
      return DiophantineError(kind, "diophantine: unsupported: " + detail);
    case DiophantineErrorKind::NoSolution:
      break;
  }
  return DiophantineError(kind, "diophantine: no integer solution");
}

}  // namespace quorvane
