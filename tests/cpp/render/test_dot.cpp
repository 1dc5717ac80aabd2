/*
 * Checks the DOT text of expression graphs, mostly byte for byte. Small graphs are compared whole
 * with text assembled from the header and the two line helpers, so a test states just ids, labels
 * and line order; the other cases look at part of the output. The order is depth first: a node's
 * line, then for each child its subtree, unless already drawn, followed by the edge to that child.
 */
#include "core/render/dot.hpp"

#include "tests/cpp/support/render_fixture.hpp"

namespace quorvane::testing {
namespace {

using Dot = RenderFixture;

const std::string kHeader = "digraph expr {\n  node [shape=box fontname=\"Courier\" fontsize=10];\n";

// The label goes in as given, so callers must pass it already escaped for DOT.
std::string node_line(ExprId id, const std::string& label) {
  return "  n" + std::to_string(id) + " [label=\"" + label + "\"];\n";
}
std::string edge_line(ExprId from, ExprId to) {
  return "  n" + std::to_string(from) + " -> n" + std::to_string(to) + ";\n";
}

TEST_F(Dot, HeaderIsSixtySixBytes) { EXPECT_EQ(kHeader.size(), 66u); }

TEST_F(Dot, NodeLinesPrecedeSubtreesAndEdgesFollowThem) {
  ExprId one = n(1);
  ExprId sum = pool.add({x, one});
  EXPECT_EQ(expr_to_dot(pool, sum), kHeader + node_line(sum, "Add") + node_line(x, "sym\\nx") + edge_line(sum, x) +
                                        node_line(one, "int\\n1") + edge_line(sum, one) + "}\n");
  EXPECT_EQ(expr_to_dot(pool, x), kHeader + node_line(x, "sym\\nx") + "}\n");

  // (x + 1) * sin(x + 1): the shared sum is drawn once, with one edge per use.
  ExprId s = fn("sin", {sum});
  ExprId prod = mul({sum, s});
  // Inside s the sum is already drawn, so only the edge from s to sum appears there, and the edge
  // from prod to s closes the walk.
  EXPECT_EQ(expr_to_dot(pool, prod), kHeader + node_line(prod, "Mul") + node_line(sum, "Add") +
                                         node_line(x, "sym\\nx") + edge_line(sum, x) + node_line(one, "int\\n1") +
                                         edge_line(sum, one) + edge_line(prod, sum) + node_line(s, "fn\\nsin") +
                                         edge_line(s, sum) + edge_line(prod, s) + "}\n");
}

TEST_F(Dot, RepeatedChildGivesRepeatedEdges) {
  ExprId sq = mul({x, x});
  EXPECT_EQ(expr_to_dot(pool, sq),
            kHeader + node_line(sq, "Mul") + node_line(x, "sym\\nx") + edge_line(sq, x) + edge_line(sq, x) + "}\n");
}

TEST_F(Dot, LabelsByKind) {
  // The line break in a label is written as two characters, a backslash and an n. The rational 6/3
  // is interned as a RationalNode, so it keeps the rat tag although its number prints as 2.
  const std::vector<std::pair<ExprId, std::string>> t = {
      {sym("a\"b\\c"), "sym\\na\\\"b\\\\c"},
      {fn("f\"", {}), "fn\\nf\\\""},
      {q(-3, 4), "rat\\n-3/4"},
      {pool.intern(RationalNode{BigRat(BigInt(6), BigInt(3))}), "rat\\n2"},
      {flt(1.5), "float\\n1.5000000000000000"},
      {big("-123456789012345678901234567890"), "int\\n-123456789012345678901234567890"},
      {pool.le(x, y), "pred\\n≤"},
      {pool.pred_not(x), "pred\\n¬"},
      {pool.pred_true(), "pred\\nTrue"},
      {pool.pred_false(), "pred\\nFalse"},
      {pool.big_o(x), "BigO"},
      {pool.forall(x, y), "Forall"},
      {pool.exists(x, y), "Exists"},
      {pw(x, y), "Pow"},
  };
  for (const auto& [id, label] : t) {
    const std::string dot = expr_to_dot(pool, id);
    // The root's line comes straight after the header, so comparing this slice leaves any children
    // out of the check.
    EXPECT_EQ(dot.substr(kHeader.size(), node_line(id, label).size()), node_line(id, label)) << label;
  }
}

TEST_F(Dot, RootSumIsALeafAndPiecewiseReachesEveryPart) {
  ExprId rs = pool.root_sum(add({x, y}), x, x);
  EXPECT_EQ(expr_to_dot(pool, rs), kHeader + node_line(rs, "RootSum") + "}\n");

  ExprId c1 = pool.gt(x, z);
  ExprId pw = pool.piecewise({{c1, y}, {x, z}}, n(0));
  const std::string dot = expr_to_dot(pool, pw);
  const std::vector<std::string> edges = {edge_line(pw, c1), edge_line(pw, y), edge_line(pw, x), edge_line(pw, z),
                                          edge_line(pw, n(0))};
  size_t at = 0;
  for (const std::string& e : edges) {
    // Searching from the end of the previous match turns this into an order check; lines between
    // the expected edges are skipped.
    size_t found = dot.find(e, at);
    ASSERT_NE(found, std::string::npos) << e;
    at = found + e.size();
  }
}

TEST_F(Dot, DeepChainIsIterativeAndCapped) {
  ExprId e = x;
  for (int i = 0; i < 100000; ++i) e = pool.add({e, y});
  const std::string dot = expr_to_dot(pool, e);
  EXPECT_EQ(dot.substr(0, kHeader.size()), kHeader);
  EXPECT_EQ(dot.substr(dot.size() - 2), "}\n");
  // Each of the 100000 sums needs a node line and two edges, far beyond 4096 bytes.
  EXPECT_THROW(expr_to_dot(pool, e, 4096), LimitExceeded);
}

}  // namespace
}  // namespace quorvane::testing
