// Symbolic entries as integer polynomials in their generators, so that the
// fraction-free eliminations run in a polynomial ring (through FLINT) rather
// than on expression trees.
//
// Contract: a generator is every maximal sub-expression that is not a sum, a
// product, an Integer, a Rational or a power to an Integer exponent in 0 ..
// kMaxRingExponent: symbols, Float nodes, calls, other powers
// (so (x + 1)^100000 stays one generator instead of being expanded into a
// polynomial of 10^5 terms with 30000-digit coefficients), ... Generators are
// taken as independent indeterminates, so a polynomial identity found here
// holds for the entries whatever relations their generators satisfy; the
// way back to expressions (MultiPoly::to_expr) puts each generator's own node
// in place of its variable. Both passes are walks of the kernel (the second
// the conversion walk, core/algebra/poly_walk.hpp): each distinct node is
// read once across all the entries, without recursion, and a Budget, when
// given, is charged per node. The Rationals share one generator, the Rational node 1/D with D
// their common denominator (interned in the pool): p/q is (p·D/q)·(1/D), so
// rational coefficients add one variable, not one per value. Entries with a
// non-commutative symbol are not converted
// (absent): the ring would commute what the entries do not.
#pragma once

#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_domain.hpp"

namespace quorvane {

inline constexpr int64_t kMaxRingExponent = 64;

struct GeneratorPolys {
  std::vector<ExprId> generators;
  std::vector<MultiPoly> values;  // one per entry, over `generators`
};

std::optional<GeneratorPolys> entries_as_generator_polys(const std::vector<ExprId>& entries, ExprPool& pool,
                                                         Budget* budget = nullptr);

// The integral domain Z[generators] for bareiss_* (fraction_free.hpp).
using GeneratorPolyDomain = MultiPolyDomain;

}  // namespace quorvane
