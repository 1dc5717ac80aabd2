#include "core/diffalg/reduce_dae_index.hpp"

#include "core/errors/area_error.hpp"

namespace quorvane {

namespace {

// The text a failure of the fallback carries: Differentiation's after its
// own "differentiation error: ", NotPolynomial's whole.
std::string inner_text(const RosenfeldGroebnerError& e) {
  static constexpr std::string_view kPrefix = "differentiation error: ";
  const std::string& m = e.message();
  if (e.kind() == RosenfeldGroebnerErrorKind::Differentiation && m.rfind(kPrefix, 0) == 0) {
    return m.substr(kPrefix.size());
  }
  return m;
}

}  // namespace

DaeIndexReduction reduce_dae_index(const DAE& dae, ExprPool& pool, MonomialOrder order, Budget* budget) {
  try {
    return dae.pantelides(pool, budget);
  } catch (const DaeError& e) {
    if (e.kind() != DaeErrorKind::IndexTooHigh) throw;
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
