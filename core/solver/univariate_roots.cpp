#include "core/solver/univariate_roots.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/squarefree.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/poly.hpp"
#include "core/roots/real_roots.hpp"
#include "core/roots/refine_root.hpp"

namespace quorvane {

namespace {

// An isolating interval is bisected until it is this many bits narrower
// than the root: its midpoint's nearest double is then the root's (or its
// neighbour, at a tie).
constexpr uint64_t kRootBits = 64;
// Degrees up to which the isolation and bisection cost about what the
// paths do or less (x^1000 − 2: 0.2 s); beyond, their Taylor shifts and
// sign evaluations grow faster than the paths (x^5000 − 2: 2.8 s against
// 0.6 s), and the caller tracks paths instead.
constexpr uint64_t kExactDegree = 1000;

// p's primitive integer multiple, in its one variable.
FlintPoly integer_polynomial(const GbPoly& p) {
  std::vector<BigRat> dense(gbpoly_total_degree(p) + 1);
  for (size_t t = 0; t < p.term_count(); ++t) dense[p.exponents(t)[0]] = p.coefficient(t);
  return *to_flint_integer_poly(dense);  // p is not zero: its degree is at least 1
}

// Musser's squarefree factorisation: (factor, multiplicity) pairs, the
// factors squarefree and pairwise coprime, multiplicities increasing.
std::vector<std::pair<FlintPoly, uint64_t>> squarefree_factors(const FlintPoly& p, Budget* budget) {
  std::vector<std::pair<FlintPoly, uint64_t>> out;
  FlintPoly common = FlintPoly::gcd(p, p.derivative());
  FlintPoly rest = FlintPoly::div(p, common);
  for (uint64_t multiplicity = 1; rest.degree() > 0; ++multiplicity) {
    charge(budget, rest.length());
    FlintPoly next = FlintPoly::gcd(rest, common);
    FlintPoly factor = FlintPoly::div(rest, next);
    if (factor.degree() > 0) out.emplace_back(std::move(factor), multiplicity);
    common = FlintPoly::div(common, next);
    rest = std::move(next);
  }
  return out;
}

}  // namespace

std::optional<std::vector<RealRootNear>> real_roots_as_doubles(const GbPoly& p, Budget* budget) {
  if (p.n_vars() != 1 || gbpoly_total_degree(p) == 0 || gbpoly_total_degree(p) > kExactDegree) return std::nullopt;
  const FlintPoly integer = integer_polynomial(p);
  std::vector<RealRootNear> out;
  try {
    for (const auto& [squarefree, multiplicity] : squarefree_factors(integer, budget)) {
      const FlintPoly factor = squarefree_primitive_part(squarefree);
      for (const RootInterval& interval : isolate_real_roots(factor, budget)) {
        if (interval.is_exact()) {
          out.push_back(RealRootNear{coefficient_f64(interval.lo), multiplicity, interval.lo, interval.hi});
          continue;
        }
        RootBisection bisection(factor, interval);
        while (!bisection.exact() && !bisection.narrower_than(kRootBits)) {
          charge(budget, factor.length());
          bisection.halve();
        }
        BigRat middle = bisection.lo() + bisection.hi();
        middle *= BigRat(BigInt(int64_t{1}), BigInt(int64_t{2}));
        out.push_back(RealRootNear{coefficient_f64(middle), multiplicity, bisection.lo(), bisection.hi()});
      }
    }
  } catch (const RealRootError& e) {
    if (e.kind() == RealRootError::Kind::WorkLimit) return std::nullopt;
    throw;
  }
  // A root beyond the doubles' range has no double to stand for it.
  if (std::any_of(out.begin(), out.end(), [](const RealRootNear& r) { return !std::isfinite(r.value); })) {
    return std::nullopt;
  }
  std::sort(out.begin(), out.end(), [](const RealRootNear& a, const RealRootNear& b) { return a.value < b.value; });
  return out;
}

}  // namespace quorvane
