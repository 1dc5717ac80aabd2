#include "core/zero_test/cut_place.hpp"

#include <optional>

#include "core/zero_test/decide_sign.hpp"

namespace quorvane {

namespace {

// Where a real value t lies against the pieces (−∞, −1) and (1, ∞).
CutPlacement beyond_one(ExprPool& pool, ExprId t, Budget* budget) {
  const std::optional<int8_t> above = decide_sign(pool.add({t, pool.integer_i32(-1)}), pool, budget);
  const std::optional<int8_t> below = decide_sign(pool.add({t, pool.integer_i32(1)}), pool, budget);
  if (above == int8_t{-1} && below == int8_t{1}) return {CutPlace::Off};
  if (above == int8_t{1}) return {CutPlace::On, 1};
  if (below == int8_t{-1}) return {CutPlace::On, -1};
  if (above == int8_t{0}) return {CutPlace::End, 1};
  if (below == int8_t{0}) return {CutPlace::End, -1};
  return {};
}

}  // namespace

CutPlacement place_against_cut(ExprPool& pool, BranchCuts cuts, ComplexParts value, Budget* budget) {
  const bool imaginary_line = cuts == BranchCuts::ImaginaryBeyondOne;
  if (cuts != BranchCuts::NegativeReals && cuts != BranchCuts::RealsBeyondOne && !imaginary_line) return {};
  // The part across the cut's line, and the one along it.
  const ExprId across = imaginary_line ? value.re : value.im, along = imaginary_line ? value.im : value.re;
  const std::optional<int8_t> off = decide_sign(across, pool, budget);
  if (off == int8_t{1} || off == int8_t{-1}) return {CutPlace::Off};
  if (cuts == BranchCuts::NegativeReals) {
    const std::optional<int8_t> s = decide_sign(along, pool, budget);
    // A positive value is off the cut whatever the other part.
    if (s == int8_t{1}) return {CutPlace::Off};
    if (off != int8_t{0}) return {};
    if (s == int8_t{-1}) return {CutPlace::On, -1};
    if (s == int8_t{0}) return {CutPlace::End, -1};
    return {};
  }
  const CutPlacement p = beyond_one(pool, along, budget);
  // Inside (−1, 1) along the line is off the cut whatever the other part.
  if (p.place == CutPlace::Off || off == int8_t{0}) return p;
  return {};
}

}  // namespace quorvane
