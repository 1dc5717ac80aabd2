// The kernel's one traversal: the child listing with roles, the rebuild, the
// walk (memo, enter/resume order, short-circuits, depth) and the budget that
// stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/walk.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/stop_poll.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// ids and roles read a node's children through the same listing that the visitors below step
// through, so the table test also vouches for the order the walks rely on.
class Walk : public test::ExprFixture {
 protected:

  // Collects the children in listing order, which is also the order rebuild expects them back in.
  std::vector<ExprId> ids(ExprId e) {
    std::vector<ExprId> out;
    ChildList(pool.node(e)).for_each([&](ExprId c, ChildRole) { out.push_back(c); });
    return out;
  }
  std::vector<ChildRole> roles(ExprId e) {
    std::vector<ChildRole> out;
    ChildList(pool.node(e)).for_each([&](ExprId, ChildRole r) { out.push_back(r); });
    return out;
  }
};

constexpr ChildRole V = ChildRole::Value, C = ChildRole::Condition, B = ChildRole::Binder;

TEST_F(Walk, EveryKindListsItsChildrenInFieldOrderWithTheirRoles) {
  const ExprId p = pool.lt(x, n(0)), q = pool.gt(y, n(1));
  struct Case {
    const char* what;
    ExprId node;
    std::vector<ExprId> children;
    std::vector<ChildRole> roles;
  };
  // Rows built with intern keep their terms exactly as given, here y before x, while pool.add
  // would sort them. The listing has to report what is stored.
  const Case cases[] = {
      {"symbol", x, {}, {}},
      {"integer", n(7), {}, {}},
      {"add as stored", pool.intern(AddNode{{y, x}}), {y, x}, {V, V}},
      {"empty add", pool.intern(AddNode{{}}), {}, {}},
      {"mul", pool.mul({x, y, z}), {x, y, z}, {V, V, V}},
      {"pow", pool.pow(y, x), {y, x}, {V, V}},
      {"func", pool.func("f", {z, x}), {z, x}, {V, V}},
      {"relation", p, {x, n(0)}, {V, V}},
      {"and", pool.pred_and({p, q}), {p, q}, {C, C}},
      {"or", pool.pred_or({q}), {q}, {C}},
      {"not", pool.pred_not(p), {p}, {C}},
      {"true", pool.pred_true(), {}, {}},
      {"piecewise", pool.piecewise({{p, x}, {q, y}}, z), {p, x, q, y, z}, {C, V, C, V, V}},
      {"piecewise without branches", pool.piecewise({}, z), {z}, {V}},
      {"forall", pool.forall(x, pool.add({x, y})), {x, pool.add({x, y})}, {B, V}},
      {"exists", pool.exists(y, p), {y, p}, {B, V}},
      {"big O", pool.big_o(x), {x}, {V}},
      {"root sum", pool.root_sum(pool.pow(z, n(2)), z, x), {pool.pow(z, n(2)), z, x}, {V, B, V}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(c.node), c.children) << c.what;
    EXPECT_EQ(roles(c.node), c.roles) << c.what;
    // The children are read a second time by index, so size, operator[] and for_each are held to
    // the same answer.
    const ChildList kids(pool.node(c.node));
    ASSERT_EQ(kids.size(), c.children.size()) << c.what;
    for (size_t k = 0; k < kids.size(); ++k) EXPECT_EQ(kids[k], c.children[k]) << c.what << " #" << k;
  }
}

