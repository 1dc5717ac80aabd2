#include "core/dae/pantelides.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/ode/ode.hpp"

namespace quorvane {

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// The bipartite graph of equations and chain members. A member whose
// derivative is a member too is a state at this order ("deleted": no
// equation is matched to it any more).
class StructuralGraph {
 public:
  StructuralGraph(DAE& work, ExprPool& pool) : work_(work), pool_(pool) {
    for (; variables_indexed_ < work_.variables.size(); ++variables_indexed_) {
      variable_index_.emplace(work_.variables[variables_indexed_], variables_indexed_);
      node(work_.variables[variables_indexed_]);
    }
    std::set<ExprId> present;
    for (ExprId e : work_.equations) collect_symbols(pool_, e, present);
    // Close the chains over what the equations hold: a member whose
    // derivative is listed, or occurs, has that derivative as a member.
    for (size_t j = 0; j < symbol_.size(); ++j) {
      const ExprId ds = derivative_of(symbol_[j]);
      if (ds == symbol_[j]) continue;
      const bool occurs = pool_.kind(ds) == NodeKind::Symbol
                              ? present.count(ds) > 0
                              : std::any_of(work_.equations.begin(), work_.equations.end(),
                                            [&](ExprId e) { return !free_of(pool_, e, ds); });
      if (node_of_.count(ds) > 0 || occurs) derivative_[j] = node(ds);
    }
    for (ExprId e : work_.equations) add_equation_edges(e);
  }

  size_t equation_count() const { return adjacency_.size(); }
  bool is_state(size_t j) const { return derivative_[j] != kNone; }

  // One augmenting-path search from equation `root`; on failure the
  // equations and members it reached are left listed (colored_*).
  bool augment(size_t root) {
    ++stamp_;
    var_stamp_.resize(symbol_.size(), 0);
    colored_equations_.clear();
    colored_members_.clear();
    frames_.clear();
    frames_.push_back({root, 0, kNone, false});
    colored_equations_.push_back(root);
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      const std::vector<size_t>& adj = adjacency_[f.eq];
      if (!f.free_checked) {
        f.free_checked = true;
        for (size_t j : adj) {
          if (is_state(j) || assigned_[j] != kNone) continue;
          assigned_[j] = f.eq;
          for (size_t s = frames_.size() - 1; s-- > 0;) assigned_[frames_[s].via] = frames_[s].eq;
          return true;
        }
      }
      while (f.next < adj.size() && (is_state(adj[f.next]) || var_stamp_[adj[f.next]] == stamp_)) ++f.next;
      if (f.next == adj.size()) {
        frames_.pop_back();
        continue;
      }
      const size_t j = adj[f.next++];
      var_stamp_[j] = stamp_;
      colored_members_.push_back(j);
      f.via = j;
      const size_t next_eq = assigned_[j];
      colored_equations_.push_back(next_eq);
      frames_.push_back({next_eq, 0, kNone, false});
    }
    return false;
  }

  // What the last failed search reached, ascending: the work follows the
  // search, not the size of the graph.
  std::vector<size_t> colored_members() const { return ascending(colored_members_); }
  std::vector<size_t> colored_equations() const { return ascending(colored_equations_); }

  // Gives a reached member its derivative as a new member (or the one it has).
  void promote(size_t j) {
    if (derivative_[j] == kNone) derivative_[j] = node(derivative_of(symbol_[j]));
  }
  // The matching moves up one order: j's derivative takes the derivative of
  // the equation j was matched to.
  void move_assignment(size_t j, const std::vector<size_t>& equation_derivative) {
    if (assigned_[j] == kNone) contract_fail("pantelides: a reached unknown without an equation");
    assigned_[derivative_[j]] = equation_derivative[assigned_[j]];
  }

