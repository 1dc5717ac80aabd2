/*
 * Finds a cheapest node for each e-class and prints the term those choices spell out. A first pass
 * over the live nodes counts the distinct argument classes each one waits for, and a second lists
 * the waiting nodes under each class and queues the nodes that wait for nothing. The queue then
 * settles classes from cheap to dear, and each settled class may release its users. The printer
 * follows the chosen nodes down from one class, so it needs an extraction made from the same
 * graph.
 */
#include "core/egraph/extract.hpp"

#include <algorithm>
#include <functional>
#include <queue>
#include <stdexcept>
#include <utility>

namespace quorvane {

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

}  // namespace

EgraphExtraction cheapest_terms(const EGraph& graph, std::span<const uint64_t> weight) {
  if (!graph.is_clean()) throw std::logic_error("cheapest_terms: the e-graph needs rebuild() first");
  const uint32_t n = graph.store_size();
  EgraphExtraction out;
  out.cost.assign(n, UINT64_MAX);
  out.best.assign(n, egraph_detail::kNoNode);
  // For each class, the live nodes that have it as an argument (each once):
  // a compressed adjacency built by counting.
  std::vector<uint32_t> remaining(n, 0);
  // Counts for class c are gathered at c + 1, so the running sum turns them into start offsets:
  // two users of class 0 and one of class 1 give 0, 2, 1 and then 0, 2, 3.
  std::vector<uint32_t> users_begin(n + 1, 0);
  std::vector<EGraph::Id> distinct;
  auto distinct_classes = [&](EGraph::Id node) {
    distinct.clear();
    uint32_t op = graph.node_op(node);
    std::span<const uint64_t> args = graph.node_args(node);
    for (uint32_t k = 0; k < args.size(); ++k) {
      if (graph.slot_is_class(op, k)) distinct.push_back(static_cast<EGraph::Id>(args[k]));
    }
    // A node with the same class in two slots must wait for it once, because settling that class
    // lowers the node's counter once. The cost still charges both slots.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  };
  for (EGraph::Id node = 0; node < n; ++node) {
    if (!graph.node_live(node)) continue;
    distinct_classes(node);
    remaining[node] = static_cast<uint32_t>(distinct.size());
    for (EGraph::Id c : distinct) ++users_begin[c + 1];
  }
  for (uint32_t c = 0; c < n; ++c) users_begin[c + 1] += users_begin[c];
  std::vector<EGraph::Id> users(users_begin[n]);
  std::vector<uint32_t> fill(users_begin.begin(), users_begin.end() - 1);
  using Entry = std::pair<uint64_t, EGraph::Id>;  // (cost, node): ties to the older node
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> ready;
  auto node_cost = [&](EGraph::Id node) {
    uint32_t op = graph.node_op(node);
    std::span<const uint64_t> args = graph.node_args(node);
    uint64_t c = weight[op];
    for (uint32_t k = 0; k < args.size(); ++k) {
      // The argument indexes the cost table without a find(), which is right only because a clean
      // graph stores root ids in its nodes.
      if (graph.slot_is_class(op, k)) c = saturating_add(c, out.cost[args[k]]);
    }
    return c;
  };
  for (EGraph::Id node = 0; node < n; ++node) {
    if (!graph.node_live(node)) continue;
    distinct_classes(node);
    for (EGraph::Id c : distinct) users[fill[c]++] = node;
    if (remaining[node] == 0) ready.emplace(node_cost(node), node);
  }
  while (!ready.empty()) {
    auto [cost, node] = ready.top();
    ready.pop();
    EGraph::Id cls = graph.find(node);
    // Weights are unsigned, so a user never costs less than its arguments and the first entry
    // popped for a class is its cheapest. Dearer entries for that class are dropped here.
    if (out.best[cls] != egraph_detail::kNoNode) continue;
    out.cost[cls] = cost;
    out.best[cls] = node;
    for (uint32_t k = users_begin[cls]; k < users_begin[cls + 1]; ++k) {
      EGraph::Id user = users[k];
      // The counter reaches zero when the last argument class is settled, so node_cost reads only
      // final costs.
      if (--remaining[user] == 0) ready.emplace(node_cost(user), user);
    }
  }
  return out;
}

std::string term_text(const EGraph& graph, const EgraphProgram& program, const EgraphExtraction& extraction,
                      EGraph::Id class_id) {
  struct Frame {
    EGraph::Id node;
    uint32_t next_arg;
  };
  auto chosen = [&](EGraph::Id cls) {
    EGraph::Id node = extraction.best[graph.find(cls)];
    if (node == egraph_detail::kNoNode) throw std::logic_error("term_text: a class without a term");
    return node;
  };
  std::string out;
  std::vector<Frame> stack{Frame{chosen(class_id), 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    uint32_t op = graph.node_op(f.node);
    const EgraphConstructor& ctor = program.constructors[op];
    if (f.next_arg == 0) {
      out += '(';
      out += ctor.name;
    }
    if (f.next_arg == ctor.args.size()) {
      out += ')';
      stack.pop_back();
      continue;
    }
    uint32_t k = f.next_arg++;
    uint64_t arg = graph.node_args(f.node)[k];
    out += ' ';
    if (ctor.args[k] == kEgraphSortI64) {
      out += std::to_string(static_cast<int64_t>(arg));
    } else if (ctor.args[k] == kEgraphSortString) {
      out += '"';
      out += program.strings[arg];
      out += '"';
    } else {
      // The push may move the stack's storage and leave f dangling, so next_arg is advanced
      // beforehand and f is not touched afterwards.
      stack.push_back(Frame{chosen(static_cast<EGraph::Id>(arg)), 0});
    }
  }
  return out;
}

}  // namespace quorvane
