// The e-graph core: hash-consing, merging, and congruence restored by
// rebuild(), checked against a naive congruence closure on random graphs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/egraph/egraph.hpp"

namespace quorvane {
namespace {

// Operators: 0 a leaf with one value slot, 1 f(class), 2 g(class, class),
// 3 h(value, class).
EGraph make_graph() { return EGraph({{false}, {true}, {true, true}, {false, true}}); }

EGraph::Id leaf(EGraph& g, uint64_t v) {
  uint64_t a[] = {v};
  return g.add(0, a);
}
EGraph::Id f(EGraph& g, EGraph::Id x) {
  uint64_t a[] = {x};
  return g.add(1, a);
}
EGraph::Id gg(EGraph& g, EGraph::Id x, EGraph::Id y) {
  uint64_t a[] = {x, y};
  return g.add(2, a);
}

TEST(EGraph, AddingAnEqualNodeReturnsItsClass) {
  EGraph g = make_graph();
  EGraph::Id a = leaf(g, 1);
  EXPECT_EQ(leaf(g, 1), a);
  EXPECT_NE(leaf(g, 2), a);
  EGraph::Id fa = f(g, a);
  EXPECT_EQ(f(g, a), fa);
  EXPECT_EQ(g.node_count(), 3u);
  EXPECT_EQ(g.class_count(), 3u);
  EXPECT_THROW(g.add(7, {}), std::logic_error);
  uint64_t bad[] = {99};
  EXPECT_THROW(g.add(1, bad), std::logic_error);
  g.check_invariants();
}

// f(a) and f(b) fall into one class when a and b do, and so do the classes
// above them, once rebuild() has run; before it the graph is not clean.
TEST(EGraph, CongruenceAfterRebuild) {
  EGraph g = make_graph();
  EGraph::Id a = leaf(g, 1), b = leaf(g, 2), c = leaf(g, 3);
  EGraph::Id fa = f(g, a), fb = f(g, b);
  EGraph::Id ga = gg(g, fa, c), gb = gg(g, fb, c);
  EGraph::Id ffa = f(g, fa);
  EXPECT_TRUE(g.merge(a, b));
  EXPECT_FALSE(g.merge(b, a));
  EXPECT_FALSE(g.is_clean());
  EXPECT_NE(g.find(fa), g.find(fb));
  g.rebuild();
  EXPECT_TRUE(g.is_clean());
  EXPECT_EQ(g.find(fa), g.find(fb));
  EXPECT_EQ(g.find(ga), g.find(gb));
  EXPECT_NE(g.find(ffa), g.find(fa));
  // f(b) and g(f(b), c) became duplicates and left; a and b stay two nodes of one class.
  EXPECT_EQ(g.node_count(), 6u);
  EXPECT_EQ(g.class_count(), 5u);
  g.check_invariants();
  // A cycle: f(a) = a makes f(f(a)) equal to a as well.
  EXPECT_TRUE(g.merge(fa, a));
  g.rebuild();
  EXPECT_EQ(g.find(ffa), g.find(a));
  g.check_invariants();
}

// Nodes of a class are found by operator, and the lists are sorted.
TEST(EGraph, ClassNodesByOperator) {
  EGraph g = make_graph();
  EGraph::Id a = leaf(g, 1), b = leaf(g, 2);
  EGraph::Id fa = f(g, a), gab = gg(g, a, b);
  g.merge(fa, gab);
  g.merge(fa, b);
  g.rebuild();
  EGraph::Id root = g.find(fa);
  EXPECT_EQ(g.class_nodes(root).size(), 3u);
  EXPECT_EQ(g.class_nodes_with_op(root, 0).size(), 1u);
  EXPECT_EQ(g.class_nodes_with_op(root, 1).size(), 1u);
  EXPECT_EQ(g.class_nodes_with_op(root, 2).size(), 1u);
  EXPECT_EQ(g.class_nodes_with_op(root, 3).size(), 0u);
}

// Naive congruence closure over the same terms: merge until no two terms
// with equal operator, equal values and equivalent children are apart.
struct ReferenceClosure {
  struct Term {
    uint32_t op;
    std::vector<uint64_t> args;
  };
  std::vector<Term> terms;
  std::vector<uint32_t> parent;
  uint32_t find(uint32_t x) {
    while (parent[x] != x) x = parent[x];
    return x;
  }
  void merge(uint32_t a, uint32_t b) { parent[find(a)] = find(b); }
  void close(const EGraph& shape) {
    for (bool changed = true; changed;) {
      changed = false;
      for (uint32_t i = 0; i < terms.size(); ++i) {
        for (uint32_t j = i + 1; j < terms.size(); ++j) {
          if (find(i) == find(j) || terms[i].op != terms[j].op) continue;
          bool congruent = true;
          for (uint32_t k = 0; k < terms[i].args.size() && congruent; ++k) {
            uint64_t x = terms[i].args[k], y = terms[j].args[k];
            congruent = shape.slot_is_class(terms[i].op, k) ? find(static_cast<uint32_t>(x)) == find(static_cast<uint32_t>(y))
                                                            : x == y;
          }
          if (congruent) {
            merge(i, j);
            changed = true;
          }
        }
      }
    }
  }
};

// Random terms, random batches of merges: after every rebuild the engine's
// classes are exactly the naive closure's, and its invariants hold.
TEST(EGraph, RandomMergesMatchNaiveCongruenceClosure) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    EGraph g = make_graph();
    ReferenceClosure ref;
    std::vector<EGraph::Id> ids;  // engine class of each reference term
    auto add = [&](uint32_t op, std::vector<uint64_t> ref_args) {
      std::vector<uint64_t> args = ref_args;
      for (uint32_t k = 0; k < args.size(); ++k) {
        if (g.slot_is_class(op, k)) args[k] = ids[ref_args[k]];
      }
      ids.push_back(g.add(op, args));
      ref.terms.push_back({op, ref_args});
      ref.parent.push_back(static_cast<uint32_t>(ref.parent.size()));
    };
    auto any = [&] { return static_cast<uint64_t>(rng() % ids.size()); };
    for (int i = 0; i < 6; ++i) add(0, {static_cast<uint64_t>(i)});
    for (int round = 0; round < 6; ++round) {
      for (int i = 0; i < 25; ++i) {
        switch (rng() % 3) {
          case 0: add(1, {any()}); break;
          case 1: add(2, {any(), any()}); break;
          default: add(3, {rng() % 3, any()}); break;
        }
      }
      for (int m = 0; m < 3; ++m) {
        uint64_t x = any(), y = any();
        g.merge(ids[x], ids[y]);
        ref.merge(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      }
      g.rebuild();
      g.check_invariants();
      // Hash-consing and congruence are the same closure: the reference's
      // equal terms (same content) are merged by close() too.
      ref.close(g);
      for (uint32_t i = 0; i < ids.size(); ++i) {
        for (uint32_t j = i + 1; j < ids.size(); ++j) {
          ASSERT_EQ(g.find(ids[i]) == g.find(ids[j]), ref.find(i) == ref.find(j))
              << "seed " << seed << ", round " << round << ", terms " << i << " and " << j;
        }
      }
    }
  }
}

// A long chain merged from the bottom: rebuild finds the whole ladder of
// congruences, and the node lists stay free of the dead duplicates.
TEST(EGraph, MergeCascadesUpAChain) {
  EGraph g = make_graph();
  EGraph::Id a = leaf(g, 1), b = leaf(g, 2);
  std::vector<EGraph::Id> fa{a}, fb{b};
  for (int i = 0; i < 2000; ++i) {
    fa.push_back(f(g, fa.back()));
    fb.push_back(f(g, fb.back()));
  }
  g.merge(a, b);
  g.rebuild();
  for (size_t i = 0; i < fa.size(); ++i) ASSERT_EQ(g.find(fa[i]), g.find(fb[i])) << i;
  EXPECT_EQ(g.node_count(), 2u + 2000u);
  EXPECT_EQ(g.class_count(), 2001u);
  g.check_invariants();
}

}  // namespace
}  // namespace quorvane
