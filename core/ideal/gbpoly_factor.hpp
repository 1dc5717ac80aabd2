// Irreducible factors over Q of a GbPoly, through FLINT's multivariate
// factorisation of its primitive integer model.
//
// Contract: the factors are the distinct nonconstant irreducible factors,
// each monic under Lex, in FLINT's order, with their multiplicities; a
// constant has none; the zero polynomial is a ContractViolation. A factor
// past FLINT's dense-degree limit is LimitExceeded (from MultiPoly).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/groebner/gb_poly.hpp"

namespace quorvane {

std::vector<std::pair<GbPoly, uint32_t>> factor_gbpoly(const GbPoly& p);

// The product of the distinct irreducible factors, monic under Lex (1 for a
// nonzero constant).
GbPoly squarefree_part(const GbPoly& p);

}  // namespace quorvane
