#include "core/dae/dae.hpp"

#include <set>
#include <unordered_set>

#include "core/algebra/expr_queries.hpp"
#include "core/base/contract.hpp"
#include "core/diff/diff.hpp"
#include "core/kernel/queries.hpp"
#include "core/ode/ode.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// Whether ids occur in one expression: Symbols by the expression's symbol
// set (one walk), any other node by a search of its own.
class Occurrences {
 public:
  Occurrences(const ExprPool& pool, ExprId expr) : pool_(pool), expr_(expr) { collect_symbols(pool, expr, symbols_); }
  bool contains(ExprId id) const {
    if (pool_.kind(id) == NodeKind::Symbol) return symbols_.count(id) > 0;
    return contains_subexpr(pool_, expr_, id);
  }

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
  return contains_subexpr(pool, expr, target);
}

bool equation_involves(ExprId equation, ExprId variable, ExprId derivative, const ExprPool& pool) {
  return contains_with_big_o(equation, variable, pool) || contains_with_big_o(equation, derivative, pool);
}

DAE paired_variables(const DAE& dae, ExprPool& pool) {
  DAE out = dae;
  if (out.derivatives.size() > out.variables.size()) out.derivatives.resize(out.variables.size());
  for (size_t k = out.derivatives.size(); k < out.variables.size(); ++k) {
    out.derivatives.push_back(derivative_symbol(pool, out.variables[k]));
  }
  return out;
}

ExprId total_time_derivative(ExprId equation, const std::vector<ExprId>& variables,
                             const std::vector<ExprId>& derivatives, ExprId time_var, ExprPool& pool,
                             Budget* budget) {
  const Occurrences occ(pool, equation);
  const ExprId zero = pool.integer_i64(0);
  std::vector<ExprId> terms;
  // ∂F/∂s·ds when F holds s; an absent symbol contributes nothing. The
  // partial derivatives are simplified with the sum, in one call.
  auto chain_term = [&](ExprId s, ExprId ds) {
    if (!occ.contains(s)) return;
    const ExprId g = derive_unsimplified(equation, s, pool, budget);
    if (g != zero) terms.push_back(pool.mul({g, ds}));
  };
  if (occ.contains(time_var)) {
    const ExprId g = derive_unsimplified(equation, time_var, pool, budget);
    if (g != zero) terms.push_back(g);
  }
  const size_t pairs = std::min(variables.size(), derivatives.size());
  const std::unordered_set<ExprId> listed(variables.begin(), variables.end());
  for (size_t k = 0; k < pairs; ++k) {
    chain_term(variables[k], derivatives[k]);
    const ExprId w = derivatives[k];
    if (listed.count(w) == 0 && occ.contains(w)) chain_term(w, derivative_symbol(pool, w));
  }
  const ExprId sum = terms.empty() ? zero : terms.size() == 1 ? terms[0] : pool.add(terms);
  return simplify(sum, pool, budget).value;
}

void add_derivative_variables(std::vector<ExprId>& variables, std::vector<ExprId>& derivatives, ExprId new_equation,
                              ExprPool& pool) {
  if (variables.size() != derivatives.size()) {
    contract_fail("add_derivative_variables: variable and derivative lists of different lengths");
  }
  const Occurrences occ(pool, new_equation);
  std::unordered_set<ExprId> listed(variables.begin(), variables.end());
  const size_t entry_count = variables.size();
  for (size_t k = 0; k < entry_count; ++k) {
    const ExprId w = derivatives[k];
    if (listed.count(w) > 0 || !occ.contains(w)) continue;
    listed.insert(w);
    variables.push_back(w);
    derivatives.push_back(derivative_symbol(pool, w));
  }
}

}  // namespace quorvane