TEST_F(Walk, RebuildIsTheSameNodeWithNewChildren) {
  const ExprId A = pool.symbol("A", Domain::Real, false), Bn = pool.symbol("B", Domain::Real, false);
  const ExprId p = pool.lt(x, n(0));
  // Every kind rebuilt from its own children is itself.
  for (ExprId e : {x, n(3), pool.add({x, y}), pool.mul({Bn, A}), pool.pow(x, y), pool.func("f", {x}), p,
                   pool.pred_not(p), pool.piecewise({{p, x}}, y), pool.forall(x, p), pool.exists(x, p),
                   pool.big_o(x), pool.root_sum(x, y, z)}) {
    // The children go back in unchanged, and interning has to lead to the id already in the pool.
    // A kind that lost a field such as a name or a binder would come out as another node.
    const std::vector<ExprId> same = ids(e);
    EXPECT_EQ(rebuild(pool, e, pool.node(e), same), e) << "kind " << int(pool.kind(e));
  }
  struct Case {
    const char* what;
    ExprId node;
    std::vector<ExprId> children;
    ExprId expected;
  };
  // Sorting is settled by the kind of product: y·x with commuting factors is put in order, while
  // the product B·A given the children B and x keeps them as they come. Fields that are not
  // children, such as a function's name or a relation's kind, must carry over from the old node.
  const Case cases[] = {
      {"add sorts its new terms", pool.add({x, y}), {z, x}, pool.add({x, z})},
      {"an unsorted add comes out sorted", pool.intern(AddNode{{y, x}}), {y, x}, pool.add({x, y})},
      {"a commutative mul sorts", pool.mul({x, y}), {z, x}, pool.mul({x, z})},
      {"a non-commutative mul keeps its order", pool.mul({Bn, A}), {Bn, x}, pool.intern(MulNode{{Bn, x}})},
      {"pow", pool.pow(x, y), {z, y}, pool.pow(z, y)},
      {"func keeps its name", pool.func("f", {x, y}), {y, x}, pool.func("f", {y, x})},
      {"predicate keeps its kind", pool.le(x, y), {y, z}, pool.le(y, z)},
      {"piecewise pairs conditions and values", pool.piecewise({{p, x}}, y), {pool.pred_true(), z, x},
       pool.piecewise({{pool.pred_true(), z}}, x)},
      {"a quantifier takes its new variable", pool.forall(x, p), {y, pool.lt(y, n(0))}, pool.forall(y, pool.lt(y, n(0)))},
      {"root sum", pool.root_sum(x, y, z), {z, y, x}, pool.root_sum(z, y, x)},
      {"big O", pool.big_o(x), {y}, pool.big_o(y)},
  };
  for (const Case& c : cases) EXPECT_EQ(rebuild(pool, c.node, pool.node(c.node), c.children), c.expected) << c.what;
  const ExprId sum = pool.add({x, y});
  // One child for a two-term sum is a broken contract and must be reported, not turned into a
  // shorter sum.
  const std::vector<ExprId> one = {x};
  EXPECT_EQ(testing::contract_message([&] { rebuild(pool, sum, pool.node(sum), one); }),
            "rebuild: the child count differs from the node's");
  // An id five past the end of the pool belongs to no node, so rebuild must refuse it before it is
  // stored as a child.
  const std::vector<ExprId> foreign = {x, ExprId(pool.len() + 5)};
  EXPECT_EQ(testing::contract_message([&] { rebuild(pool, sum, pool.node(sum), foreign); }), testing::kOutOfRange);
}

// Records the order of entries and resumes; counts every node entered.
class Recorder {
 public:
  using Result = std::string;
  // Everything a suspended node needs until its next child is done. The walk hands the frame back
  // to resume, so the visitor itself keeps no state per node.
  struct Frame {
    ExprId id;
    ChildList kids;
    size_t next;
    std::string text;
  };

  // The default for stop_after is the largest size_t, which means no limit on the children
  // visited. The event list is held by reference and must outlive the recorder.
  Recorder(const ExprPool& pool, std::vector<std::string>& events, size_t stop_after = ~size_t(0))
      : pool_(pool), events_(events), stop_after_(stop_after) {}

  // Counts the node before anything else, so entered tells how many keys the walk really opened; a
  // key answered by the memo does not show up here.
  WalkStep<std::string> enter(Frame& f, WalkKey key) {
    ++entered;
    events_.push_back("enter " + name(key.id));
    f = Frame{key.id, ChildList(pool_.node(key.id)), 0, name(key.id)};
    return advance(f);
  }
  // Receives the finished text of the child asked for last and appends it in brackets. A sum n7 of
  // x and y thus grows from "n7" to "n7(x)" and then "n7(x)(y)".
  WalkStep<std::string> resume(Frame& f, std::string& child) {
    events_.push_back("resume " + name(f.id) + " with " + child);
    f.text += "(" + child.substr(0, 16) + ")";  // bounded: a DAG's tree text is exponential
    return advance(f);
  }