  // Registers a new equation and the members it contains; the variable list
  // may have grown (promotions), so the index of listed variables follows.
  void add_equation_edges(ExprId e) {
    for (; variables_indexed_ < work_.variables.size(); ++variables_indexed_) {
      variable_index_.emplace(work_.variables[variables_indexed_], variables_indexed_);
    }
    std::set<ExprId> symbols;
    collect_symbols(pool_, e, symbols);
    std::vector<size_t> adj;
    for (ExprId s : symbols) {
      auto it = node_of_.find(s);
      if (it != node_of_.end()) adj.push_back(it->second);
    }
    for (size_t j : non_symbol_members_) {
      if (!free_of(pool_, e, symbol_[j])) adj.push_back(j);
    }
    std::sort(adj.begin(), adj.end());
    adjacency_.push_back(std::move(adj));
  }

 private:
  struct Frame {
    size_t eq;
    size_t next;
    size_t via;  // the member through which the search left this equation
    bool free_checked;
  };

  static std::vector<size_t> ascending(std::vector<size_t> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  }

  size_t node(ExprId s) {
    auto [it, inserted] = node_of_.emplace(s, symbol_.size());
    if (inserted) {
      symbol_.push_back(s);
      derivative_.push_back(kNone);
      assigned_.push_back(kNone);
      if (pool_.kind(s) != NodeKind::Symbol) non_symbol_members_.push_back(it->second);
    }
    return it->second;
  }

  // The symbol that stands for ds/dt: a listed variable's own derivative,
  // else the "d{}/dt" symbol total_time_derivative uses.
  ExprId derivative_of(ExprId s) {
    auto it = variable_index_.find(s);
    if (it != variable_index_.end()) return work_.derivatives[it->second];
    return derivative_symbol(pool_, s);
  }

  DAE& work_;
  ExprPool& pool_;
  std::unordered_map<ExprId, size_t> variable_index_;  // first position of each listed variable
  size_t variables_indexed_ = 0;
  std::vector<ExprId> symbol_;
  std::unordered_map<ExprId, size_t> node_of_;
  std::vector<size_t> non_symbol_members_;
  std::vector<size_t> derivative_;
  std::vector<size_t> assigned_;
  std::vector<std::vector<size_t>> adjacency_;
  std::vector<Frame> frames_;
  std::vector<uint64_t> var_stamp_;
  std::vector<size_t> colored_equations_;
  std::vector<size_t> colored_members_;
  uint64_t stamp_ = 0;
};

// The unknowns of structural singularity: a listed variable together with
// all its derivatives (a chain x, dx/dt, ...) is one. Each equation's chains,
// by index.
std::vector<std::vector<size_t>> equation_chains(const DAE& dae, const ExprPool& pool, size_t& chain_count) {
  std::unordered_map<ExprId, size_t> slot;
  std::vector<size_t> parent;
  auto find = [&](size_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  };
  auto slot_of = [&](ExprId id) {
    auto [it, fresh] = slot.emplace(id, parent.size());
    if (fresh) parent.push_back(parent.size());
    return it->second;
  };
  for (size_t k = 0; k < dae.variables.size(); ++k) {
    const size_t a = find(slot_of(dae.variables[k])), b = find(slot_of(dae.derivatives[k]));
    if (a != b) parent[a] = b;
  }
  std::unordered_map<size_t, size_t> chain_of_root;
  std::unordered_map<ExprId, size_t> chain;
  std::vector<ExprId> non_symbols;
  for (const auto& [id, s] : slot) {
    chain[id] = chain_of_root.emplace(find(s), chain_of_root.size()).first->second;
    if (pool.kind(id) != NodeKind::Symbol) non_symbols.push_back(id);
  }
  chain_count = chain_of_root.size();
  std::vector<std::vector<size_t>> adjacency;
  for (ExprId e : dae.equations) {
    std::set<ExprId> symbols;
    collect_symbols(pool, e, symbols);
    std::vector<size_t> adj;
    for (ExprId s : symbols) {
      if (auto it = chain.find(s); it != chain.end()) adj.push_back(it->second);
    }
    for (ExprId m : non_symbols) {
      if (!free_of(pool, e, m)) adj.push_back(chain[m]);
    }
    std::sort(adj.begin(), adj.end());
    adj.erase(std::unique(adj.begin(), adj.end()), adj.end());
    adjacency.push_back(std::move(adj));
  }
  return adjacency;
}

