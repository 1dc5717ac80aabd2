#include "core/solver/homotopy_count.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/groebner/fglm.hpp"
#include "core/groebner/groebner_basis.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/ideal/univariate_representation.hpp"
#include "core/ideal/zero_dimensional.hpp"
#include "core/roots/real_roots.hpp"
#include "core/roots/refine_root.hpp"
#include "core/solver/homotopy_opts.hpp"

namespace quorvane {

namespace {

// The precision the coordinates start at and the most they are given.
constexpr uint32_t kFirstBits = 128;
constexpr uint32_t kMostBits = 16384;
// A coordinate is settled when its ball is this many bits narrower than its
// value (its nearest double is then its own or a neighbour), or no wider
// than the least subnormal (the finest spacing of the doubles).
constexpr int kSettledBits = 64;
constexpr int kBelowDoubles = -1074;

// p at the ball t (Horner), its coefficients rounded to prec bits.
ArbBall value_at(const std::vector<BigRat>& p, const ArbBall& t, uint32_t prec) {
  ArbBall sum = ArbBall::zero(prec);
  for (size_t i = p.size(); i-- > 0;) {
    sum.mul_assign(t);
    sum.add_assign(ArbBall::from_rational(p[i], prec));
  }
  return sum;
}

bool settled(const ArbBall& b) {
  const double rad = b.rad_f64(), mid = std::fabs(b.mid_f64());
  return std::isfinite(rad) && (rad <= std::ldexp(mid, -kSettledBits) || rad <= std::ldexp(1.0, kBelowDoubles));
}

// The representation's polynomials, and their coefficient lists read once
// (for the balls).
struct Coordinates {
  const UnivariateRepresentation& r;
  std::vector<BigRat> denominator;
  std::vector<std::vector<BigRat>> numerators;

