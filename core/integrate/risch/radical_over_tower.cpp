/*
 * Integrates a function with one radical over an exponential or logarithmic level by solving a
 * separate equation for each power of the radical. The entry point checks the radicand's shape,
 * builds the level's derivation and hands over to integrate_over_level. That function converts the
 * integrand, applies the residue test, integrates the radical-free part, solves the remaining
 * powers and samples the assembled answer. The order matters: the residue test is the one stage
 * that can report Failed, so it runs before the stages that may merely decline.
 */
#include "core/integrate/risch/radical_over_tower.hpp"

#include <utility>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/integrate/integrate.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/integrate/risch/residue_criterion.hpp"
#include "core/integrate/risch/sampling.hpp"
#include "core/integrate/risch/tower_convert.hpp"
#include "core/integrate/risch/tower_radical.hpp"
#include "core/risch/tower.hpp"
#include "core/risch/tower_rde.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

constexpr const char* kRule = "risch_radical_over_transcendental";
constexpr const char* kResidueText =
    "radical-over-transcendental integrand fails the residue criterion (Talvenor eq 16): R ∤ κ(R) in K[z], so no "
    "elementary antiderivative exists";

template <class Level>
IntegrationAttempt integrate_over_level(ExprPool& pool, const Level& level, ExprId f, const TowerRadical& rad,
                                        ExprId x, ExprId t, Budget* budget, IntegrationRun* run) {
  const RootBranch branch = tower_root_branch(pool, f, rad, budget);
  if (branch == RootBranch::Mixed) return IntegrationNotApplicable{};
  const bool real_cube_root = branch == RootBranch::RealCubeRoot;
  const int64_t n = rad.index;
  const std::optional<TExpr> a = expr_to_texpr(pool, rad.radicand, x, t, budget);
  // A zero radicand is declined because the logarithmic derivative computed below divides by it.
  if (!a || a->is_zero()) return IntegrationNotApplicable{};
  const TowerRadicalExt<Level> ext = tower_radical_extension(level, n, *a);
  const std::optional<TowerRadicalElem<Level>> c =
      expr_to_tower_radical_elem(pool, f, n, rad.radicand, ext, x, t, budget);
  if (!c) return IntegrationNotApplicable{};
  if (residue_criterion_fails(pool, *c, *a, t, n, x, budget)) {
    return IntegrationFailed{integration_non_elementary(kResidueText)};
  }
  const std::optional<TExpr> a_inv = TExpr::inv(*a);
  if (!a_inv) return IntegrationNotApplicable{};
  // This is D a/a. For a = log(x) on the level t = log(x), D a is 1/x and w is 1/(x·t).
  const TExpr w = TExpr::mul(level.derivative(*a), *a_inv);
  std::vector<ExprId> terms;
  if (!c->empty() && !(*c)[0].is_zero()) {
    try {
      // The part without the radical is an integral of its own, run with the same budget and run
      // state. If it fails, even as non-elementary, the whole method only declines. LimitExceeded
      // is not caught here and passes to declining_on_failure.
      terms.push_back(integrate(pool, texpr_to_expr(pool, (*c)[0], x, t), x, budget, run).value);
    } catch (const AreaError&) {
      return IntegrationNotApplicable{};
    }
  }
  // Starting at 1 leaves entry 0 zero, as that part is already in terms. For sqrt(log(x))/x, with
  // n = 2 and c_1 = 1/x, the equation is D h + h/(2·x·t) = 1/x. Its solution h = (2/3)·t checks as
  // 2/(3x) + 1/(3x) = 1/x, and the answer is (2/3)·log(x)·sqrt(log(x)).
  const std::optional<std::vector<TExpr>> h = radical_ext_integrate(level, n, w, TExpr(), *c, 1, budget);
  if (!h) return IntegrationNotApplicable{};
  for (size_t i = 1; i < h->size(); ++i) {
    if ((*h)[i].is_zero()) continue;
    terms.push_back(pool.mul({texpr_to_expr(pool, (*h)[i], x, t),
                              root_power(pool, rad.radicand, static_cast<int64_t>(i), n, real_cube_root)}));
  }
  // No terms means the antiderivative 0, and a single term is used as it is, so pool.add receives
  // at least two.
  const ExprId S = terms.empty() ? pool.integer_i64(0) : terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
  const ExprId F = simplify(S, pool, budget).value;
  // The check takes the simplified result against the integrand as given, so it covers the
  // conversions and the simplification as well as the solving.
  if (!verify_by_sampling(pool, F, f, x, budget)) return IntegrationNotApplicable{};
  return IntegrationDone{DerivedResult::with_step(F, DerivationStep{{}, kRule, f, F})};
}

}  // namespace

