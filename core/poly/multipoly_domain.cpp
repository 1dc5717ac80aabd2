#include "core/poly/multipoly_domain.hpp"

#include <optional>
#include <utility>

#include "core/base/contract.hpp"

namespace quorvane {

MultiPoly MultiPolyDomain::divexact(const MultiPoly& a, const MultiPoly& b) {
  std::optional<MultiPoly> q = MultiPoly::divides(a, b);
  if (!q) contract_fail("MultiPolyDomain::divexact: the division is not exact");
  return std::move(*q);
}

}  // namespace quorvane
