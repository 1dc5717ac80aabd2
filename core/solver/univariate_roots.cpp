#include "core/solver/univariate_roots.hpp"

#include <algorithm>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/squarefree.hpp"
#include "core/base/nearest_double.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/poly.hpp"
#include "core/roots/real_roots.hpp"
#include "core/roots/refine_root.hpp"

namespace quorvane {

namespace {

// An isolating interval is first bisected until it is this many bits
// narrower than the root, which leaves most roots' two ends on one double.
constexpr uint64_t kRootBits = 64;
// Halvings past that while the ends still round apart: only a root within
// 2^-(64 + this) of the point halfway between two doubles needs them, and
// either double is then as near as the other.
constexpr uint64_t kTieHalvings = 256;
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

// One root being located: its factor's exact bisection, or the root itself.
struct Located {
  std::optional<RootBisection> bisection;
  BigRat root;  // when exact from the start
  uint64_t multiplicity;
  uint64_t cost;  // of one halving: the factor's length

  const BigRat& lo() const { return bisection ? bisection->lo() : root; }
  const BigRat& hi() const { return bisection ? bisection->hi() : root; }
  bool exact() const { return !bisection || bisection->exact(); }
  void halve(Budget* budget) {
    charge(budget, cost);
    bisection->halve();
  }
};

bool by_low_end(const Located& a, const Located& b) {
  if (a.lo() != b.lo()) return a.lo() < b.lo();
  return a.hi() < b.hi();
}

// Whether the intervals of a and then b, in that order of their low ends,
// may hold one root of both. An interval not yet exact holds its root
// strictly inside, so one that only touches its neighbour at an end shares
// no root with it: halving both there would only chase the common end, a
// bit per halving, down to the roots' separation. Two exact roots are
// distinct points (the factors are coprime), with nothing left to halve.
bool meet(const Located& a, const Located& b) {
  if (a.exact() && b.exact()) return false;
  return b.lo() < a.hi();
}

// Factors are isolated apart, so the intervals of two roots of different
// factors may still overlap (one factor's isolation keeps its own roots
// apart); both are halved until no two meet. Distinct roots end apart, and
// each pass halves every pair that still meets.
void separate(std::vector<Located>& roots, Budget* budget) {
  for (bool met = true; met;) {
    met = false;
    std::sort(roots.begin(), roots.end(), by_low_end);
    for (size_t k = 0; k + 1 < roots.size(); ++k) {
      if (!meet(roots[k], roots[k + 1])) continue;
      met = true;
      for (Located* r : {&roots[k], &roots[k + 1]}) {
        if (!r->exact()) r->halve(budget);
      }
    }
  }
}

// The double nearest the root: its interval halved until both ends round to
// one double, every point between them rounding to it as well.
double nearest_to_root(Located& r, Budget* budget) {
  for (uint64_t extra = 0; !r.exact() && extra <= kTieHalvings; ++extra) {
    const double lo = nearest_double(r.lo()), hi = nearest_double(r.hi());
    if (lo == hi) return lo;
    r.halve(budget);
  }
  if (r.exact()) return nearest_double(r.lo());
  BigRat middle = r.lo() + r.hi();
  middle *= BigRat(BigInt(int64_t{1}), BigInt(int64_t{2}));
  return nearest_double(middle);
}

}  // namespace

std::optional<std::vector<RealRootNear>> real_roots_as_doubles(const GbPoly& p, Budget* budget) {
  if (p.n_vars() != 1 || gbpoly_total_degree(p) == 0 || gbpoly_total_degree(p) > kExactDegree) return std::nullopt;
  const FlintPoly integer = integer_polynomial(p);
  std::vector<Located> roots;
  try {
    for (const auto& [squarefree, multiplicity] : squarefree_factors(integer, budget)) {
      const FlintPoly factor = squarefree_primitive_part(squarefree);
      for (const RootInterval& interval : isolate_real_roots(factor, budget)) {
        if (interval.is_exact()) {
          roots.push_back(Located{std::nullopt, interval.lo, multiplicity, 0});
          continue;
        }
        Located r{RootBisection(factor, interval), BigRat{}, multiplicity, static_cast<uint64_t>(factor.length())};
        while (!r.exact() && !r.bisection->narrower_than(kRootBits)) r.halve(budget);
        roots.push_back(std::move(r));
      }
    }
  } catch (const RealRootError& e) {
    if (e.kind() == RealRootError::Kind::WorkLimit) return std::nullopt;
    throw;
  }
  separate(roots, budget);
  std::vector<RealRootNear> out;
  out.reserve(roots.size());
  for (Located& r : roots) {
    const double value = nearest_to_root(r, budget);
    out.push_back(RealRootNear{value, r.multiplicity, r.lo(), r.hi()});
  }
  // Disjoint intervals in increasing order round to doubles in the same order.
  return out;
}

}  // namespace quorvane
