/*
 * Takes an integrand of the shape exp(η)·g, where g holds one radical over a single logarithm or
 * exponential, and looks for an antiderivative of the same shape. The entry point picks out the
 * radicand's generator and the one other exponential with a polynomial argument, then hands both
 * to a template instantiated for the logarithmic or the exponential field. The template divides
 * exp(η) out, converts the quotient into components along powers of the radical, solves for the
 * components of h and rebuilds exp(η)·h. A candidate leaves only after a sampling check against f,
 * and the other exits decline.
 */
#include "core/integrate/risch/exp_times_radical.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/integrate/risch/radical_over_tower.hpp"
#include "core/integrate/risch/sampling.hpp"
#include "core/integrate/risch/tower_convert.hpp"
#include "core/integrate/risch/tower_radical.hpp"
#include "core/kernel/dependence.hpp"
#include "core/risch/tower.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

constexpr const char* kRule = "risch_exp_times_radical_over_tower";

// f/exp(η), term by term over a sum.
ExprId divide_out(ExprPool& pool, ExprId f, ExprId e, Budget* budget) {
  const ExprId inv = pool.pow(e, pool.integer_i64(-1));
  // A sum is divided one summand at a time, so that exp(η) can cancel inside each product.
  if (pool.kind(f) != NodeKind::Add) return simplify(pool.mul({f, inv}), pool, budget).value;
  const std::vector<ExprId> terms = pool.node(f).as<AddNode>().terms;
  std::vector<ExprId> parts;
  for (ExprId t : terms) parts.push_back(simplify(pool.mul({t, inv}), pool, budget).value);
  std::sort(parts.begin(), parts.end());
  return simplify(pool.add(std::move(parts)), pool, budget).value;
}

template <class Level>
IntegrationAttempt integrate_exp_times_radical(ExprPool& pool, const Level& level, ExprId s, ExprId e,
                                               const RatFn& eta_prime, ExprId f, const TowerRadical& rad, ExprId x,
                                               Budget* budget) {
  // The branch found here is reused when the answer's roots are rebuilt, so F and f read the
  // radical alike; mixed branches have no single reading.
  const RootBranch branch = tower_root_branch(pool, f, rad, budget);
  if (branch == RootBranch::Mixed) return IntegrationNotApplicable{};
  const bool real_cube_root = branch == RootBranch::RealCubeRoot;
  const ExprId g = divide_out(pool, f, e, budget);
  // For exp(x)·sqrt(log(x)) + sqrt(log(x)) the second summand keeps exp(x)^(-1), so g is not free
  // of e and the method declines.
  if (!free_of(pool, g, e)) return IntegrationNotApplicable{};
  const int64_t n = rad.index;
  const std::optional<TExpr> a = expr_to_texpr(pool, rad.radicand, x, s, budget);
  // A zero radicand has to stop here, because its inverse is taken below.
  if (!a || a->is_zero()) return IntegrationNotApplicable{};
  const TowerRadicalExt<Level> ext = tower_radical_extension(level, n, *a);
  const std::optional<TowerRadicalElem<Level>> G =
      expr_to_tower_radical_elem(pool, g, n, rad.radicand, ext, x, s, budget);
  if (!G) return IntegrationNotApplicable{};
  // w = a′/a, so y = a^(1/n) has y′ = (w/n)·y and h_i·y^i satisfies h_i′ + (η′ + i·w/n)·h_i = g_i.
  // With η = x, a = log(x), n = 2 and g_1 = 1 + 1/(2·x·log(x)), w is 1/(x·log(x)) and h_1 = 1
  // solves it, giving exp(x)·sqrt(log(x)).
  const TExpr w = TExpr::mul(level.derivative(*a), *TExpr::inv(*a));
  const std::optional<std::vector<TExpr>> H =
      radical_ext_integrate(level, n, w, TExpr::from_ratfn(eta_prime), *G, 0, budget);
  if (!H) return IntegrationNotApplicable{};
  std::vector<ExprId> terms;
  for (size_t i = 0; i < H->size(); ++i) {
    if ((*H)[i].is_zero()) continue;
    const ExprId hi = texpr_to_expr(pool, (*H)[i], x, s);
    // Index 0 is the part without the radical, so it gets no root factor.
    terms.push_back(i == 0 ? hi
                           : pool.mul({hi, root_power(pool, rad.radicand, static_cast<int64_t>(i), n, real_cube_root)}));
  }
  if (terms.empty()) return IntegrationNotApplicable{};
  const ExprId W = terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
  const ExprId F = simplify(pool.mul({e, W}), pool, budget).value;
  if (!verify_by_sampling(pool, F, f, x, budget)) return IntegrationNotApplicable{};
  return IntegrationDone{DerivedResult::with_step(F, DerivationStep{{}, kRule, f, F})};
}

}  // namespace

IntegrationAttempt risch_exp_times_radical_over_tower(ExprPool& pool, ExprId f, ExprId x, const TowerRadical& rad,
                                                      Budget* budget) {
  if (rad.index > kMaxTowerRadicalIndex) return IntegrationNotApplicable{};
  const std::vector<TowerLevel> own = tower_levels(pool, rad.radicand, x);
  // sqrt(log(log(x))) stops here, since its radicand brings two levels.
  if (own.size() != 1) return IntegrationNotApplicable{};
  const TowerLevel& inner = own[0];
  std::optional<QPoly> eta;
  // A placeholder: e is replaced whenever eta is set, and an unset eta returns before e is used.
  ExprId e = f;
  for (const TowerLevel& l : tower_levels(pool, f, x)) {
    if (l.kind != TowerLevelKind::Exp || l.theta == inner.theta) continue;
    std::optional<QPoly> p = expr_to_qpoly(pool, l.argument, x, budget);
    if (!p) continue;
    if (eta) return IntegrationNotApplicable{};
    eta = std::move(p);
    e = l.theta;
  }
  if (!eta) return IntegrationNotApplicable{};
  const RatFn eta_prime = RatFn::from_poly(qpoly_derivative(*eta));
  const std::optional<QPoly> Q = expr_to_qpoly(pool, inner.argument, x, budget);
  if (!Q) return IntegrationNotApplicable{};
  const QPoly dQ = qpoly_derivative(*Q);
  return declining_on_failure(budget, [&]() -> IntegrationAttempt {
    if (inner.kind == TowerLevelKind::Log) {
      // Q is the denominator of s′ = Q′/Q for s = log(Q), so it must not be zero.
      if (qpoly_is_zero(*Q)) return IntegrationNotApplicable{};
      return integrate_exp_times_radical(pool, LogTowerField(RatFn(dQ, *Q)), inner.theta, e, eta_prime, f, rad, x,
                                         budget);
    }
    // For s = exp(Q) the field is given Q′, since s′ = Q′·s.
    return integrate_exp_times_radical(pool, ExpTowerField(RatFn::from_poly(dQ)), inner.theta, e, eta_prime, f, rad,
                                       x, budget);
  });
}

}  // namespace quorvane
