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

// The real solutions at the roots of one irreducible factor of the
// eliminant, in increasing order of the root.
bool add_solutions_of_factor(const Coordinates& c, const FlintRatPoly& factor, std::vector<ExactRealSolution>& out,
                             Budget* budget) {
  const std::vector<BigRat> coefficients = factor.to_rationals();
  if (coefficients.size() == 2) {  // T − θ
    out.push_back(solution_at_rational(c, -coefficients[0], budget));
    return true;
  }
  const std::optional<FlintPoly> phi = to_flint_integer_poly(coefficients);
  if (!phi) return false;
  const std::optional<std::vector<RootInterval>> roots = real_roots_of(*phi, budget);
  if (!roots) return false;
  for (const RootInterval& root : *roots) {
    std::optional<ExactRealSolution> s = solution_at(c, *phi, root, budget);
    if (!s) return false;
    out.push_back(std::move(*s));
  }
  return true;
}

std::optional<std::vector<ExactRealSolution>> exact_real_solutions(const std::vector<GbPoly>& system,
                                                                   const std::vector<GbPoly>& basis, Budget* budget) {
  const size_t n = system.front().n_vars();
  const std::optional<QuotientMultiplications> m = quotient_multiplications(basis, n, budget);
  if (!m) return std::nullopt;
  const std::optional<UnivariateRepresentation> r = univariate_representation(*m, system, budget);
  if (!r) return std::nullopt;
  const Coordinates c(*r);
  std::vector<ExactRealSolution> out;
  for (size_t f = 0; f < r->factors.size(); ++f) {
    const size_t first = out.size();
    if (!add_solutions_of_factor(c, r->factors[f], out, budget)) return std::nullopt;
    for (size_t k = first; k < out.size(); ++k) out[k].multiplicity = r->multiplicities[f];
  }
  return out;
}

}  // namespace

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
  try {
    *real_ = exact_real_solutions(system_, basis_, &phase);
  } catch (const LimitExceeded&) {
    // Out of reach: the count stays without its real solutions.
  } catch (const RealRootError&) {
    // The isolation's own work cap.
  }
  return *real_;
}

}  // namespace quorvane
