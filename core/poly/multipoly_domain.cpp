#include "core/poly/multipoly_domain.hpp"

#include <optional>
#include <utility>

#include "core/base/contract.hpp"
#include "core/flint/mpoly.hpp"

namespace quorvane {

MultiPoly MultiPolyDomain::divexact(const MultiPoly& a, const MultiPoly& b) {
  if (!MultiPoly::vars_match(a, b) || b.is_zero()) {
    contract_fail("MultiPolyDomain::divexact: a zero divisor or another variable list");
  }
  // No size estimate first (MultiPoly::divides has one): the division is
  // exact by the caller's proof, so FLINT's quotient is the true one, never
  // the long run of a division that fails late.
  std::optional<FlintMpoly> q = FlintMpoly::divides(a.flint(), b.flint());
  if (!q) contract_fail("MultiPolyDomain::divexact: the division is not exact");
  return MultiPoly(a.vars(), std::move(*q));
}

}  // namespace quorvane
