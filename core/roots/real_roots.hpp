// Real-root isolation of integer polynomials: one exact rational interval per
// distinct real root.
//
// Contract:
// - The result is sorted by lower endpoint (a stable sort: an exact root
//   comes before a non-exact interval starting at the same point) and holds
//   every real root of the polynomial exactly once; repeated roots are
//   reported once (isolation runs on the squarefree primitive part).
// - A rational root always comes as the exact interval [r, r], an
//   irrational one as an interval lo < hi (RootInterval's contract).
// - Isolation is Descartes' rule of signs on Moebius images of (0, +inf)
//   (continued fractions). An item is moved toward its roots only by a shift
//   no larger than a proven lower bound of its positive roots, so no root is
//   ever stepped over, and the moved image of 1 is tested for a root before
//   the item is split there. A rational root that no image of 0 or 1 meets is
//   found after isolation: a test modulo a few small primes proves most
//   polynomials free of further rational roots, and otherwise the linear
//   factors of FLINT's factorisation give them (rational_roots.hpp). Past
//   that factorisation's size caps (a degree of tens of thousands) a
//   rational root may stay inside an open interval.
// - Work is capped: each half (positive and negative roots) processes at most
//   kRealRootWorkLimit items; reaching the cap is RealRootError::WorkLimit,
//   never a partial list. A Budget, when given, is charged one unit per item
//   (its poll can stop the isolation with Interrupted).
#pragma once

#include <cstdint>
#include <vector>

#include "core/algebra/squarefree.hpp"
#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/poly.hpp"
#include "core/kernel/node.hpp"
#include "core/roots/root_interval.hpp"

namespace quorvane {

class ExprPool;

inline constexpr uint64_t kRealRootWorkLimit = 500000;

// RealRootError::Conversion with the conversion error it wraps.
class RealRootConversionError : public RealRootError {
 public:
  explicit RealRootConversionError(const ConversionError& cause)
      : RealRootError(RealRootErrorKind::Conversion, "not a polynomial: " + cause.message()), cause_(cause) {}
  const ConversionError& cause() const noexcept { return cause_; }

 private:
  ConversionError cause_;
};

// `expr` as an integer polynomial in `var` with the same roots: rational
// coefficients are multiplied by their common denominator. Anything that is
// no polynomial with rational coefficients (a Float among them) is
// RealRootConversionError.
FlintPoly real_root_polynomial(ExprId expr, ExprId var, const ExprPool& pool, Budget* budget = nullptr);

// real_root_polynomial(expr), then isolated.
std::vector<RootInterval> real_roots(ExprId expr, ExprId var, const ExprPool& pool, Budget* budget = nullptr);

// RealRootError::ZeroPolynomial for zero; a nonzero constant has no roots.
std::vector<RootInterval> isolate_real_roots(const FlintPoly& poly, Budget* budget = nullptr);

// Isolating intervals of the positive roots of p, in the order found;
// RealRootError::WorkLimit once `work_limit` items have been processed and
// more remain.
std::vector<RootInterval> isolation_core(const FlintPoly& p, uint64_t work_limit = kRealRootWorkLimit,
                                         Budget* budget = nullptr);

}  // namespace quorvane
