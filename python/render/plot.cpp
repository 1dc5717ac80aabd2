// plot_svg(expr, var, lo, hi, ...) and plot_dot(expr).
#include "python/render/plot.hpp"

#include <cmath>
#include <cstdio>

#include "core/render/dot.hpp"
#include "core/render/svg_plot.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

// Turns an expression into drawing text, SVG for a curve and DOT for its graph, and returns it as
// a Python str. Both handlers only unwrap arguments and pass ids with their pool to the core
// renderers; plot_svg also rejects bounds it cannot scale before any sampling starts.
constexpr Param kPlotSvgParams[] = {{"expr"},        {"var"},          {"lo"},          {"hi"},
                                    {"width", "640"}, {"height", "400"}, {"n_pts", "300"}, {"padding", "10"}};
constexpr Signature kPlotSvgSig{"plot_svg", nullptr, SigKind::Function, kPlotSvgParams,
                                "SVG plot of `expr` as a function of `var` over [lo, hi] (lo <= hi), sampled at `n_pts` points.", CallCost::Long};

PyRef plot_svg(ModuleState& st, const BoundArgs<8>& a) {
  ExprObject& expr = expr_arg(st, a[0], "expr");
  const ExprId var = expr_arg_in(st, a[1], "var", pool_of(expr));
  const double lo = f64_arg(a[2], "lo");
  const double hi = f64_arg(a[3], "hi");
  // Omitted means the default; None is not a size.
  const uint32_t width = a[4] != nullptr ? u32_arg(a[4], "width") : 640;
  // An omitted argument arrives as nullptr. The fallback numbers repeat the default texts in
  // kPlotSvgParams, so the two must change together.
  const uint32_t height = a[5] != nullptr ? u32_arg(a[5], "height") : 400;
  const uint64_t n_pts = a[6] != nullptr ? u64_arg(a[6], "n_pts") : 300;
  const uint32_t padding = a[7] != nullptr ? u32_arg(a[7], "padding") : 10;
  // This test comes before the order test because comparisons with NaN are false: lo = NaN would
  // pass `lo > hi` unnoticed.
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    char text[96];
    // %g prints at most 13 characters, as in -1.79769e+308, so the message needs about 70 bytes of
    // the 96.
    std::snprintf(text, sizeof text, "plot_svg() needs finite bounds, got lo=%g, hi=%g", lo, hi);
    throw_value_error(text);
  }
  if (lo > hi) {
    // A reversed interval would draw the curve mirrored under the axis
    // labels of the interval as written.
    char text[112];
    std::snprintf(text, sizeof text, "plot_svg() needs lo <= hi, got lo=%g, hi=%g", lo, hi);
    throw_value_error(text);
  }
  // Finite ends can still have an infinite difference: lo = -1e308 and hi = 1e308 give 2e308,
  // above the largest double of about 1.8e308. Equal bounds pass all three checks.
  if (!std::isfinite(hi - lo)) throw_value_error("plot_svg() interval is too wide: hi - lo overflows a float");
  return py_str(expr_to_svg(core_pool_of(expr), expr.value.id, var, lo, hi, width, height, n_pts, padding));
}

constexpr Param kPlotDotParams[] = {{"expr"}};
constexpr Signature kPlotDotSig{"plot_dot", nullptr, SigKind::Function, kPlotDotParams,
                                "Graphviz DOT text of the expression's DAG: one box per distinct node."};

PyRef plot_dot(ModuleState& st, const BoundArgs<1>& a) {
  ExprObject& expr = expr_arg(st, a[0], "expr");
  return py_str(expr_to_dot(core_pool_of(expr), expr.value.id));
}

}  // namespace

void add_plot_functions(ModuleBuilder& m) {
  m.add_function(function<kPlotSvgSig, plot_svg>());
  m.add_function(function<kPlotDotSig, plot_dot>());
}

}  // namespace quorvane::py