template <class Level>
std::optional<std::vector<TExpr>> radical_ext_integrate(const Level& level, int64_t n, const TExpr& w, const TExpr& f,
                                                        const std::vector<TExpr>& g, size_t from, Budget* budget) {
  // Entries start as zero and stay so where g_i is zero, since h_i = 0 already solves that
  // equation without a call to the solver.
  std::vector<TExpr> h(g.size());
  for (size_t i = from; i < g.size(); ++i) {
    if (g[i].is_zero()) continue;
    const TExpr i_over_n =
        TExpr::from_ratfn(ratfn_from_rational(BigRat(BigInt(static_cast<int64_t>(i)), BigInt(n))));
    RdeResult<TExpr> hi = solve_tower_rde(level, TExpr::add(f, TExpr::mul(i_over_n, w)), g[i], budget);
    // One unsolved power discards the solutions found so far, because a partial sum would not be
    // an antiderivative.
    if (!hi.is_solved()) return std::nullopt;
    h[i] = std::move(hi).take();
  }
  return h;
}

// The template's body is in this source file, so other translation units can link only against the
// level types instantiated here. A new level type needs its own instantiation.
template std::optional<std::vector<TExpr>> radical_ext_integrate(const ExpTowerField&, int64_t, const TExpr&,
                                                                 const TExpr&, const std::vector<TExpr>&, size_t,
                                                                 Budget*);
template std::optional<std::vector<TExpr>> radical_ext_integrate(const LogTowerField&, int64_t, const TExpr&,
                                                                 const TExpr&, const std::vector<TExpr>&, size_t,
                                                                 Budget*);

IntegrationAttempt risch_radical_over_transcendental(ExprPool& pool, ExprId f, ExprId x, const TowerRadical& rad,
                                                     Budget* budget, IntegrationRun* run) {
  if (rad.index > kMaxTowerRadicalIndex) return IntegrationNotApplicable{};
  // The level is sought in the radicand alone, not in the rest of f. A radicand such as log(x) +
  // exp(x) needs two levels and is declined.
  const std::vector<TowerLevel> levels = tower_levels(pool, rad.radicand, x);
  if (levels.size() != 1) return IntegrationNotApplicable{};
  const TowerLevel& level = levels[0];
  const std::optional<QPoly> P = expr_to_qpoly(pool, level.argument, x, budget);
  if (!P) return IntegrationNotApplicable{};
  const QPoly dP = qpoly_derivative(*P);
  return declining_on_failure(budget, [&]() -> IntegrationAttempt {
    if (level.kind == TowerLevelKind::Log) {
      // The derivative of log(P) is P'/P, so a zero P must be excluded before the fraction is
      // built. For P = x² + 1 the field receives 2x/(x² + 1).
      if (qpoly_is_zero(*P)) return IntegrationNotApplicable{};
      return integrate_over_level(pool, LogTowerField(RatFn(dP, *P)), f, rad, x, level.theta, budget, run);
    }
    // For t = exp(P) the derivative is P'·t, and the field receives just the factor P': 3 when P =
    // 3x.
    return integrate_over_level(pool, ExpTowerField(RatFn::from_poly(dP)), f, rad, x, level.theta, budget, run);
  });
}

}  // namespace quorvane
