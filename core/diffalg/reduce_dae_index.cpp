/*
 * Runs the structural index reduction and, when it fails with one of two error kinds, tries
 * differential elimination on the same DAE. Errors of the elimination are translated to DaeError,
 * so a caller handles one error type for both methods.
 */
#include "core/diffalg/reduce_dae_index.hpp"

#include "core/errors/area_error.hpp"

namespace quorvane {

namespace {

// The text a failure of the fallback carries: its message after the
// variant's own prefix ("differentiation error: " or "not a polynomial: ").
std::string inner_text(const RosenfeldGroebnerError& e) {
  const std::string_view prefix = e.kind() == RosenfeldGroebnerErrorKind::Differentiation ? "differentiation error: "
                                                                                          : "not a polynomial: ";
  const std::string& m = e.message();
  // The prefix is removed once and only at the start, so a text that repeats "not a polynomial: "
  // keeps its second copy.
  return m.rfind(prefix, 0) == 0 ? m.substr(prefix.size()) : m;
}

}  // namespace

DaeIndexReduction reduce_dae_index(const DAE& dae, ExprPool& pool, MonomialOrder order, Budget* budget) {
  try {
    return dae.pantelides(pool, budget);
  } catch (const DaeError& e) {
    // The bare throw passes on the caught exception object itself.
    if (e.kind() != DaeErrorKind::IndexTooHigh && e.kind() != DaeErrorKind::StructurallySingular) throw;
  }
  try {
    return rosenfeld_groebner_eliminate(dae, pool, order, kDefaultProlongRounds, budget);
  } catch (const RosenfeldGroebnerError& e) {
    if (e.kind() == RosenfeldGroebnerErrorKind::EmptySystem) {
      throw DaeError(DaeErrorKind::StructurallyInconsistent, "DAE is structurally inconsistent");
    }
    throw DaeError(DaeErrorKind::Differentiation, "differentiation error: " + inner_text(e));
  }
}

}  // namespace quorvane
