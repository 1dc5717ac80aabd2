// The logarithmic part of a rational function whose residues are all
// rational (the Rothstein-Trager method with rational residues).
//
// Contract: a/d with d monic, squarefree, of degree at least 1, a coprime to
// d and deg a < deg d; dp is d′. The residues are the roots of the
// Rothstein-Trager resultant R(z) = res_x(a − z·d′, d) = const·∏ over the
// irreducible factors f of d of res_x(a − z·d′, f), so each factor's roots
// share the residue a·(d′)^(−1) mod f, an element of Q[x]/(f), and R has
// only rational roots when every such element is a constant. The answer is
// then c·log(g_c) for each distinct residue c, g_c = gcd(a − c·d′, d) (the
// product of the factors of residue c), as the terms log(g) for c = 1 and
// Mul[c, log(g)] otherwise, in the order the residues are first met along
// the factors; absent when some residue is not rational (the caller then
// tries the algebraic residues, rothstein_trager_algebraic.hpp) or the
// input breaks the guarantees above. The factors come from
// monic_factors_over_q (core/algebra/factor_q.hpp) or from the caller, who
// passes the monic irreducible factors of d once for both methods. Nodes are
// interned unsimplified; a budget, when given, is charged by the gcds and
// polled around the factorisation.
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::optional<std::vector<ExprId>> rothstein_trager_rational(const QPoly& a, const QPoly& d, const QPoly& dp,
                                                             ExprId x, ExprPool& pool, Budget* budget = nullptr);
std::optional<std::vector<ExprId>> rothstein_trager_rational_over(const QPoly& a, const QPoly& dp,
                                                                  const std::vector<QPoly>& factors, ExprId x,
                                                                  ExprPool& pool, Budget* budget = nullptr);

// The residue of a/d at the roots of an irreducible factor f of d, with dp =
// d′: a·(dp)^(−1) mod f; absent when dp is not invertible modulo f.
std::optional<QPoly> residue_modulo(const QPoly& a, const QPoly& dp, const QPoly& f, Budget* budget = nullptr);

// The monic irreducible factors of p over Q, each repeated as often as its
// multiplicity, in the factoriser's order; empty for a constant.
std::vector<QPoly> irreducible_factors(const QPoly& p, Budget* budget = nullptr);

// e itself when c = 1, else Mul[c, e].
ExprId scaled_term(ExprPool& pool, const BigRat& c, ExprId e);
// log(g) as a call of log on g's expression in x.
ExprId log_of(ExprPool& pool, const QPoly& g, ExprId x);

}  // namespace quorvane
