/*
 * Samples an expression at evenly spaced points and draws the finite values as one SVG polyline.
 * The first pass evaluates and collects points, the second scales them to the padded image once
 * the lowest and highest values are known. When no point can be drawn, a placeholder image with a
 * short message is returned instead.
 */
#include "core/render/svg_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/numeric_eval/eval_expr.hpp"
#include "core/render/display.hpp"

namespace quorvane {

namespace {

// Leaves the svg element open; the caller appends the closing tag.
std::string header(uint32_t width, uint32_t height) {
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
         " " + h + "\">\n  <rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
}

std::string empty_plot(uint32_t width, uint32_t height) {
  return header(width, height) + "  <text x=\"" + std::to_string(width / 2) + "\" y=\"" +
         std::to_string(height / 2) +
         "\" font-size=\"12\" fill=\"#888888\" text-anchor=\"middle\">no finite values</text>\n</svg>";
}

void append_fixed2(std::string& out, double v) {
  char buffer[512];  // %.2f of the largest double needs 312 bytes
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", v);
  out.append(buffer, static_cast<size_t>(n));
}

}  // namespace

std::string expr_to_svg(const ExprPool& pool, ExprId expr, ExprId var, double lo, double hi, uint32_t width,
                        uint32_t height, uint64_t n_pts, uint32_t padding) {
  // Tested before the reserves below, so an excessive count allocates nothing.
  if (n_pts > kMaxPlotSamples) {
    throw LimitExceeded("plot sample count " + std::to_string(n_pts) + " exceeds the limit of " +
                        std::to_string(kMaxPlotSamples));
  }
  const double x_range = hi - lo;
  // Without an interval of positive finite width there is nothing to scale.
  if (!std::isfinite(x_range) || x_range == 0.0) return empty_plot(width, height);

  // Counts of 0 to 2 become 2, so count - 1 is never zero.
  const uint64_t count = n_pts >= 3 ? n_pts : 2;
  std::vector<double> xs, ys;
  xs.reserve(count);
  ys.reserve(count);
  EvalBindings bindings{{var, lo}};
  for (uint64_t i = 0; i < count; ++i) {
    const double x = lo + (static_cast<double>(i) * (hi - lo)) / static_cast<double>(count - 1);
    // The product above can overflow even when the range is finite: with lo 0 and hi 1e308 it does
    // so at i = 2.
    if (!std::isfinite(x)) continue;
    bindings[var] = x;
    std::optional<double> y = eval_expr(expr, bindings, pool);
    // A skipped sample leaves no gap, as the polyline joins its neighbours.
    if (!y || !std::isfinite(*y)) continue;
    xs.push_back(x);
    ys.push_back(*y);
  }
  if (xs.empty()) return empty_plot(width, height);

  double y_max = ys[0], y_min = ys[0];
  for (double y : ys) {
    y_max = std::max(y_max, y);
    y_min = std::min(y_min, y);
  }
  double y_range = y_max - y_min;
  // Avoids dividing by zero for a flat curve, whose points then sit at the top padding line.
  if (std::fabs(y_range) < 1e-14) y_range = 1.0;
  const double pad = padding;
  // Computed in double, so padding above half the width turns negative instead of wrapping around.
  const double inner_w = static_cast<double>(width) - 2.0 * pad;
  const double inner_h = static_cast<double>(height) - 2.0 * pad;

  std::string points;
  points.reserve(xs.size() * 14);
  for (size_t i = 0; i < xs.size(); ++i) {
    const double sx = ((xs[i] - lo) / x_range) * inner_w + pad;
    // Values spanning more than the double range: halves keep the quotient finite.
    const double y_ratio = std::isfinite(y_range) ? (y_max - ys[i]) / y_range
                                                  : (y_max / 2 - ys[i] / 2) / (y_max / 2 - y_min / 2);
    // SVG y grows downwards, so y_max maps to the top. With height 100, padding 10 and values 0 to
    // 4, the value 3 gives 0.25 * 80 + 10 = 30.
    const double sy = y_ratio * inner_h + pad;
    if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
    if (!points.empty()) points += ' ';
    append_fixed2(points, sx);
    points += ',';
    append_fixed2(points, sy);
    // Checked after each point, so the text stops growing soon after it passes the limit.
    check_text_limit(points, kMaxTextBytes);
  }
  if (points.empty()) return empty_plot(width, height);
  return header(width, height) + "  <polyline points=\"" + points +
         "\" fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"1.5\" stroke-linejoin=\"round\" "
         "stroke-linecap=\"round\"/>\n</svg>";
}

std::string expr_to_svg(const ExprPool& pool, ExprId expr, ExprId var, double lo, double hi, uint32_t width,
                        uint32_t height) {
  return expr_to_svg(pool, expr, var, lo, hi, width, height, 300, 10);
}

}  // namespace quorvane
