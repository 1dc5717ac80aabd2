#include "core/integrate/risch/exp_case.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/diff/diff.hpp"
#include "core/integrate/integrate.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/predicates.hpp"
#include "core/integrate/risch/coefficient_field.hpp"
#include "core/integrate/risch/exp_rde.hpp"
#include "core/integrate/rules.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/subs.hpp"
#include "core/risch/rational_rde.hpp"
#include "core/risch/theta_terms.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// The widest span of powers of a lower exponential the cascade walks.
constexpr int64_t kMaxCascadeSpan = 4096;

ExprId simplified(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

// d/dx e, simplified; absent when differentiation fails.
std::optional<ExprId> derivative(ExprPool& pool, ExprId e, ExprId x, Budget* budget, std::string* why = nullptr) {
  try {
    return simplified(pool, diff(e, x, pool, budget).value, budget);
  } catch (const DiffError& err) {
    if (why != nullptr) *why = err.message();
    return std::nullopt;
  }
}

std::optional<RatFn> to_ratfn(const ExprPool& pool, ExprId e, ExprId x, Budget* budget) {
  std::optional<QRatFnPair> p = expr_to_ratfn(pool, e, x, budget);
  if (!p || qpoly_is_zero(p->denominator)) return std::nullopt;
  return RatFn(std::move(p->numerator), std::move(p->denominator));
}

// The rational q with u′ = q·η′, when there is one.
std::optional<BigRat> constant_ratio(ExprPool& pool, ExprId du, ExprId deta, ExprId x, Budget* budget) {
  const std::optional<RatFn> a = to_ratfn(pool, du, x, budget);
  const std::optional<RatFn> b = to_ratfn(pool, deta, x, budget);
  if (a && b) {
    if (b->is_zero() || a->is_zero()) return std::nullopt;
    const BigRat q = a->numerator().back() / b->numerator().back();
    if (!(RatFn::mul(RatFn::from_poly(QPoly{q}), *b) == *a)) return std::nullopt;
    return q;
  }
  const ExprId ratio = simplified(pool, pool.mul({du, pool.pow(deta, pool.integer_i64(-1))}), budget);
  std::optional<BigRat> q = eval_rational_constant(pool, ratio, budget);
  if (q && q->sign() == 0) return std::nullopt;
  return q;
}

// e as an expression free of x, when it is constant: exactly for a rational
// function of x, else when the expanding simplifier frees it of x.
std::optional<ExprId> constant_value(ExprPool& pool, ExprId e, ExprId x, Budget* budget) {
  if (std::optional<RatFn> r = to_ratfn(pool, e, x, budget)) {
    if (qpoly_degree(r->numerator()) > 0 || qpoly_degree(r->denominator()) > 0) return std::nullopt;
    return rational_to_expr(pool, r->is_zero() ? BigRat() : r->numerator()[0] / r->denominator()[0]);
  }
  const ExprId c = simplify_expanded(e, pool, budget).value;
  if (!free_of(pool, c, x)) return std::nullopt;
  return c;
}

// A generator exp(η) with the expressions written over it.
struct ExpGenerator {
  ExprId eta;
  ExprId theta;
  std::vector<ExprId> exprs;
};

// Rewrites every exp(u) in `exprs` with u = q·η + c (q rational, c free of
// x) as exp(c)·θ̃^(q·d), θ̃ = exp(η/d) for d the least common denominator of
// the q: one generator for all of them, so their powers meet.
ExpGenerator normalise_exp_generator(ExprPool& pool, std::vector<ExprId> exprs, ExprId eta, ExprId theta,
                                     ExprId deta, ExprId x, Budget* budget) {
  std::vector<TowerLevel> levels;
  for (ExprId e : exprs) collect_tower_levels(pool, e, x, levels);
  struct Found {
    ExprId node;
    BigRat q;
    ExprId c;
  };
  std::vector<Found> found;
  BigInt d(1);
  for (const TowerLevel& l : levels) {
    if (l.kind != TowerLevelKind::Exp || l.theta == theta) continue;
    const std::optional<ExprId> du = derivative(pool, l.argument, x, budget);
    if (!du) continue;
    std::optional<BigRat> q = constant_ratio(pool, *du, deta, x, budget);
    if (!q) continue;
    const std::optional<ExprId> c =
        constant_value(pool, pool.add({l.argument, pool.mul({rational_to_expr(pool, -*q), eta})}), x, budget);
    if (!c) continue;
    d = BigInt::lcm(d, q->denominator());
    found.push_back({l.theta, std::move(*q), *c});
  }
  if (found.empty()) return {eta, theta, std::move(exprs)};
  ExpGenerator g{eta, theta, {}};
  SubstitutionMap map;
  if (!(d == BigInt(1))) {
    g.eta = simplified(pool, pool.mul({rational_to_expr(pool, BigRat(BigInt(1), d)), eta}), budget);
    g.theta = pool.func(FunctionHead::Exp, {g.eta});
    map.emplace(theta, pool.pow(g.theta, pool.integer(d)));
  }
  for (Found& f : found) {
    BigRat n = f.q;
    n *= d;
    const ExprId power = n == 1 ? g.theta : pool.pow(g.theta, rational_to_expr(pool, n));
    const ExprId scale = is_zero(pool, f.c) ? pool.integer_i64(1) : pool.func(FunctionHead::Exp, {f.c});
    map.emplace(f.node, mul_unless_one(pool, scale, power));
  }
  for (ExprId e : exprs) g.exprs.push_back(substitute(pool, e, map, budget));
  return g;
}

ExprId sum_of(ExprPool& pool, std::vector<ExprId> terms) {
  if (terms.empty()) return pool.integer_i64(0);
  return terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
}

// The part free of θ: the rules, else the whole driver.
ExprId integrate_free_part(ExprPool& pool, ExprId r, ExprId x, DerivationLog& log, Budget* budget,
                           IntegrationRun* run) {
  DerivationLog steps;
  RuleOutcome by_rules = integrate_by_rules(pool, r, x, steps, budget);
  if (const ExprId* v = std::get_if<ExprId>(&by_rules)) {
    log.extend(std::move(steps));
    return *v;
  }
  IntegrationError& error = std::get<IntegrationError>(by_rules);
  if (error.kind() != IntegrationErrorKind::NotImplemented) throw std::move(error);
  DerivedResult whole = integrate(pool, r, x, budget, run);
  log.extend(std::move(whole.log));
  return whole.value;
}

// η′ = N/D proper with only simple poles may be a rational multiple of a
// logarithmic derivative (η = −log(x), exp(η) = 1/x): exp(η) is then algebraic
// over Q(x), the equation's lack of a rational solution proves nothing, and the
// answer may need a logarithm. A polynomial part or a multiple pole makes
// exp(η) transcendental.
bool exp_may_be_algebraic(const QRatFnPair& deta, Budget* budget) {
  const QPoly g = qpoly_gcd(deta.numerator, deta.denominator, budget);
  const QPoly n = qpoly_quo(deta.numerator, g);
  const QPoly d = qpoly_quo(deta.denominator, g);
  if (qpoly_is_zero(n) || qpoly_degree(n) >= qpoly_degree(d)) return false;
  return qpoly_degree(qpoly_gcd(d, qpoly_derivative(d), budget)) == 0;
}

[[noreturn]] void throw_rational_route_verdict(ExprPool& pool, int64_t k, ExprId c, ExprId eta) {
  const std::string ks = std::to_string(k);
  const std::string ct = message_text(pool, c);
  throw integration_non_elementary("the Risch DE v'(x) + " + ks + "·η'(x)·v(x) = " + ct +
                                   "(x) has no rational solution; the integrand ∫ " + ct + " · exp(η)^" + ks +
                                   " dx is not an elementary function (η = " + message_text(pool, eta) + ")");
}

// v′ + k·η′·v = a over Q(x), η′ = N/D.
ExprId rational_eta_term(ExprPool& pool, ExprId c, int64_t k, const QRatFnPair& deta, ExprId eta, ExprId theta,
                         ExprId x, DerivationLog& log, Budget* budget) {
  const ExprId power = exp_power_expr(pool, k, eta, theta);
  const auto [cst, a] = split_constant_factor(pool, c, x);
  const QPoly fn = qpoly_scale(deta.numerator, BigRat::from_i64(k));
  QRatFnPair g;
  const char* step = "risch_exp_rde_rational_eta";
  if (std::optional<QPoly> p = expr_to_qpoly(pool, a, x, budget)) {
    g = {std::move(*p), qpoly_one()};
  } else if (std::optional<QRatFnPair> q = expr_to_ratfn(pool, a, x, budget)) {
    g = std::move(*q);
    step = "risch_exp_rde_rational_eta_rational_coeff";
  } else {
    throw integration_not_implemented("coefficient " + message_text(pool, c) + " of exp(η)^" + std::to_string(k) +
                                      " is not a rational function in " + message_text(pool, x) +
                                      "; algebraic/mixed coefficients with rational exponents are not yet supported");
  }
  RdeResult<PolyFraction<QPoly>> v =
      solve_rational_rde_general(fn, deta.denominator, g.numerator, g.denominator, budget);
  if (v.proves_no_solution()) {
    if (exp_may_be_algebraic(deta, budget)) {
      throw integration_not_implemented("exp(" + message_text(pool, eta) +
                                        ") may be algebraic over Q(x): its exponent's derivative has only simple "
                                        "poles, so the Risch DE of coefficient " + message_text(pool, c) +
                                        " decides nothing");
    }
    throw_rational_route_verdict(pool, k, c, eta);
  }
  if (!v.is_solved()) {
    throw integration_not_implemented("the Risch DE of coefficient " + message_text(pool, c) + " is undecided");
  }
  const ExprId vx = ratfn_to_expr(pool, v.value().numerator, v.value().denominator, x);
  const ExprId out = mul_unless_one(pool, cst, mul_unless_one(pool, vx, power));
  log.push(DerivationStep{{}, step, c, out});
  return out;
}

// η′ = μ·t + ν with t = exp(ξ) and ξ′ = λ, all rational constants (μ, λ ≠
// 0): the equation v′ + k·η′·v = a in Q(x)[t, 1/t]. Its solution has no pole
// but at t = 0 (k·μ·t·v would leave a normal pole of v′ uncancelled), its
// top power is one below a's, and the coefficient of t^j gives
//   q_j′ + s_j·q_j + k·μ·q_(j−1) = p_j,   s_j = j·λ + k·ν,
// so the q follow from the top down. Below a's lowest power a nonzero q_j
// gives a nonzero q_(j−1) (q′ + s_j·q = 0 has no rational solution unless
// s_j = 0, where q may be a constant), so the chain must stop at the lowest
// power of a or at j0 = −k·ν/λ when that is an integer below it: the last
// equation decides.
struct LowerExp {
  ExprId t;
  BigRat lambda;
  BigRat mu;
  BigRat nu;
};

std::optional<LowerExp> lower_exponential(ExprPool& pool, ExprId deta, ExprId x, Budget* budget,
                                          std::vector<ExprId>& exprs) {
  std::vector<TowerLevel> levels = tower_levels(pool, deta, x);
  const TowerLevel* inner = nullptr;
  for (const TowerLevel& l : levels) {
    if (l.kind == TowerLevelKind::Exp) {
      inner = &l;
      break;
    }
  }
  if (inner == nullptr) return std::nullopt;
  const std::optional<ExprId> dxi = derivative(pool, inner->argument, x, budget);
  if (!dxi) return std::nullopt;
  exprs.insert(exprs.begin(), deta);
  ExpGenerator g = normalise_exp_generator(pool, std::move(exprs), inner->argument, inner->theta, *dxi, x, budget);
  exprs = std::move(g.exprs);
  const ExprId eta_in_t = exprs.front();
  exprs.erase(exprs.begin());
  const std::optional<ExprId> dxi2 = derivative(pool, g.eta, x, budget);
  if (!dxi2) return std::nullopt;
  std::optional<BigRat> lambda = eval_rational_constant(pool, *dxi2, budget);
  std::optional<LaurentTerms> in_t = laurent_in_theta(pool, eta_in_t, g.theta, budget);
  if (!lambda || lambda->sign() == 0 || !in_t || in_t->empty() || in_t->begin()->first < 0 ||
      in_t->rbegin()->first != 1) {
    return std::nullopt;
  }
  const auto coefficient = [&](int64_t j) -> std::optional<BigRat> {
    if (!in_t->count(j)) return BigRat();
    return eval_rational_constant(pool, simplified(pool, in_t->at(j), budget), budget);
  };
  std::optional<BigRat> mu = coefficient(1);
  std::optional<BigRat> nu = coefficient(0);
  if (!mu || mu->sign() == 0 || !nu) return std::nullopt;
  return LowerExp{g.theta, std::move(*lambda), std::move(*mu), std::move(*nu)};
}

// The equation is linear in a: a coefficient whose summands carry different
// constant factors (x² + exp(3)) is solved one constant at a time, each
// share a rational function of x. The shares' answers add up to the answer;
// a share without solution proves nothing about the sum (the constants may
// be dependent over Q), so it is NotImplemented. Absent when a needs no
// split: a single constant factor, or a part that is no rational function.
template <class Solve>
std::optional<ExprId> solve_by_constants(ExprPool& pool, ExprId a, ExprId x, Budget* budget, Solve&& solve) {
  if (pool.kind(a) != NodeKind::Add || expr_to_ratfn(pool, split_constant_factor(pool, a, x).second, x, budget)) {
    return std::nullopt;
  }
  std::vector<std::pair<ExprId, std::vector<ExprId>>> shares;  // (constant, parts) in first-seen order
  for (ExprId t : sum_terms(pool, a)) {
    const auto [c, r] = split_constant_factor(pool, flatten_product(pool, t), x);
    if (!expr_to_ratfn(pool, r, x, budget)) return std::nullopt;
    auto it = std::find_if(shares.begin(), shares.end(), [&](const auto& s) { return s.first == c; });
    if (it == shares.end()) {
      shares.push_back({c, {r}});
    } else {
      it->second.push_back(r);
    }
  }
  if (shares.size() < 2) return std::nullopt;
  std::vector<ExprId> answers;
  for (auto& [c, parts] : shares) {
    const ExprId r = parts.size() == 1 ? parts[0] : pool.add(std::move(parts));
    try {
      answers.push_back(solve(mul_unless_one(pool, c, r)));
    } catch (const IntegrationError& e) {
      if (e.kind() != IntegrationErrorKind::NonElementary) throw;
      throw integration_not_implemented("coefficient " + message_text(pool, a) +
                                        " mixes constants whose shares have no rational solution one by one");
    }
  }
  return pool.add(std::move(answers));
}

// A verdict on c·θ^k stands only for c ≠ 0: a constant zero in disguise
// (√6 − √2·√3, log(4) − 2·log(2)) reads as a nonzero coefficient to the
// solvers. A proven zero contributes nothing; an undecided one, no verdict.
template <typename Solve>
ExprId unless_zero_coefficient(ExprPool& pool, ExprId c, Budget* budget, Solve&& solve) {
  try {
    return solve();
  } catch (const IntegrationError& e) {
    if (e.kind() != IntegrationErrorKind::NonElementary) throw;
    const Truth zero = decide_zero(c, pool, budget).truth;
    if (zero == Truth::True) return pool.integer_i64(0);
    if (zero == Truth::False) throw;
    throw integration_not_implemented("coefficient " + message_text(pool, c) +
                                      " may be zero; its Risch DE decides nothing");
  }
}

ExprId t_power(ExprPool& pool, ExprId t, int64_t j) { return j == 1 ? t : pool.pow(t, pool.integer_i64(j)); }

// The cascade of one term c·θ^k (c the coefficient as given, `a` the same
// written over t): its antiderivative, NonElementary when the bottom
// equation fails, NotImplemented when the term is not of the cascade's form.
ExprId lower_tower_term(ExprPool& pool, ExprId c, ExprId a, int64_t k, ExprId deta, ExprId power,
                        const std::optional<LowerExp>& lower, ExprId x, Budget* budget) {
  if (!lower) {
    throw integration_not_implemented(
        "exp(η) with η′ = " + message_text(pool, deta) +
        ": the exponential case takes η′ rational in x with rational coefficients, or μ·exp(λ·x + b) + ν with "
        "rational μ, λ, ν; a symbolic parameter or a radical in η′ is not taken");
  }
  const std::string not_applicable = "the coefficient " + message_text(pool, c) +
                                     " of exp(η) is not a Laurent polynomial of at most " +
                                     std::to_string(kMaxCascadeSpan) + " powers of " +
                                     message_text(pool, lower->t) + " with coefficients rational in x";
  const auto [cst, rest] = split_constant_factor(pool, a, x);
  std::optional<LaurentTerms> in_t = laurent_in_theta(pool, rest, lower->t, budget);
  if (!in_t || in_t->empty()) throw integration_not_implemented(not_applicable);
  std::map<int64_t, RatFn> p;
  for (const auto& [j, pj] : *in_t) {
    std::optional<RatFn> r = to_ratfn(pool, pj, x, budget);
    if (!r) throw integration_not_implemented(not_applicable);
    if (!r->is_zero()) p.emplace(j, std::move(*r));
  }
  if (p.empty()) throw integration_not_implemented(not_applicable);
  const int64_t top = p.rbegin()->first;
  BigRat kmu = lower->mu;
  kmu *= BigRat::from_i64(k);
  BigRat knu = lower->nu;
  knu *= BigRat::from_i64(k);
  int64_t bottom = p.begin()->first;
  BigRat j0 = -knu;
  j0 /= lower->lambda;
  if (j0.is_integer() && j0.numerator() < BigInt(bottom)) {
    if (!j0.numerator().fits_i64() || static_cast<__int128>(top) - j0.numerator().to_i64() > kMaxCascadeSpan) {
      throw integration_not_implemented(not_applicable);
    }
    bottom = j0.numerator().to_i64();
  }
  if (static_cast<__int128>(top) - bottom > kMaxCascadeSpan) throw integration_not_implemented(not_applicable);
  const RatFn inv_kmu = RatFn::from_poly(QPoly{BigRat(BigInt(1)) / kmu});
  std::map<int64_t, RatFn> q;  // q_j for j from top − 1 down to bottom
  RatFn qj;                    // q_j for the current j; q_top = 0
  for (int64_t j = top; j >= bottom; --j) {
    charge(budget);
    BigRat sj = lower->lambda;
    sj *= BigRat::from_i64(j);
    sj += knu;
    RatFn rhs = p.count(j) ? p.at(j) : RatFn();
    rhs = RatFn::sub(RatFn::sub(rhs, RatFn::derivative(qj)), RatFn::mul(RatFn::from_poly(QPoly{sj}), qj));
    qj = RatFn::mul(rhs, inv_kmu);  // now q_(j−1)
    if (j - 1 >= bottom && !qj.is_zero()) q.emplace(j - 1, qj);
  }
  if (!qj.is_zero()) {
    const std::string ct = message_text(pool, c);
    if (top <= 0) {
      throw integration_non_elementary("∫ " + ct +
                                       " · exp(kη) dx: coefficient has no inner-tower exp factor; non-elementary "
                                       "by degree bound (Talvenor §5)");
    }
    throw integration_non_elementary("∫ " + ct +
                                     " · exp(kη) dx: lower-tower cascade consistency check failed; non-elementary "
                                     "by denominator bound (Talvenor §6.2)");
  }
  std::vector<ExprId> parts;
  for (const auto& [j, qv] : q) {
    const ExprId v = ratfn_to_expr(pool, qv.numerator(), qv.denominator(), x);
    parts.push_back(j == 0 ? v : mul_unless_one(pool, v, t_power(pool, lower->t, j)));
  }
  return mul_unless_one(pool, cst, mul_unless_one(pool, sum_of(pool, std::move(parts)), power));
}

}  // namespace