  explicit Coordinates(const UnivariateRepresentation& rep) : r(rep), denominator(rep.denominator.to_rationals()) {
    for (const FlintRatPoly& g : rep.numerators) numerators.push_back(g.to_rationals());
  }
};

// The solution at the rational root θ: each coordinate g_k(θ)/g_0(θ)
// exactly, then in a ball. Each value is charged by its Horner's products
// (a coefficient of thousands of bits times powers of θ's parts), so that
// a stop is heard between them.
ExactRealSolution solution_at_rational(const Coordinates& c, const BigRat& theta, Budget* budget) {
  const uint64_t theta_bits = theta.numerator_bits() + theta.denominator_bits();
  const auto exact_value = [&](const FlintRatPoly& p) {
    const uint64_t degree = static_cast<uint64_t>(std::max<int64_t>(p.degree(), 0));
    charge(budget, (degree + 1) * ((p.height_bits() + degree * theta_bits) / 64 + 1));
    return p.evaluate(theta);
  };
  const BigRat g0 = exact_value(c.r.denominator);
  ExactRealSolution out;
  for (const FlintRatPoly& g : c.r.numerators) {
    out.coordinates.push_back(ArbBall::from_rational(exact_value(g) / g0, kFirstBits));
  }
  return out;
}

// The solution at the root of the factor φ in `root`: each coordinate
// g_k(θ)/g_0(θ) in balls, the root refined until every one is settled.
std::optional<ExactRealSolution> solution_at(const Coordinates& c, const FlintPoly& phi, const RootInterval& root,
                                             Budget* budget) {
  // The root's own size counts in the bits its interval needs.
  const double size = std::max(std::fabs(root.lo_f64()), std::fabs(root.hi_f64()));
  const uint32_t above = size > 1 ? static_cast<uint32_t>(std::min(4096.0, std::ceil(std::log2(size)))) : 0;
  for (uint32_t prec = kFirstBits; prec <= kMostBits; prec *= 2) {
    charge(budget, static_cast<uint64_t>(prec) * c.denominator.size());
    const ArbBall theta = refine_root(phi, root, prec + above);
    const ArbBall g0 = value_at(c.denominator, theta, prec + above);
    if (g0.contains_zero()) continue;
    ExactRealSolution out;
    bool all = true;
    for (const std::vector<BigRat>& g : c.numerators) {
      std::optional<ArbBall> x = ArbBall::div(value_at(g, theta, prec + above), g0.clone());
      if (!x || !settled(*x)) {
        all = false;
        break;
      }
      out.coordinates.push_back(std::move(*x));
    }
    if (all) return out;
  }
  return std::nullopt;
}

// The real roots of φ, each once. (An isolation that lists an exact root
// twice is read as listing it once.)
std::optional<std::vector<RootInterval>> real_roots_of(const FlintPoly& phi, Budget* budget) {
  std::vector<RootInterval> roots = isolate_real_roots(phi, budget);
  std::vector<RootInterval> once;
  for (RootInterval& r : roots) {
    if (!once.empty() && r.is_exact() && once.back().is_exact() && r.lo == once.back().lo) continue;
    once.push_back(std::move(r));
  }
  if (once.size() > static_cast<size_t>(std::max<int64_t>(0, phi.degree()))) return std::nullopt;
  return once;
}

}  // namespace

// The multiplications, once formed, and the representation's search over
// them, which reads them and its own copy of the equations (a count may
// move; this stays put).
struct SolutionCount::Progress {
  std::vector<GbPoly> generators;
  std::optional<QuotientMultiplications> m;
  std::unique_ptr<RepresentationSearch> search;
  std::optional<std::optional<UnivariateRepresentation>> representation;
  // The real solutions so far: the factors of the eliminant done, and at
  // the next one its integer multiple, its real roots and those done.
  std::optional<Coordinates> coordinates;
  std::vector<ExactRealSolution> solutions;
  size_t factor = 0;
  std::optional<FlintPoly> phi;
  std::optional<std::vector<RootInterval>> roots;
  size_t root = 0;
};

std::optional<std::vector<ExactRealSolution>> SolutionCount::exact_solutions(Progress& progress,
                                                                              const std::vector<GbPoly>& basis,
                                                                              Budget* budget) {
  if (!progress.m) {
    const size_t n = progress.generators.front().n_vars();
    std::optional<QuotientMultiplications> m = quotient_multiplications(basis, n, budget);
    if (!m) return std::nullopt;
    progress.m = std::move(m);
    progress.search = std::make_unique<RepresentationSearch>(*progress.m, progress.generators);
  }
  if (!progress.representation) progress.representation = progress.search->run(budget);
  const std::optional<UnivariateRepresentation>& r = *progress.representation;
  if (!r) return std::nullopt;
  if (!progress.coordinates) progress.coordinates.emplace(*r);
  const Coordinates& c = *progress.coordinates;
  // Factor by factor, each one's real solutions in increasing order of the
  // root; a stop leaves the solutions found so far.
  for (; progress.factor < r->factors.size();
       ++progress.factor, progress.phi.reset(), progress.roots.reset(), progress.root = 0) {
    const FlintRatPoly& factor = r->factors[progress.factor];
    const uint32_t multiplicity = r->multiplicities[progress.factor];
    if (factor.degree() == 1) {  // T − θ, monic
      ExactRealSolution s = solution_at_rational(c, -factor.coefficient(0), budget);
      s.multiplicity = multiplicity;
      progress.solutions.push_back(std::move(s));
      continue;
    }
    if (!progress.phi) progress.phi = to_flint_integer_poly(factor.to_rationals());
    if (!progress.phi) return std::nullopt;
    if (!progress.roots) progress.roots = real_roots_of(*progress.phi, budget);
    if (!progress.roots) return std::nullopt;
    for (; progress.root < progress.roots->size(); ++progress.root) {
      std::optional<ExactRealSolution> s = solution_at(c, *progress.phi, (*progress.roots)[progress.root], budget);
      if (!s) return std::nullopt;
      s->multiplicity = multiplicity;
      progress.solutions.push_back(std::move(*s));
    }
  }
  return std::move(progress.solutions);
}

uint64_t count_allowance(uint64_t paths) {
  if (paths <= kExactCountPaths) return Budget::kUnlimited;
  return std::max(kCountWorkFloor, paths > UINT64_MAX / kCountWorkPerPath ? UINT64_MAX : paths * kCountWorkPerPath);
}

std::optional<SolutionCount> SolutionCount::of(const std::vector<GbPoly>& system, uint64_t work, Budget* budget) {
  if (system.empty()) return std::nullopt;
  Budget* caller = budget_or_current(budget);
  Budget phase = caller != nullptr ? caller->with_work_limit(work) : Budget(work);
  const size_t n = system.front().n_vars();
  try {
    std::vector<GbPoly> basis = GroebnerBasis::compute(system, MonomialOrder::Grevlex, nullptr, &phase).generators;
    if (is_unit_ideal(basis)) return SolutionCount(system, {}, 0);
    if (!is_zero_dimensional(basis, n)) throw homotopy_positive_dimensional();
    const std::optional<std::vector<std::vector<uint32_t>>> standard = normal_set(basis, n);
    if (!standard) return std::nullopt;
    return SolutionCount(system, std::move(basis), standard->size());
  } catch (const LimitExceeded&) {
    return std::nullopt;
  }
}

uint64_t guarded_allowance(uint64_t usual, uint64_t runs_work) {
  const uint64_t guard = runs_work > UINT64_MAX / kGuardRatio ? UINT64_MAX : runs_work * kGuardRatio;
  return std::min(usual, std::max(kGuardFloor, guard));
}

uint64_t runs_multiple(uint64_t runs_work) {
  return runs_work > UINT64_MAX / kAfterLossRatio ? UINT64_MAX : runs_work * kAfterLossRatio;
}

const std::optional<std::vector<ExactRealSolution>>& SolutionCount::real_solutions(Budget* budget,
                                                                                   uint64_t most_work) const {
  const uint64_t limit = std::min(most_work, static_cast<uint64_t>(with_multiplicity_) > UINT64_MAX / kExactWorkPerSolution
                                                 ? UINT64_MAX
                                                 : with_multiplicity_ * kExactWorkPerSolution);
  // Formed once; absent only for the allowance tried, so a larger one tries again.
  if (real_ && (real_->has_value() || limit <= tried_)) return *real_;
  real_.emplace();
  tried_ = limit;
  if (none()) {
    real_->emplace();
    return *real_;
  }
  Budget* caller = budget_or_current(budget);
  Budget phase = caller != nullptr ? caller->with_work_limit(limit) : Budget(limit);
  if (!progress_) {
    progress_ = std::make_shared<Progress>();
    progress_->generators = system_;
  }
  try {
    *real_ = exact_solutions(*progress_, basis_, &phase);
  } catch (const LimitExceeded&) {
    // Out of reach: the count stays without its real solutions.
  } catch (const RealRootError&) {
    // The isolation's own work cap.
  }
  return *real_;
}

}  // namespace quorvane
