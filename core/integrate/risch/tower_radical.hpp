// Radicals over a transcendental tower: the radicals y = a^(1/n), n ≥ 2, whose
// radicand a depends on x through an exp or log generator (sqrt(log(x)),
// (exp(x) + 1)^(1/3), log(x)^(3/2)). The integration driver routes an
// integrand holding one to the Risch tower driver.
//
// Contract: the walk enters sums and products and the bases of powers; a
// power b^p with a Rational p of denominator d ≥ 2 (fitting 64 bits) over a
// b with a tower level records (d, b) (the numerator plays no part), a call
// cbrt(g) or sqrt(g) of one argument with a tower level records (3, g) or
// (2, g); neither a recorded radicand nor the arguments of any call are
// entered. find_tower_radical is the pair when exactly one distinct pair
// (index and radicand id) occurs, else absent: a field of the integrand's
// one classification (core/integrate/routing.hpp). The pool is only read.
// tower_root_branch: how the radicals of e over the radicand (the same
// walk) are written (radical_reader.hpp's root_branch): all cbrt calls make
// the root the real cube root, which the answer must write with that call
// (root_power); cbrt calls beside other radicals are declined.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/budget.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

struct TowerRadical {
  int64_t index;
  ExprId radicand;
  friend bool operator==(const TowerRadical&, const TowerRadical&) = default;
};

std::optional<TowerRadical> find_tower_radical(const ExprPool& pool, ExprId e, ExprId x, Budget* budget = nullptr);
RootBranch tower_root_branch(const ExprPool& pool, ExprId e, const TowerRadical& radical, Budget* budget = nullptr);

}  // namespace quorvane
