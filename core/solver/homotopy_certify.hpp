// Homotopy solving, fifth stage: the proofs that a point stands for a root
// (the account stage keeps what they prove). There is one proof, Smale's
// alpha test in Arb balls (alpha_test, core/solver/smale_certify.hpp), at a
// point of C^n: the account stage asks it at an end off the real line, and
// the entries below at real points of the caller's variables, where the
// doubles' rounding needs the point moved or the system changed first.
//
// Contract:
// - certify_real_root(prepared, x, bits, budget): Smale's alpha test
//   (core/solver/smale_certify.hpp) at the real point x of the caller's
//   variables, on the balanced equations; where it fails, or certifies only
//   with an enclosure wider than the rounding, Newton in balls from x
//   (polish_in_balls) and the test again there, whose point is kept when it
//   certifies with an enclosure no wider; where both fail, the test on the
//   scaled systems at x's exact image 2^(−s_k)·x_k (alpha measures in the
//   max norm, and the scales weigh the coordinates as the solutions' sizes
//   do): the coefficients' scales, and the tracking's where runs moved
//   them, each region brought back by 2^(s_k) and the narrower taken in
//   each coordinate (both hold the root Newton's iterates from x converge
//   to). A certified point is a simple real root inside its enclosures (the
//   only root in that region), whatever the doubles' rounding.
// - certify_exact_point(system, c, bits, budget): the same test at the exact
//   rational point c, on the system translated there exactly and multiplied
//   by A, the inverse of its Jacobian at c rounded to 256-bit rationals
//   (A·F(c + u), at u = 0; alpha's θ < 1 then proves A invertible, so the
//   roots are F's): where the doubles about c are too coarse for the root's
//   neighbourhood (a root near 10^9 where near-parallel curves meet, a
//   Jacobian whose condition passes the doubles' precision) the
//   preconditioned system's doubles about 0 are fine. Its coordinates are
//   the doubles nearest c and its enclosures c's balls widened by the
//   region's radius and to those doubles.
// - The budget is charged by every proof.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/homotopy_prepare.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

CertifiedSolution certify_real_root(const PreparedSystem& prepared, std::vector<double> x, uint32_t bits,
                                    Budget* budget);

CertifiedSolution certify_exact_point(const std::vector<GbPoly>& system, const std::vector<BigRat>& c, uint32_t bits,
                                      Budget* budget);

// The smallest ball of `bits` holding both b and the double x.
ArbBall widened_to(const ArbBall& b, double x, uint32_t bits);

// The precision of the enclosures that decide whether two roots are one: at
// least a double's, whatever certify_prec_bits says (1 and 1 + 5·10^-6
// overlap at 16 bits).
uint32_t region_bits(const HomotopyOpts& opts);

}  // namespace quorvane
