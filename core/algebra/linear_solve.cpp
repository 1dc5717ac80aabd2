/*
 * Fixes the field of the generic solver to the rationals or to a given number field; rows and
 * right-hand side arrive by value and are moved on, because the elimination overwrites them.
 */
#include "core/algebra/linear_solve.hpp"

namespace quorvane {

std::optional<std::vector<BigRat>> solve_linear_system_q(std::vector<std::vector<BigRat>> rows, std::vector<BigRat> rhs,
                                                         size_t n, Budget* budget) {
  return solve_linear_system(RationalField{}, std::move(rows), std::move(rhs), n, budget);
}

std::optional<std::vector<QPoly>> solve_linear_system_k(const NumberField& k, std::vector<std::vector<QPoly>> rows,
                                                        std::vector<QPoly> rhs, size_t n, Budget* budget) {
  return solve_linear_system(k, std::move(rows), std::move(rhs), n, budget);
}

}  // namespace quorvane
