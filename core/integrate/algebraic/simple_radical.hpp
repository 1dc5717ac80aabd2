// Integration in a simple radical extension Q(x)(y), y^n = p(x), n ≥ 3: the
// integrand's one radical (sums, products and bases of powers searched; a
// power with a Rational exponent of denominator n, or cbrt, over a radicand
// that is a polynomial over Q of positive degree) read as Σ a_k·y^k with
// a_k in Q(x).
//
// Contract: simple_radical_risch answers NotApplicable when there is no
// such single radical, n ≤ 2 or n > kMaxSimpleRadicalIndex (the field's
// elements are dense in y: an index of 2^31 would ask for gigabytes), p is
// not squarefree and not monic, or the integrand is not an element of the
// field. Otherwise a_0 is integrated by
// the driver (its failure returned unchanged) and each a_k·y^k, k ≥ 1, as
// v·p^(k/n)/(A^k·E_k) where p = A^n·B, E_k collects the factors of B whose
// multiplicity times k reaches n (A = E_k = 1 for a squarefree p), and v in
// Q(x) solves v′ + ((k/n)·B′/B − E_k′/E_k)·v = a_k·A^k·E_k; where every
// radical is a cbrt call, y is the real cube root and p^(k/n) is written
// with that call (radical_reader.hpp's root_power), so the answer holds for
// both signs of p, as the equations do for any root of y³ = p. The answer is
// simplified once; steps: the driver's, the simplifier's, then
// "simple_radical_risch" (squarefree p) or "simple_radical_risch_general".
// When some equation has no rational solution the integrand may still have
// logarithms in its antiderivative (∫ dx/(x·(x³ + 1)^(1/3)) has), so that is
// the IntegrationError NotImplemented "∫ {f} dx: the Risch differential
// equation over ℚ(x) for a simple-radical component has no rational
// solution", never a verdict of non-elementarity.
#pragma once

#include <cstdint>

#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/integration_run.hpp"

namespace quorvane {

inline constexpr int64_t kMaxSimpleRadicalIndex = 4096;

IntegrationAttempt simple_radical_risch(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr,
                                        IntegrationRun* run = nullptr);

}  // namespace quorvane
