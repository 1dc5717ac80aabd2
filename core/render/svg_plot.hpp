// SVG plot of an expression of one variable over an interval.
//
// Samples the expression at `n_pts` evenly spaced abscissae (at least 2) with
// the point evaluator, keeps the samples whose abscissa and value are finite,
// scales them into a width x height canvas with `padding` on every side
// (larger values higher up) and draws them as one polyline on a white
// background; coordinates carry two decimals. A plot with nothing to draw
// (no finite sample, lo == hi, a non-finite interval) is the document with the
// centred text "no finite values", so the output never holds NaN or infinite
// coordinates. Four lines, no trailing newline. Reads the pool only; a sample
// count above kMaxPlotSamples is LimitExceeded, and the text is capped at
// kMaxTextBytes.
#pragma once

#include <cstdint>
#include <string>

#include "core/kernel/pool.hpp"

namespace quorvane {

// Most samples one plot may take (each costs one evaluation and two doubles).
inline constexpr uint64_t kMaxPlotSamples = uint64_t(1) << 22;

std::string expr_to_svg(const ExprPool& pool, ExprId expr, ExprId var, double lo, double hi, uint32_t width,
                        uint32_t height, uint64_t n_pts, uint32_t padding);

// 300 samples, padding 10.
std::string expr_to_svg(const ExprPool& pool, ExprId expr, ExprId var, double lo, double hi, uint32_t width,
                        uint32_t height);

}  // namespace quorvane
