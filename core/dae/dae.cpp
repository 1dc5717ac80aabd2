/*
 * Supplies the operations on paired variable and derivative lists that index reduction is made of.
 * The lists are first brought to one length; an equation is then differentiated by looking up its
 * symbols in a PairIndex and summing one chain-rule term for each match, and the derivatives it
 * holds are appended as new variables. The index remembers how far it has read, so one index must
 * stay with the same two lists, and these may only be appended to between calls.
 */
#include "core/dae/dae.hpp"

#include <algorithm>
#include <set>

#include "core/base/contract.hpp"
#include "core/diff/diff.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/ode/ode.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// Whether ids occur free in one expression: Symbols by the set of symbols it
// depends on (free_symbols), any other node by a search of its own.
class Occurrences {
 public:
  // The symbol set is collected once here, so repeated queries about Symbols on the same
  // expression are set lookups instead of new searches.
  Occurrences(const ExprPool& pool, ExprId expr) : pool_(pool), expr_(expr), symbols_(free_symbols(pool, expr)) {}
  bool contains(ExprId id) const {
    if (pool_.kind(id) == NodeKind::Symbol) return symbols_.count(id) > 0;
    return !free_of(pool_, expr_, id);
  }
  const std::set<ExprId>& symbols() const { return symbols_; }

 private:
  const ExprPool& pool_;
  ExprId expr_;
  std::set<ExprId> symbols_;
};

}  // namespace

std::string DAE::equations_text(const ExprPool& pool) const {
  std::string out;
  for (ExprId e : equations) {
    if (!out.empty()) out += '\n';
    out += "  ";
    write_plain(pool, e, out);
    out += " = 0";
  }
  return out;
}