// The failure of a reduction that ran out of rounds. When some k equations
// involve fewer than k chains, their derivatives involve the same chains at
// every order, so no number of differentiations matches them: the system is
// structurally singular, not of a high index. Found by a maximum matching of
// equations to chains (augmenting paths, an explicit stack).
DaeError out_of_rounds(const DAE& dae, ExprPool& pool) {
  size_t chain_count = 0;
  const DAE paired = paired_variables(dae, pool);
  const std::vector<std::vector<size_t>> adjacency = equation_chains(paired, pool, chain_count);
  std::vector<size_t> matched(chain_count, kNone);
  std::vector<uint64_t> seen(chain_count, 0);
  struct Frame {
    size_t eq, next, via;
  };
  std::vector<Frame> stack;
  for (size_t root = 0; root < adjacency.size(); ++root) {
    const uint64_t stamp = root + 1;
    size_t equations = 1, chains = 0;
    stack.assign(1, Frame{root, 0, kNone});
    bool found = false;
    while (!stack.empty() && !found) {
      Frame& f = stack.back();
      if (f.next == adjacency[f.eq].size()) {
        stack.pop_back();
        continue;
      }
      const size_t c = adjacency[f.eq][f.next++];
      if (seen[c] == stamp) continue;
      seen[c] = stamp;
      ++chains;
      f.via = c;
      if (matched[c] == kNone) {
        for (const Frame& g : stack) matched[g.via] = g.eq;
        found = true;
      } else {
        ++equations;
        stack.push_back(Frame{matched[c], 0, kNone});
      }
    }
    if (found) continue;
    return DaeError(DaeErrorKind::StructurallySingular,
                    "DAE is structurally singular: " + std::to_string(equations) +
                        (equations == 1 ? " equation involves " : " equations involve ") + std::to_string(chains) +
                        (chains == 1 ? " variable" : " variables") + " (with their derivatives)");
  }
  return DaeError(DaeErrorKind::IndexTooHigh, "DAE structural index too high (> 10)");
}

}  // namespace

PantelidesResult DAE::pantelides(ExprPool& pool, Budget* budget) const {
  PantelidesResult out;
  out.dae = paired_variables(*this, pool);
  DAE& work = out.dae;
  StructuralGraph graph(work, pool);
  PairIndex pairs;
  std::vector<uint32_t>& counts = out.differentiation_counts;
  counts.assign(work.equations.size(), 0);
  std::vector<size_t> equation_derivative(work.equations.size(), kNone);
  const size_t original = work.equations.size();
  for (size_t k = 0; k < original; ++k) {
    size_t i = k;
    while (true) {
      charge(budget);
      if (graph.augment(i)) break;
      const std::vector<size_t> members = graph.colored_members();
      const std::vector<size_t> equations = graph.colored_equations();
      for (size_t l : equations) {
        if (counts[l] + 1 >= kPantelidesRoundLimit) throw out_of_rounds(*this, pool);
      }
      for (size_t j : members) graph.promote(j);
      for (size_t l : equations) {
        ExprId d;
        try {
          d = total_time_derivative(work.equations[l], work.variables, work.derivatives, pairs, work.time_var, pool,
                                    budget);
        } catch (const DiffError& e) {
          throw DaeError(DaeErrorKind::Differentiation, "differentiation error: " + e.message());
        }
        promote_derivatives(work.variables, work.derivatives, pairs, work.equations[l], d, pool);
        equation_derivative[l] = work.equations.size();
        work.equations.push_back(d);
        counts.push_back(counts[l] + 1);
        equation_derivative.push_back(kNone);
        graph.add_equation_edges(d);
        ++out.differentiation_steps;
      }
      for (size_t j : members) graph.move_assignment(j, equation_derivative);
      i = equation_derivative[i];
    }
  }
  uint32_t rounds = 0;
  for (uint32_t c : counts) rounds = std::max(rounds, c);
  work.pantelides_rounds = rounds;
  return out;
}

}  // namespace quorvane
