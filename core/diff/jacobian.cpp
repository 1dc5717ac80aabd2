#include "core/diff/jacobian.hpp"

#include "core/diff/diff.hpp"

namespace quorvane {

std::vector<ExprId> jacobian(std::span<const ExprId> functions, std::span<const ExprId> vars, ExprPool& pool,
                             Budget* budget) {
  std::vector<ExprId> entries;
  entries.reserve(functions.size() * vars.size());
  for (ExprId f : functions) {
    for (ExprId v : vars) entries.push_back(diff(f, v, pool, budget).value);
  }
  return entries;
}

}  // namespace quorvane