  size_t entered = 0;

 private:
  // Moves next on before the child has been walked, so on resume the frame already points at the
  // following one. When the children or the allowance run out, it finishes with the text gathered
  // so far; a leaf does so at once from enter.
  WalkStep<std::string> advance(Frame& f) {
    if (f.next < f.kids.size() && f.next < stop_after_) return WalkStep<std::string>::visit(f.kids[f.next++]);
    events_.push_back("leave " + name(f.id));
    return WalkStep<std::string>::finish(f.text);
  }
  // Symbols go by their own name and other nodes by "n" and their id, so a test can spell out the
  // events it expects.
  std::string name(ExprId id) const {
    if (const auto* s = pool_.node(id).get_if<SymbolNode>()) return s->name;
    return "n" + std::to_string(id);
  }

  const ExprPool& pool_;
  std::vector<std::string>& events_;
  size_t stop_after_;
};

TEST_F(Walk, AVisitorActsBeforeBetweenAndAfterItsChildren) {
  const ExprId sum = pool.add({x, y});
  std::vector<std::string> events;
  Recorder visitor(pool, events);
  NoMemo<std::string> memo;
  const std::string n = "n" + std::to_string(sum);
  EXPECT_EQ(walk(visitor, memo, WalkKey{sum}), n + "(x)(y)");
  // Each child is left before its parent resumes, and the parent resumes before the next child is
  // entered. A visitor can therefore use one child's result to decide about the next.
  const std::vector<std::string> expected = {"enter " + n,        "enter x", "leave x", "resume " + n + " with x",
                                             "enter y",           "leave y", "resume " + n + " with y",
                                             "leave " + n};
  EXPECT_EQ(events, expected);
}

TEST_F(Walk, TheMemoEntersEachKeyOnceAndATreeWalkEveryOccurrence) {
  // e_(k+1) = e_k * e_k: 31 distinct nodes, 2^31 - 1 occurrences.
  ExprId e = x;
  // Interned directly so that each product has the same child twice: one new node a round, twice
  // the occurrences.
  for (int k = 0; k < 30; ++k) e = pool.intern(MulNode{{e, e}});
  std::vector<std::string> events;
  Recorder by_id(pool, events);
  std::unordered_map<ExprId, std::string> results;
  IdMemo<std::string> memo(results);
  // Bound by reference because the walk returns the entry inside the memo. The map has to outlive
  // every use of text.
  const std::string& text = walk(by_id, memo, WalkKey{e});
  EXPECT_EQ(by_id.entered, 31u);
  EXPECT_EQ(results.size(), 31u);
  EXPECT_EQ(&text, &results.at(e));  // the result stays in the memo
  // A memo keyed by tag keeps separate results for one id under two tags.
  KeyMemo<std::string> tagged;
  Recorder by_key(pool, events);
  walk(by_key, tagged, WalkKey{x, 1});
  walk(by_key, tagged, WalkKey{x, 2});
  // The key with tag 1 was finished by the first of these walks, so this one enters nothing and
  // the count stays at two.
  walk(by_key, tagged, WalkKey{x, 1});
  EXPECT_EQ(by_key.entered, 2u);
  // Without a memo a small shared DAG is walked as its tree.
  ExprId f = x;
  // Four rounds give only 5 distinct nodes but 2^5 - 1 = 31 occurrences, and without a memo each
  // occurrence is entered.
  for (int k = 0; k < 4; ++k) f = pool.intern(MulNode{{f, f}});
  Recorder as_tree(pool, events);
  NoMemo<std::string> none;
  walk(as_tree, none, WalkKey{f});
  EXPECT_EQ(as_tree.entered, 31u);
}

