// Linear systems modulo a prime, among them the power-Vandermonde systems
// that turn exponents found by interpolation into coefficients.
//
// Dense systems are solved by the exact linear solver of the algebra layer
// (core/algebra/linear_solve.hpp) and hold their matrix whole, so their size
// is capped: kMaxFpSystem unknowns (a matrix of about 32 MB).
// The two structured systems of interpolation are solved in O(n^2) time and
// O(n) memory instead: the transposed Vandermonde system of Ben-Or/Tiwari and
// the plain Vandermonde system of dense interpolation.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/prime_field.hpp"

namespace quorvane {

inline constexpr uint64_t kMaxFpSystem = 2049;

// The solution of the m×m system of the first m columns of rows (m rows;
// missing entries zero) and rhs; absent when a pivot is missing in one of
// those columns. LimitExceeded past
// kMaxFpSystem rows.
std::optional<std::vector<uint64_t>> solve_mod_p(const PrimeField& f, std::vector<std::vector<uint64_t>> rows,
                                                 std::vector<uint64_t> rhs);

// c with sum_i c_i x_j^(e_i) = v_j for every j; absent when singular.
std::optional<std::vector<uint64_t>> solve_vandermonde_mod_p(const PrimeField& f, const std::vector<uint64_t>& x,
                                                             const std::vector<uint64_t>& e,
                                                             const std::vector<uint64_t>& v);

// c with sum_i c_i b_i^k = s_k for k = 0 ... n - 1 (n = number of nodes);
// absent when two nodes coincide.
std::optional<std::vector<uint64_t>> solve_transposed_vandermonde(const PrimeField& f, const std::vector<uint64_t>& b,
                                                                  const std::vector<uint64_t>& s);

// The coefficients c_0 ... c_(N-1) of the polynomial of degree < N through
// (x_i, v_i), N = number of points; absent when two points coincide.
std::optional<std::vector<uint64_t>> interpolate_dense(const PrimeField& f, const std::vector<uint64_t>& x,
                                                       const std::vector<uint64_t>& v);

}  // namespace quorvane