std::optional<BigRat> rational_multiple(ExprPool& pool, ExprId a, ExprId b, ExprId x, Budget* budget) {
  return constant_ratio(pool, a, b, x, budget);
}

bool exp_arguments_commensurable(ExprPool& pool, ExprId u, ExprId v, ExprId x, Budget* budget) {
  if (u == v) return true;
  const std::optional<ExprId> du = derivative(pool, u, x, budget);
  const std::optional<ExprId> dv = derivative(pool, v, x, budget);
  return du && dv && constant_ratio(pool, *du, *dv, x, budget).has_value();
}

ExprId integrate_exp_tower(ExprPool& pool, ExprId f, const TowerLevel& level, ExprId x, DerivationLog& log,
                           Budget* budget, IntegrationRun* run) {
  if (level.kind != TowerLevelKind::Exp) throw integration_not_implemented("integrate_exp_tower called with non-Exp level");
  std::string why;
  const std::optional<ExprId> deta0 = derivative(pool, level.argument, x, budget, &why);
  if (!deta0) throw integration_not_implemented("could not differentiate exponent: " + why);
  // exp of a constant in disguise (x - x, x^0, (√6 − √2·√3)·x) is no
  // transcendental generator: the equation v' = a decides nothing about
  // logarithms, so no verdict may follow from it, and the answers divide by
  // η′. Only an η′ proven nonzero makes exp(η) one.
  const Truth constant_exponent =
      is_integer_value(pool, *deta0, 0) ? Truth::True : decide_zero(*deta0, pool, budget).truth;
  if (constant_exponent == Truth::True) {
    throw integration_not_implemented("exponent " + message_text(pool, level.argument) +
                                      " has derivative 0: " + message_text(pool, level.theta) +
                                      " is a constant, not a generator");
  }
  if (constant_exponent == Truth::Unknown) {
    throw integration_not_implemented("exponent " + message_text(pool, level.argument) + " has derivative " +
                                      message_text(pool, *deta0) + ", not proven nonzero: " +
                                      message_text(pool, level.theta) + " may be a constant, not a generator");
  }
  ExpGenerator g = normalise_exp_generator(pool, {f}, level.argument, level.theta, *deta0, x, budget);
  const ExprId eta = g.eta;
  const ExprId theta = g.theta;
  const std::optional<ExprId> deta_or = eta == level.argument ? deta0 : derivative(pool, eta, x, budget, &why);
  if (!deta_or) throw integration_not_implemented("could not differentiate exponent: " + why);
  const ExprId deta = *deta_or;
  std::optional<LaurentTerms> terms = laurent_in_theta(pool, g.exprs[0], theta, budget);
  if (!terms) {
    throw integration_not_implemented(message_text(pool, f) + " is not a polynomial in " + message_text(pool, theta) +
                                      " and its inverse with coefficients free of it");
  }
  std::vector<ExprId> summands;
  if (auto it = terms->find(0); it != terms->end()) {
    summands.push_back(integrate_free_part(pool, it->second, x, log, budget, run));
    terms->erase(it);
  }
  if (terms->empty()) return summands.empty() ? pool.integer_i64(0) : summands[0];

  const char* final_step;
  ExprId final_before = pool.integer_i64(0);
  if (std::optional<QPoly> p = expr_to_qpoly(pool, deta, x, budget)) {
    for (const auto& [k, a] : *terms) {
      const auto solve = [&](ExprId b) { return solve_exp_rde(pool, b, k, *p, deta, eta, theta, x, log, budget); };
      summands.push_back(unless_zero_coefficient(pool, a, budget, [&] {
        const std::optional<ExprId> split = solve_by_constants(pool, a, x, budget, solve);
        return split ? *split : solve(a);
      }));
    }
    final_step = "risch_exp";
    final_before = f;
  } else if (std::optional<QRatFnPair> q = expr_to_ratfn(pool, deta, x, budget)) {
    for (const auto& [k, a] : *terms) {
      const auto solve = [&](ExprId b) { return rational_eta_term(pool, b, k, *q, eta, theta, x, log, budget); };
      summands.push_back(unless_zero_coefficient(pool, a, budget, [&] {
        const std::optional<ExprId> split = solve_by_constants(pool, a, x, budget, solve);
        return split ? *split : solve(a);
      }));
    }
    final_step = "risch_exp_rational_eta";
  } else {
    std::vector<ExprId> coefficients;
    for (const auto& [k, a] : *terms) coefficients.push_back(a);
    std::optional<LowerExp> lower = lower_exponential(pool, deta, x, budget, coefficients);
    size_t index = 0;
    for (const auto& [k, a] : *terms) {
      const ExprId c = a;
      const ExprId power = exp_power_expr(pool, k, eta, theta);
      // A constant multiple of k·η′: the derivative of exp(k·η) up to it.
      const ExprId keta = k == 1 ? deta : pool.mul({pool.integer_i64(k), deta});
      const ExprId ratio = simplified(pool, pool.mul({c, pool.pow(keta, pool.integer_i64(-1))}), budget);
      if (free_of(pool, ratio, x)) {
        const ExprId out = mul_unless_one(pool, ratio, power);
        log.push(DerivationStep{{}, "risch_exp_nested_v1", c, out});
        summands.push_back(out);
        ++index;
        continue;
      }
      const ExprId out = unless_zero_coefficient(pool, c, budget, [&] {
        return lower_tower_term(pool, c, coefficients[index], k, deta, power, lower, x, budget);
      });
      ++index;
      log.push(DerivationStep{{}, "risch_exp_lower_tower", c, out});
      summands.push_back(out);
    }
    final_step = "risch_exp_transcendental_eta";
  }
  DerivedResult done = simplify(sum_of(pool, std::move(summands)), pool, budget);
  log.extend(std::move(done.log));
  log.push(DerivationStep{{}, final_step, final_before, done.value});
  return done.value;
}

}  // namespace quorvane