TEST_F(Walk, AVisitorThatStopsEarlyNeverEntersTheRest) {
  const ExprId sum = pool.add({x, pool.mul({y, z})});
  std::vector<std::string> events;
  // With an allowance of one child, advance finishes the sum as soon as x has returned, although
  // the product is still in the list.
  Recorder first_only(pool, events, 1);
  NoMemo<std::string> memo;
  walk(first_only, memo, WalkKey{sum});
  EXPECT_EQ(first_only.entered, 2u);  // the sum and x; never the product
}

TEST_F(Walk, DepthIsBoundedByMemoryNotTheCallStack) {
  ExprId e = x;
  for (int k = 0; k < 200'000; ++k) e = pool.add_pair(e, y);
  std::vector<std::string> events;
  // Computes the height of an expression: a leaf finishes with 0 + 1, and any other node with one
  // more than its deepest child.
  struct Depth {
    using Result = uint32_t;
    struct Frame {
      // A pointer is enough here because nothing is added to the pool while the walk runs. The
      // child listing is made anew from it at each step.
      const ExprNode* node;
      size_t next;
      uint32_t deepest;
    };
    const ExprPool& pool;
    WalkStep<uint32_t> enter(Frame& f, WalkKey key) {
      f = Frame{&pool.node(key.id), 0, 0};
      return advance(f);
    }
    WalkStep<uint32_t> resume(Frame& f, uint32_t& child) {
      f.deepest = std::max(f.deepest, child);
      return advance(f);
    }
    WalkStep<uint32_t> advance(Frame& f) {
      const ChildList kids(*f.node);
      if (f.next < kids.size()) return WalkStep<uint32_t>::visit(kids[f.next++]);
      return WalkStep<uint32_t>::finish(f.deepest + 1);
    }
  } depth{pool};
  std::unordered_map<ExprId, uint32_t> results;
  IdMemo<uint32_t> memo(results);
  // 200000 nested sums on top of the leaf x make 200001 levels. Recursion on the call stack would
  // be at risk of overflowing at this depth.
  EXPECT_EQ(walk(depth, memo, WalkKey{e}), 200'001u);
}

TEST(Budget, ALimitOfNAllowsExactlyNUnits) {
  Budget unlimited;
  for (int k = 0; k < 100000; ++k) unlimited.charge();
  EXPECT_EQ(unlimited.used(), 100000u);
  Budget limited(10);
  for (int k = 0; k < 10; ++k) limited.charge();
  try {
    // The limit is inclusive: ten charges pass, and the next one throws instead of being counted
    // quietly.
    limited.charge();
    FAIL() << "the eleventh unit passed a limit of ten";
  } catch (const LimitExceeded& e) {
    EXPECT_STREQ(e.what(), "work budget exhausted: more than 10 units of work");
  }
}

using StopAt = testing::StopAtPoll;

TEST(Budget, ThePollRunsEveryIntervalAndAtEveryCheck) {
  // The first field counts the polls made so far and the second is the poll that asks to stop,
  // here one too distant to be reached.
  StopAt never{0, 1 << 30};
  Budget budget(Budget::kUnlimited, StopAt::poll, &never, 100);
  // With an interval of 100, a thousand charges poll ten times. The check that follows polls at
  // once, wherever the count stands within the interval.
  for (int k = 0; k < 1000; ++k) budget.charge();
  EXPECT_EQ(never.calls, 10);
  budget.check();
  EXPECT_EQ(never.calls, 11);
  StopAt third{0, 3};
  // An interval of one polls at each charge, so two pass and the third is interrupted.
  Budget stopping(Budget::kUnlimited, StopAt::poll, &third, 1);
  stopping.charge();
  stopping.charge();
  EXPECT_THROW(stopping.charge(), Interrupted);
}

TEST_F(Walk, ABudgetStopsAWalkAndThePoolStaysUsable) {
  ExprId e = x;
  for (int k = 0; k < 5000; ++k) e = pool.add_pair(e, pool.integer_i64(k));
  std::vector<std::string> events;
  // Each run starts with an empty memo, so every run does the full work and no result is left over
  // from a run that was stopped.
  auto run = [&](Budget* budget) {
    std::unordered_map<ExprId, std::string> results;
    IdMemo<std::string> memo(results);
    Recorder visitor(pool, events);
    return walk(visitor, memo, WalkKey{e}, budget).size();
  };
  // Each distinct node is one unit: 10001 of them.
  Budget enough(10001), short_by_one(10000);
  EXPECT_GT(run(&enough), 0u);
  EXPECT_THROW(run(&short_by_one), LimitExceeded);
  StopAt second{0, 2};
  // Polling every 64 units and stopping at the second poll ends the walk after about 128 units,
  // far short of its 10001.
  Budget interrupted(Budget::kUnlimited, StopAt::poll, &second, 64);
  EXPECT_THROW(run(&interrupted), Interrupted);
  EXPECT_EQ(second.calls, 2);
  // The pool takes new nodes and answers the same walk as before.
  const ExprId more = pool.add_pair(e, z);
  EXPECT_EQ(pool.node(more).as<AddNode>().terms.size(), 2u);
  Budget again(20000);
  // The limit of 20000 is well above the work needed, so a budget that does not run out must leave
  // the answer as it is without one.
  EXPECT_EQ(run(nullptr), run(&again));
}

// Work handed no budget charges the one installed for the call, and a call
// made inside another gives its caller's budget back when it ends.
TEST_F(Walk, WorkHandedNoBudgetChargesTheInstalledOne) {
  ExprId e = x;
  for (int k = 0; k < 2000; ++k) e = pool.add_pair(e, pool.integer_i64(k));
  auto run = [&] {
    std::unordered_map<ExprId, std::string> results;
    IdMemo<std::string> memo(results);
    std::vector<std::string> events;
    Recorder visitor(pool, events);
    return walk(visitor, memo, WalkKey{e}, nullptr).size();
  };
  EXPECT_EQ(current_budget(), nullptr);
  EXPECT_GT(run(), 0u);  // nothing installed: no limit
  // outer has no limit and only counts, while short_one runs out long before the 4001 nodes,
  // namely x, 2000 sums and 2000 integers.
  Budget outer, short_one(100);
  {
    CurrentBudgetScope call(&outer);
    EXPECT_GT(run(), 0u);
    EXPECT_EQ(outer.used(), 4001u);
    {
      // Hides outer until the end of this block. The check after it shows that outer is the
      // current budget again even though the walk inside ended with an exception.
      CurrentBudgetScope inner(&short_one);
      EXPECT_THROW(run(), LimitExceeded);
    }
    EXPECT_EQ(current_budget(), &outer);
    StopAt first{0, 1};
    // The interval is far larger than any work done here, so the interruption can come only from
    // the explicit poll, which falls back on the installed budget when handed null.
    Budget stopping(Budget::kUnlimited, StopAt::poll, &first, 1u << 20);
    CurrentBudgetScope stopped(&stopping);
    EXPECT_THROW(poll(nullptr), Interrupted);
  }
  EXPECT_EQ(current_budget(), nullptr);
}

// And(p, p) nested: 2^60 occurrences of the relation, 61 distinct nodes.
TEST_F(Walk, ConstantConditionsOfASharedDagAreDecidedOncePerNode) {
  ExprId p = pool.lt(n(1), n(2));
  for (int k = 0; k < 60; ++k) p = pool.pred_and({p, p});
  EXPECT_EQ(eval_const(pool, p), Truth::True);
  ExprId q = pool.lt(x, n(2));
  // Each level reaches the previous q twice, once directly and once through two negations, so
  // undecided results must be remembered too. x < 2 depends on x and false settles no Or, so the
  // answer stays unknown up to the top.
  for (int k = 0; k < 60; ++k) q = pool.pred_or({pool.pred_false(), pool.pred_not(pool.pred_not(q)), q});
  EXPECT_EQ(eval_const(pool, q), Truth::Unknown);
}

}  // namespace
}  // namespace quorvane
