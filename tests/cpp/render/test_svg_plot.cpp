/*
 * Pins the SVG text that expr_to_svg writes for an expression sampled over an interval. The tests
 * build expressions in the fixture's pool and compare either the whole document with kHead and
 * kEmpty or just the coordinate list that points_of cuts out. On the usual 640 by 400 canvas with
 * padding 10, points run from 10 to 630 across and from 10 to 390 down, the largest value on top.
 * Input with nothing finite to draw must give kEmpty, while too many samples must throw.
 */
#include "core/render/svg_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/numeric_eval/eval_expr.hpp"
#include "tests/cpp/support/render_fixture.hpp"

namespace quorvane::testing {
namespace {

using Svg = RenderFixture;

const std::string kHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"400\" viewBox=\"0 0 640 400\">\n"
    "  <rect width=\"640\" height=\"400\" fill=\"#ffffff\"/>\n";
// Must stay below kHead, because namespace-scope objects in one file are initialized in order of
// definition.
const std::string kEmpty =
    kHead + "  <text x=\"320\" y=\"200\" font-size=\"12\" fill=\"#888888\" text-anchor=\"middle\">no finite "
            "values</text>\n</svg>";

std::string points_of(const std::string& svg) {
  const std::string key = "points=\"";
  size_t at = svg.find(key);
  if (at == std::string::npos) return "<none>";
  at += key.size();
  return svg.substr(at, svg.find('"', at) - at);
}

std::string fixed2(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

TEST_F(Svg, DocumentTextAndDefaults) {
  ExprId e = pool.mul({x, x});
  const std::string svg = expr_to_svg(pool, e, x, 0.0, 1.0, 640, 400, 5, 10);
  EXPECT_EQ(svg, kHead +
                     "  <polyline points=\"10.00,390.00 165.00,366.25 320.00,295.00 475.00,176.25 630.00,10.00\" "
                     "fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"1.5\" stroke-linejoin=\"round\" "
                     "stroke-linecap=\"round\"/>\n</svg>");
  // The short entry point: 300 samples and padding 10.
  EXPECT_EQ(expr_to_svg(pool, e, x, 0.0, 1.0, 640, 400), expr_to_svg(pool, e, x, 0.0, 1.0, 640, 400, 300, 10));
  std::istringstream pts(points_of(expr_to_svg(pool, e, x, 0.0, 1.0, 640, 400)));
  size_t n = 0;
  for (std::string p; pts >> p;) ++n;
  EXPECT_EQ(n, 300u);
}

// The polyline re-derived from the evaluator at the documented abscissae.
TEST_F(Svg, PointsMatchTheEvaluatorAtEverySample) {
  ExprId e = pool.add({fn("sin", {mul({n(3), x})}), mul({q(1, 2), x})});
  const double lo = -2.0, hi = 5.0;
  // From here on this count hides the fixture's helper n(), so the expression has to be built
  // first.
  const uint64_t n = 57;
  const uint32_t w = 300, h = 200, pad = 7;
  std::vector<double> xs, ys;
  for (uint64_t i = 0; i < n; ++i) {
    // For i = 56 this is -2 + (56 * 7) / 56 = 5, so the last sample lands exactly on hi.
    const double xv = lo + (double(i) * (hi - lo)) / double(n - 1);
    xs.push_back(xv);
    ys.push_back(*eval_expr(e, {{x, xv}}, pool));
  }
  const double y_max = *std::max_element(ys.begin(), ys.end());
  const double y_min = *std::min_element(ys.begin(), ys.end());
  std::string expected;
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i) expected += ' ';
    // SVG y grows downward, hence the subtraction from y_max. The literal 2.0 moves the unsigned
    // sizes into double arithmetic: 300 - 14 = 286 wide, 186 high.
    expected += fixed2(((xs[i] - lo) / (hi - lo)) * (w - 2.0 * pad) + pad) + "," +
                fixed2(((y_max - ys[i]) / (y_max - y_min)) * (h - 2.0 * pad) + pad);
  }
  EXPECT_EQ(points_of(expr_to_svg(pool, e, x, lo, hi, w, h, n, pad)), expected);
}

// Counts 0 and 1 are drawn like 2, with both ends of the interval. Dropped samples do not shift
// the others, so sqrt(x) starts at 320, the middle, and its value at 0.5 gives (1 - 0.7071) * 380
// + 10 = 121.30.
TEST_F(Svg, SampleCountsAndDroppedSamples) {
  const std::vector<std::tuple<uint64_t, std::string>> counts = {
      {0, "10.00,390.00 630.00,10.00"}, {1, "10.00,390.00 630.00,10.00"}, {2, "10.00,390.00 630.00,10.00"},
      {3, "10.00,390.00 320.00,200.00 630.00,10.00"}};
  for (const auto& [n, points] : counts) {
    EXPECT_EQ(points_of(expr_to_svg(pool, x, x, 0.0, 1.0, 640, 400, n, 10)), points) << n;
  }
  // 1/x at -1, 0, 1: the sample at 0 is infinite and left out.
  ExprId inv = pool.mul({n(1), pw(x, n(-1))});
  EXPECT_EQ(points_of(expr_to_svg(pool, inv, x, -1.0, 1.0, 640, 400, 3, 10)), "10.00,390.00 630.00,10.00");
  // sqrt(x) over [-1, 1]: NaN samples dropped, the rest joined directly.
  EXPECT_EQ(points_of(expr_to_svg(pool, fn("sqrt", {x}), x, -1.0, 1.0, 640, 400, 5, 10)),
            "320.00,390.00 475.00,121.30 630.00,10.00");
  // Reversed interval: the first sample is at lo, drawn at the left edge.
  EXPECT_EQ(points_of(expr_to_svg(pool, x, x, 1.0, 0.0, 640, 400, 2, 10)), "10.00,10.00 630.00,390.00");
}

TEST_F(Svg, FlatAndEmptyPlots) {
  // A constant has a y range of 0, which cannot serve as a divisor; the line is expected along the
  // top edge.
  EXPECT_EQ(points_of(expr_to_svg(pool, n(4), x, 0.0, 1.0, 640, 400, 3, 10)), "10.00,10.00 320.00,10.00 630.00,10.00");
  // In the overflowing width case both bounds are finite, but hi - lo is 2e308, past the largest
  // double, so even a constant is not drawn.
  const std::vector<std::pair<std::string, std::string>> empty = {
      {"unbound symbol", expr_to_svg(pool, pool.add({x, y}), x, 0.0, 1.0, 640, 400, 300, 10)},
      {"unsupported node", expr_to_svg(pool, pool.big_o(x), x, 0.0, 1.0, 640, 400, 300, 10)},
      {"lo == hi", expr_to_svg(pool, x, x, 2.0, 2.0, 640, 400, 300, 10)},
      {"NaN bound", expr_to_svg(pool, x, x, std::nan(""), 1.0, 640, 400, 300, 10)},
      {"infinite bound", expr_to_svg(pool, x, x, 0.0, INFINITY, 640, 400, 300, 10)},
      {"overflowing width", expr_to_svg(pool, n(1), x, -1e308, 1e308, 640, 400, 300, 10)},
  };
  for (const auto& [what, svg] : empty) EXPECT_EQ(svg, kEmpty) << what;
  // Odd canvas sizes: the text's position is rounded down.
  EXPECT_NE(expr_to_svg(pool, y, x, 0.0, 1.0, 101, 51, 2, 0).find("<text x=\"50\" y=\"25\""), std::string::npos);
}

TEST_F(Svg, NeverWritesNonFiniteCoordinates) {
  // Values spanning more than the double range: the y range overflows.
  ExprId e = pool.mul({flt(1e308), x});
  // The samples -1.5e308, 0 and 1.5e308 are finite, but their spread of 3e308 is not
  // representable. They must still land on the bottom, middle and top.
  const std::string pts = points_of(expr_to_svg(pool, e, x, -1.5, 1.5, 640, 400, 3, 10));
  EXPECT_EQ(pts, "10.00,390.00 320.00,200.00 630.00,10.00");
}

TEST_F(Svg, AbsurdSampleCountIsALimit) {
  EXPECT_THROW(expr_to_svg(pool, x, x, 0.0, 1.0, 640, 400, kMaxPlotSamples + 1, 10), LimitExceeded);
  EXPECT_THROW(expr_to_svg(pool, x, x, 0.0, 1.0, 640, 400, UINT64_MAX, 10), LimitExceeded);
}

}  // namespace
}  // namespace quorvane::testing
