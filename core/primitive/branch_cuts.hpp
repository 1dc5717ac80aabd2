// The branch-cut column of the built-in rows: where a one-argument call's
// principal branch jumps off the real line, and the call written near a
// point of a cut as a function analytic there that equals it on one side.
//
// Contract:
// - BranchCuts names the cuts and the side each is continuous with (the
//   principal value on a cut is the limit from that side): log and sqrt on
//   (−∞, 0) from above; asin and acos on (1, ∞) from below and on (−∞, −1)
//   from above; atan on i·(1, ∞) from the right and on i·(−∞, −1) from the
//   left. Unlisted: cuts the table does not describe (the elliptic
//   integrals for a parameter past 1); None: no cut (exp, sin, Γ, abs).
// - A CutSideForm takes the argument z = re + i·im as written and as its
//   real and imaginary parts, the piece of the cut the argument tends to (+1: the
//   piece at positive coordinates, −1: at negative ones; log and sqrt have
//   only −1) and the side it comes from (+1: from above for a cut on the
//   real line, from the right for one on the imaginary line; −1: the other),
//   and returns an expression equal to the call on that side of the piece
//   near it, whose own logs and roots take arguments with a positive real
//   value at the piece (log(z) from below (−∞, 0) is log(−z) − iπ). It
//   interns in the pool and simplifies nothing; i is sqrt(−1), π 4·atan(1).
// - A power u^c with c not an integer is exp(c·log u) and has log's cut;
//   power_side_form writes it as (−u)^c·exp(±iπc).
// - A ComplexPartsForm writes a call's real and imaginary parts as real
//   expressions of its argument's parts z = re + i·im, where the principal
//   branch allows: exp always; log and sqrt of an argument right of the
//   imaginary axis (re_sign +1: log|z| + i·atan(im/re)), or on their cut at
//   a real negative value (im the Integer 0, re_sign −1: the value from
//   above, log(−re) + iπ); absent otherwise. It interns and simplifies
//   nothing.
// - continuous_at_cut_ends: whether the principal branch tends to its value
//   at an end of its cuts from every direction (sqrt at 0, asin and acos at
//   ±1), so that a limit at that end needs no side; false where the end is
//   a singularity (log at 0, atan at ±i).
#pragma once

#include <cstdint>
#include <optional>

#include "core/kernel/pool.hpp"

namespace quorvane {

enum class BranchCuts : uint8_t {
  None,
  NegativeReals,
  RealsBeyondOne,
  ImaginaryBeyondOne,
  Unlisted,
};

// An expression as its real and imaginary parts, each real where the
// variable is.
struct ComplexParts {
  ExprId re;
  ExprId im;
};

// A call's argument both as written and by parts: the forms of log, sqrt
// and powers negate it as written (−z), those of asin, acos and atan build
// on its parts.
struct CutArgument {
  ExprId value;
  ComplexParts parts;
};

using CutSideForm = ExprId (*)(ExprPool& pool, CutArgument z, int8_t piece, int8_t side);
using ComplexPartsForm = std::optional<ComplexParts> (*)(ExprPool& pool, ComplexParts z, std::optional<int8_t> re_sign);

namespace cut_side_forms {
ExprId log(ExprPool& pool, CutArgument z, int8_t piece, int8_t side);
ExprId sqrt(ExprPool& pool, CutArgument z, int8_t piece, int8_t side);
ExprId asin(ExprPool& pool, CutArgument z, int8_t piece, int8_t side);
ExprId acos(ExprPool& pool, CutArgument z, int8_t piece, int8_t side);
ExprId atan(ExprPool& pool, CutArgument z, int8_t piece, int8_t side);
}  // namespace cut_side_forms

namespace complex_parts_forms {
std::optional<ComplexParts> exp(ExprPool& pool, ComplexParts z, std::optional<int8_t> re_sign);
std::optional<ComplexParts> log(ExprPool& pool, ComplexParts z, std::optional<int8_t> re_sign);
std::optional<ComplexParts> sqrt(ExprPool& pool, ComplexParts z, std::optional<int8_t> re_sign);
}  // namespace complex_parts_forms

// The side (+1 above or right, −1 below or left) a piece of a cut is
// continuous with.
int8_t continuous_side(BranchCuts cuts, int8_t piece);

// u^c near a point of (−∞, 0) from the side `side` (+1 above), u = z.
ExprId power_side_form(ExprPool& pool, CutArgument z, ExprId exponent, int8_t side);

// re + sqrt(−1)·im, without a part that is the Integer 0.
ExprId complex_from_parts(ExprPool& pool, ComplexParts z);
// 4·atan(1).
ExprId pi_expr(ExprPool& pool);

}  // namespace quorvane