std::vector<std::vector<bool>> DAE::incidence_matrix(ExprPool& pool) const {
  // Entries past the shorter list have no partner and get no column.
  const size_t pairs = std::min(variables.size(), derivatives.size());
  std::vector<std::vector<bool>> rows;
  rows.reserve(equations.size());
  for (ExprId e : equations) {
    const Occurrences occ(pool, e);
    std::vector<bool> row(pairs);
    for (size_t k = 0; k < pairs; ++k) row[k] = occ.contains(variables[k]) || occ.contains(derivatives[k]);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool contains_with_big_o(ExprId expr, ExprId target, const ExprPool& pool) {
  return !free_of(pool, expr, target);
}

bool equation_involves(ExprId equation, ExprId variable, ExprId derivative, const ExprPool& pool) {
  return contains_with_big_o(equation, variable, pool) || contains_with_big_o(equation, derivative, pool);
}

DAE paired_variables(const DAE& dae, ExprPool& pool) {
  // Works on a copy, so the input keeps its lists. Three variables with one derivative gain two
  // generated symbols; one variable with three derivatives keeps the first.
  DAE out = dae;
  if (out.derivatives.size() > out.variables.size()) out.derivatives.resize(out.variables.size());
  for (size_t k = out.derivatives.size(); k < out.variables.size(); ++k) {
    out.derivatives.push_back(derivative_symbol(pool, out.variables[k]));
  }
  return out;
}

// Resumes where the last call stopped, so each list entry is read once over the life of the index.
// A repeated id does not replace the stored position: for variables {x, y, x}, x stays at 0. The
// kind test runs only after a successful insertion, which keeps repeats out of the lists of
// non-Symbols too.
void PairIndex::catch_up(const std::vector<ExprId>& variables, const std::vector<ExprId>& derivatives,
                         const ExprPool& pool) {
  for (; variables_indexed_ < variables.size(); ++variables_indexed_) {
    const ExprId v = variables[variables_indexed_];
    if (variable_.emplace(v, variables_indexed_).second && pool.kind(v) != NodeKind::Symbol) {
      other_variables_.push_back(variables_indexed_);
    }
  }
  for (const size_t pairs = std::min(variables.size(), derivatives.size()); pairs_indexed_ < pairs; ++pairs_indexed_) {
    const ExprId w = derivatives[pairs_indexed_];
    if (derivative_.emplace(w, pairs_indexed_).second && pool.kind(w) != NodeKind::Symbol) {
      other_derivatives_.push_back(pairs_indexed_);
    }
  }
}

std::optional<size_t> PairIndex::variable(ExprId id) const {
  auto it = variable_.find(id);
  return it == variable_.end() ? std::nullopt : std::optional<size_t>(it->second);
}

std::optional<size_t> PairIndex::derivative(ExprId id) const {
  auto it = derivative_.find(id);
  return it == derivative_.end() ? std::nullopt : std::optional<size_t>(it->second);
}

ExprId total_time_derivative(ExprId equation, const std::vector<ExprId>& variables,
                             const std::vector<ExprId>& derivatives, ExprId time_var, ExprPool& pool,
                             Budget* budget) {
  PairIndex index;
  return total_time_derivative(equation, variables, derivatives, index, time_var, pool, budget);
}

// For F = x^2 + y' with pairs (x, x') and (y, y') the terms are 2x·x' and 1·y'', where y'' is the
// generated symbol of y', since y' is not a listed variable.
ExprId total_time_derivative(ExprId equation, const std::vector<ExprId>& variables,
                             const std::vector<ExprId>& derivatives, PairIndex& index, ExprId time_var,
                             ExprPool& pool, Budget* budget) {
  index.catch_up(variables, derivatives, pool);
  const Occurrences occ(pool, equation);
  const ExprId zero = pool.integer_i64(0);
  const size_t pairs = std::min(variables.size(), derivatives.size());
  std::vector<ExprId> terms;
  // ∂F/∂s·ds; the partial derivatives are simplified with the sum, in one call.
  auto chain_term = [&](ExprId s, ExprId ds) {
    // Only a partial derivative that is already the zero node is dropped here; one that vanishes
    // after simplification stays in the sum until the final call.
    const ExprId g = derive_unsimplified(equation, s, pool, budget);
    if (g != zero) terms.push_back(pool.mul({g, ds}));
  };
  // The term of the variable of pair k, or of its derivative when that is
  // not a listed variable itself (a listed one has a pair of its own).
  auto variable_term = [&](size_t k) {
    if (k < pairs) chain_term(variables[k], derivatives[k]);
  };
  auto derivative_term = [&](size_t k) {
    const ExprId w = derivatives[k];
    if (!index.variable(w)) chain_term(w, derivative_symbol(pool, w));
  };
  if (occ.contains(time_var)) {
    const ExprId g = derive_unsimplified(equation, time_var, pool, budget);
    if (g != zero) terms.push_back(g);
  }
  for (ExprId s : occ.symbols()) {
    // The variable lookup comes first because a promoted derivative is in both maps, and its term
    // must use the derivative of its own pair. A symbol in neither map counts as constant.
    if (std::optional<size_t> k = index.variable(s)) {
      variable_term(*k);
    } else if (std::optional<size_t> k = index.derivative(s)) {
      derivative_term(*k);
    }
  }
  // Nodes that are not Symbols do not show up in the symbol set, so each listed one is searched
  // for in the equation.
  for (size_t k : index.other_variables()) {
    if (occ.contains(variables[k])) variable_term(k);
  }
  for (size_t k : index.other_derivatives()) {
    if (occ.contains(derivatives[k])) derivative_term(k);
  }
  const ExprId sum = terms.empty() ? zero : terms.size() == 1 ? terms[0] : pool.add(terms);
  return simplify(sum, pool, budget).value;
}

void add_derivative_variables(std::vector<ExprId>& variables, std::vector<ExprId>& derivatives, ExprId new_equation,
                              ExprPool& pool) {
  PairIndex index;
  add_derivative_variables(variables, derivatives, index, new_equation, pool);
}

void add_derivative_variables(std::vector<ExprId>& variables, std::vector<ExprId>& derivatives, PairIndex& index,
                              ExprId new_equation, ExprPool& pool) {
  // The loop below appends one entry to each list, which keeps positions aligned only if the
  // lengths already agree.
  if (variables.size() != derivatives.size()) {
    contract_fail("add_derivative_variables: variable and derivative lists of different lengths");
  }
  index.catch_up(variables, derivatives, pool);
  const Occurrences occ(pool, new_equation);
  // The first pair of each derivative the equation holds that is not a
  // variable yet, promoted in the order of those pairs.
  std::vector<size_t> promoted;
  for (ExprId s : occ.symbols()) {
    if (index.variable(s)) continue;
    if (std::optional<size_t> k = index.derivative(s)) promoted.push_back(*k);
  }
  // No pair is collected twice: the loop above finds only Symbols and this one only other nodes,
  // each by its first pair.
  for (size_t k : index.other_derivatives()) {
    if (!index.variable(derivatives[k]) && occ.contains(derivatives[k])) promoted.push_back(k);
  }
  // The symbol set is ordered by id, so positions are sorted to make the new variables follow the
  // order of their pairs.
  std::sort(promoted.begin(), promoted.end());
  for (size_t k : promoted) {
    const ExprId w = derivatives[k];
    variables.push_back(w);
    // Promoting x' of the pair (x, x') appends the pair (x', x''), which extends the chain by one
    // order.
    derivatives.push_back(derivative_symbol(pool, w));
  }
  index.catch_up(variables, derivatives, pool);
}

// The order of the two calls matters. Take F = x' + y with F' = x'' + y': the first call promotes
// y' but passes over x'', which no pair lists yet, and the second promotes x' with x'' as its
// derivative. With the calls swapped, x'' would already be listed when F' is read and would become
// a variable too, one order further than needed.
void promote_derivatives(std::vector<ExprId>& variables, std::vector<ExprId>& derivatives, PairIndex& index,
                         ExprId equation, ExprId derivative, ExprPool& pool) {
  add_derivative_variables(variables, derivatives, index, derivative, pool);
  add_derivative_variables(variables, derivatives, index, equation, pool);
}

}  // namespace quorvane
