// All complex roots of a real polynomial in double precision, and their
// split into real roots and conjugate pairs.
//
// Contract: pure functions; polynomials are dense double lists, lowest degree
// first, with a nonzero last entry. Nothing is certified: callers check what
// they build from the roots.
// - durand_kerner_roots: simultaneous iteration in place from z_k = w^k,
//   w = 0.4 + 0.9i, until a sweep's largest correction is below 1e-14 or 500
//   sweeps; absent only for an empty list.
// - split_roots: |im| < 1e-7 is real; a complex root pairs with the later
//   untaken root nearest its conjugate (below 1e-5), else it is dropped.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/base/complex.hpp"

namespace quorvane {

struct RootSplit {
  std::vector<double> reals;
  // (re, b) with b ≥ 0 stands for the roots re ± b·i.
  std::vector<std::pair<double, double>> pairs;
};

std::optional<std::vector<Complex>> durand_kerner_roots(const std::vector<double>& p);
RootSplit split_roots(const std::vector<Complex>& z);

}  // namespace quorvane
