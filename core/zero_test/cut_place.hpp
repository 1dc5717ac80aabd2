// Where a value lies against the branch cuts of a function's principal
// branch (core/primitive/branch_cuts.hpp): off them, on a piece, at an end,
// or undecided. Limits place the limit of an argument, series the value of
// one at the expansion point; both read the value by its parts
// (near_point.hpp) and ask here.
//
// Contract:
// - place_against_cut(cuts, value) takes the value as its real and
//   imaginary parts, each a real constant, and decides with decide_sign
//   only: Off where a part is proven to keep it off every cut (an imaginary
//   part nonzero for a cut on the real line, |re| < 1 for one beyond ±1, a
//   positive real value for one on the negative reals); On with the piece
//   (−1 for log's and sqrt's (−∞, 0); ±1 for the piece at positive or
//   negative coordinates beyond ±1) where it is proven inside a piece; End
//   with the piece where it is proven at an end (0 for the negative reals,
//   ±1 or ±i beyond one); Undecided otherwise (a sign unknown), and for
//   cuts None and Unlisted. Never a guess.
// - Budgeted as decide_sign is; new nodes (the parts minus ±1) stay in the
//   pool.
#pragma once

#include <cstdint>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/primitive/branch_cuts.hpp"

namespace quorvane {

enum class CutPlace : uint8_t { Off, On, End, Undecided };

struct CutPlacement {
  CutPlace place = CutPlace::Undecided;
  int8_t piece = 0;
};

CutPlacement place_against_cut(ExprPool& pool, BranchCuts cuts, ComplexParts value, Budget* budget = nullptr);

}  // namespace quorvane
