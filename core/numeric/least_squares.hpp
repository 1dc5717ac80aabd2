// Linear least squares in double precision.
//
// Contract: pure; a is a non-empty m×n matrix (m ≥ n, every row of length n)
// and b has m entries; both are taken by value and consumed.
// least_squares_householder: the c minimising |a·c − b| by Householder
// reflections, which keep the conditioning of the rows; normal equations
// would square it (the elliptic fits with a term at an amplitude pole, κ ≈
// 3e5 for x/sqrt(x³ − x), would come back good to 1e-8 only). A diagonal
// entry r_kk with r_kk² below 1e-12 (a singular normal matrix) or a
// non-finite coefficient gives absent.
#pragma once

#include <optional>
#include <vector>

namespace quorvane {

std::optional<std::vector<double>> least_squares_householder(std::vector<std::vector<double>> a,
                                                             std::vector<double> b);

}  // namespace quorvane
