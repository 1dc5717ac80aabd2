// TExpr values as quotients of integer polynomials in t and x, the form in
// which TExpr arithmetic and the tower derivations do their work: products,
// sums and gcds there are FLINT's bivariate ones, where the dense algorithms
// over Q(x) would canonicalise every coefficient of every intermediate
// polynomial.
//
// Contract: a TExprFraction is num/den with both in Z[t, x] on a context of
// core/algebra/ratfn_bivariate.hpp (t variable 0, x variable 1), den nonzero.
// texpr_from_fraction returns the canonical TExpr of that value; a zero den
// is a ContractViolation "TExpr: zero denominator".
#pragma once

#include "core/algebra/ratfn_bivariate.hpp"
#include "core/risch/texpr.hpp"
#include "core/risch/tower.hpp"

namespace quorvane {

struct TExprFraction {
  FlintMpoly num;
  FlintMpoly den;
};

// n / d for polynomials in t over Q(x); d nonzero is not checked here.
TExprFraction tpoly_quotient_fraction(const TPoly& n, const TPoly& d, const MpolyCtxRef& ctx);
TExprFraction texpr_to_fraction(const TExpr& a, const MpolyCtxRef& ctx);
TExpr texpr_from_fraction(TExprFraction f);

// Wd·D P for P in Z[t, x] on a level whose datum w = Wn/Wd is cleared in
// `datum` (D t = w·t on an exponential level, w on a logarithmic one): the
// derivation scaled to stay in Z[t, x], D P = ∂P/∂x + w·θ(P) with θ(P) =
// t·∂P/∂t or ∂P/∂t.
FlintMpoly scaled_tower_derivation(TowerLevelKind kind, const ClearedPoly& datum, const FlintMpoly& p);

}  // namespace quorvane
