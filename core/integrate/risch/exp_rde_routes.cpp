/*
 * Solves the Risch equation v′ + f·v = g, f = k·η′, for coefficients outside Q(x), by five routes
 * that exp_rde_coefficient_routes tries in turn. The number field route solves directly over an
 * extension of Q; the logarithm route solves one equation over Q(x) per power of the logarithm,
 * from the top down. The radical routes write the coefficient as Σ g_j·σ_j with σ_j′/σ_j rational,
 * so solve_split can solve one equation per part and add up the w_j·σ_j. A route that returns not
 * applicable passes the term on; an answer or an error ends the search.
 */
#include "core/integrate/risch/exp_rde_routes.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/diff/diff.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/integrate/risch/coefficient_field.hpp"
#include "core/integrate/risch/radical_coefficients.hpp"
#include "core/risch/poly_rde.hpp"
#include "core/risch/rational_rde.hpp"
#include "core/risch/theta_terms.hpp"
#include "core/risch/tower.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

BigRat rat(int64_t n) { return BigRat::from_i64(n); }

// The factor f = k·η′ of the unknown, shared by the logarithm and radical routes.
QPoly f_of(const ExpRdeTerm& t) { return qpoly_scale(t.eta_prime, rat(t.k)); }

// w' + (f + ℓ)·w = g with ℓ = ln/ld (ln empty: ℓ = 0).
RdeResult<RatFn> solve_component(const QPoly& f, const QPoly& ln, const QPoly& ld, const RatFn& g, Budget* budget) {
  // With ℓ present the factor f + ln/ld is no longer a polynomial, so it goes to the general
  // solver as the single fraction (f·ld + ln)/ld.
  RdeResult<PolyFraction<QPoly>> w =
      qpoly_is_zero(ln)
          ? solve_rational_rde(f, g.numerator(), g.denominator(), budget)
          : solve_rational_rde_general(qpoly_add(qpoly_mul(f, ld), ln), ld, g.numerator(), g.denominator(), budget);
  if (!w.is_solved()) return w.proves_no_solution() ? RdeResult<RatFn>::no_solution() : RdeResult<RatFn>::undecided();
  PolyFraction<QPoly> y = std::move(w).take();
  return RdeResult<RatFn>::solved(RatFn(std::move(y.numerator), std::move(y.denominator)));
}

// One part w·σ of the solution: ℓ = σ'/σ, σ the node multiplying w (none
// for the part in Q(x)).
struct Component {
  // The factor of σ in the coefficient, that is, the right-hand side of the equation for w.
  RatFn g;
  // Numerator of ℓ; left empty for the part in Q(x), which makes solve_component use the plain
  // solver and ignore ld.
  QPoly ln;
  QPoly ld;
  std::optional<ExprId> sigma;
};

// Σ w_j·σ_j, or none when an equation has no rational solution (undecided:
// when its solver proved nothing).
struct Split {
  std::optional<ExprId> v;
  bool undecided = false;
};

// Since (w·σ)′ = (w′ + ℓ·w)·σ, each part satisfies its own equation w′ + (f + ℓ)·w = g and the sum
// of the w·σ solves the whole. The converse, that a failing part rules out a solution of the
// whole, needs the σ to be linearly independent over Q(x); the callers must see to that.
Split solve_split(ExprPool& pool, const QPoly& f, const std::vector<Component>& parts, ExprId x, Budget* budget) {
  std::vector<ExprId> terms;
  for (const Component& c : parts) {
    // A part with g = 0 is solved by w = 0 and adds nothing, so no solver is run for it.
    if (c.g.is_zero()) continue;
    RdeResult<RatFn> w = solve_component(f, c.ln, c.ld, c.g, budget);
    // The first part that fails settles the split; later parts are not tried, so undecided
    // describes that part alone.
    if (!w.is_solved()) return Split{std::nullopt, w.is_undecided()};
    const RatFn& y = w.value();
    if (y.is_zero()) continue;
    const ExprId e = ratfn_to_expr(pool, y.numerator(), y.denominator(), x);
    terms.push_back(c.sigma ? pool.mul({e, *c.sigma}) : e);
  }
  if (terms.empty()) return Split{pool.integer_i64(0)};
  if (terms.size() == 1) return Split{terms[0]};
  return Split{pool.add(std::move(terms))};
}

// (σ'/σ) for σ = P^(j/n): j·P' / (n·P).
std::pair<QPoly, QPoly> radical_log_derivative(const QPoly& p, int64_t j, int64_t n) {
  // For P = x, j = 1, n = 2 this gives 1/(2·x), the logarithmic derivative of √x. Common factors
  // are not cancelled.
  return {qpoly_scale(qpoly_derivative(p), rat(j)), qpoly_scale(p, rat(n))};
}

ExprId sqrt_call(ExprPool& pool, ExprId u) { return pool.func("sqrt", {u}); }

// The sqrt(P) of a coefficient: its call sqrt(u) or power u^(1/2) for P
// when it holds one, else a new call sqrt(u) on the base of P's first power.
ExprId square_root_node(ExprPool& pool, const std::vector<RadicalOccurrence>& found, const QPoly& p) {
  // The first occurrence with radicand P supplies the base if none has exponent numerator 1. At
  // least one entry of found must have index 2 and radicand p, or first stays null; callers take p
  // from distinct_sqrt_radicands(found), which guarantees it.
  const RadicalOccurrence* first = nullptr;
  for (const RadicalOccurrence& o : found) {
    if (o.index != 2 || o.radicand != p) continue;
    if (first == nullptr) first = &o;
    if (o.numerator == 1) return o.node;
  }
  return sqrt_call(pool, first->base);
}

// The distinct square-root radicands of r, in walk order.
std::vector<QPoly> distinct_sqrt_radicands(const std::vector<RadicalOccurrence>& found) {
  std::vector<QPoly> out;
  for (const RadicalOccurrence& o : found) {
    if (o.index != 2) continue;
    // A linear search by polynomial equality keeps the first-seen order, which fixes which
    // radicand exp_rde_compositum calls p and which q.
    bool seen = false;
    for (const QPoly& p : out) seen = seen || p == o.radicand;
    if (!seen) out.push_back(o.radicand);
  }
  return out;
}

std::string in_exp(const ExprPool& pool, const ExpRdeTerm& t) {
  return "for ∫ " + message_text(pool, t.a) + " · exp(η)^" + std::to_string(t.k) + " dx";
}

ExpRdeOutcome decided(const Split& split, const char* step, IntegrationError no_solution, IntegrationError unknown) {
  if (split.v) return ExpRdeAnswer{*split.v, step};
  return split.undecided ? unknown : no_solution;
}

IntegrationError undecided_error(const ExprPool& pool, const ExpRdeTerm& t) {
  return integration_not_implemented("a Risch DE " + in_exp(pool, t) + " was left undecided");
}

// √P and its answer once r is read as A + B·√P; a square P decides only
// when it finds a solution.
ExpRdeOutcome solve_sqrt_split(ExprPool& pool, const ExpRdeTerm& t, const SqrtElem& elem, const QPoly& p,
                               ExprId sigma, const char* step, IntegrationError no_solution, Budget* budget) {
  // √P has ℓ = P′/(2·P). The part A carries an empty ln and no σ, so it is solved as a plain
  // equation over Q(x).
  const auto [ln, ld] = radical_log_derivative(p, 1, 2);
  const Split split =
      solve_split(pool, f_of(t), {{elem.a, {}, qpoly_one(), std::nullopt}, {elem.b, ln, ld, sigma}}, t.x, budget);
  // If P is a square, √P lies in Q(x) and the parts A and B·√P are not independent: neither
  // equation need be solvable for their sum to be. A failed split then proves nothing, so the term
  // passes to the next route.
  if (!split.v && qpoly_square_root(p, budget)) return ExpRdeNotApplicable{};
  return decided(split, step, std::move(no_solution), undecided_error(pool, t));
}

// Lifts a rational polynomial into K[x] coefficient by coefficient, as the solvers over K need η′
// over the same field as the right-hand side.
NfPoly over_field(const NumberField& k, const QPoly& p) {
  NfPoly out;
  for (const BigRat& c : p) out.push_back(k.from_base(c));
  return nf_poly_trim(k, std::move(out));
}

// One number field: r as a polynomial, else as a fraction over K; not
// applicable when neither reading exists.
template <class ReadPoly, class ReadFraction, class PolyBack, class FractionBack>
ExpRdeOutcome solve_over(ExprPool& pool, const ExpRdeTerm& t, const NumberField& k, ReadPoly read_poly,
                         ReadFraction read_fraction, PolyBack poly_back, FractionBack fraction_back,
                         const char* poly_step, const char* fraction_step, Budget* budget) {
  // η′ is kept without the factor k because solve_poly_rde_k takes k separately; the fraction
  // branch below multiplies it in itself.
  const NfPoly eta = over_field(k, t.eta_prime);
  if (std::optional<NfPoly> g = read_poly()) {
    RdeResult<NfPoly> y = solve_poly_rde_k(k, t.k, eta, *g, budget);
    if (y.is_solved()) return ExpRdeAnswer{poly_back(y.value()), poly_step};
    return y.is_undecided() ? undecided_error(pool, t) : exp_rde_no_solution_error(pool, t);
  }
  if (std::optional<NfFraction> g = read_fraction()) {
    RdeResult<NfFraction> y =
        solve_rational_rde_k(k, nf_poly_scale(k, eta, k.from_i64(t.k)), g->numerator, g->denominator, budget);
    if (y.is_solved()) return ExpRdeAnswer{fraction_back(y.value()), fraction_step};
    return y.is_undecided() ? undecided_error(pool, t) : exp_rde_no_solution_error(pool, t);
  }
  return ExpRdeNotApplicable{};
}

}  // namespace

// The message shows the full coefficient a with its constant factor, not the reduced part that was
// solved, so it matches the integrand of the term.
IntegrationError exp_rde_no_solution_error(const ExprPool& pool, const ExpRdeTerm& t) {
  const std::string k = std::to_string(t.k);
  const std::string a = message_text(pool, t.a);
  return integration_non_elementary("the Risch DE v'(x) + " + k + "·(" + message_text(pool, t.eta_prime_id) +
                                    "(x))·v(x) = " + a + "(x) has no rational solution;\nthe integrand ∫ " + a +
                                    " · exp(η)^" + k + " dx is not an elementary function\n(η = " +
                                    message_text(pool, t.eta) + ")");
}

ExpRdeOutcome exp_rde_number_field(ExprPool& pool, const ExpRdeTerm& t, Budget* budget) {
  // One integer square root: Q(√m) with its node as the generator.
  std::vector<IntegerSqrt> sqrts;
  collect_integer_sqrts(pool, t.r, sqrts);
  // Several roots still count as one field when they agree in m. Roots with different m fall
  // through to the general construction below.
  const bool one_root =
      !sqrts.empty() &&
      std::all_of(sqrts.begin(), sqrts.end(), [&](const IntegerSqrt& s) { return s.m == sqrts[0].m; });
  if (one_root) {
    // The defining polynomial z² − m, constant term first: for m = 2 the list is −2, 0, 1.
    const NumberField k(QPoly{rat(-sqrts[0].m), rat(0), rat(1)});
    const ExprId g = sqrts[0].node;
    ExpRdeOutcome out = solve_over(
        pool, t, k, [&] { return expr_to_nf_poly(pool, t.r, t.x, g, k, budget); },
        [&] { return expr_to_nf_fraction(pool, t.r, t.x, g, k, budget); },
        [&](const NfPoly& y) { return nf_poly_to_expr(pool, y, t.x, g); },
        [&](const NfFraction& y) { return nf_ratfn_to_expr(pool, y, t.x, g); }, "risch_exp_rde_algebraic",
        "risch_exp_rde_algebraic_rational", budget);
    // Only a failed reading moves on to the general field; an answer, a proof of no solution or an
    // undecided result over Q(√m) is final.
    if (!std::holds_alternative<ExpRdeNotApplicable>(out)) return out;
  }
  // The field of every algebraic number r holds.
  const std::optional<AlgFieldGenerators> gens = find_alg_field_generators(pool, t.r);
  // Without generators, or without a field built from them, there is nothing to solve over, and
  // the remaining routes get the term.
  if (!gens) return ExpRdeNotApplicable{};
  const std::optional<CoefficientField> cf = alg_field_from_generators(*gens, budget);
  if (!cf) return ExpRdeNotApplicable{};
  return solve_over(
      pool, t, cf->field, [&] { return expr_to_nf_poly_atoms(pool, t.r, t.x, cf->atoms, cf->field, budget); },
      [&] { return expr_to_nf_fraction_atoms(pool, t.r, t.x, cf->atoms, cf->field, budget); },
      [&](const NfPoly& y) { return alg_poly_to_expr(pool, y, t.x, *gens); },
      [&](const NfFraction& y) { return alg_ratfn_to_expr(pool, y, t.x, *gens); }, "risch_exp_rde_algebraic_ext",
      "risch_exp_rde_algebraic_rational_ext", budget);
}

ExpRdeOutcome exp_rde_poly_in_log(ExprPool& pool, const ExpRdeTerm& t, Budget* budget) {
  const std::vector<TowerLevel> levels = tower_levels(pool, t.r, t.x);
  // Exactly one generator is accepted, and it must be a logarithm; a second level, or one of
  // another kind, would leave coefficients outside Q(x).
  if (levels.size() != 1 || levels[0].kind != TowerLevelKind::Log) return ExpRdeNotApplicable{};
  const ExprId u = levels[0].argument;
  const ExprId theta = levels[0].theta;
  std::optional<std::vector<ExprId>> c = poly_in_theta(pool, t.r, theta, budget);
  if (!c || c->empty()) return ExpRdeNotApplicable{};
  ExprId du;
  try {
    du = simplify(diff(u, t.x, pool, budget).value, pool, budget).value;
  } catch (const DiffError&) {
    return ExpRdeNotApplicable{};
  }
  // L = u′/u is the derivative of θ = log(u). It has to be rational in x, since it enters the
  // right-hand side of every lower equation.
  const ExprId l = simplify(pool.mul({du, pool.pow(u, pool.integer_i64(-1))}), pool, budget).value;
  const std::optional<QRatFnPair> ld = expr_to_ratfn(pool, l, t.x, budget);
  if (!ld) return ExpRdeNotApplicable{};

  const QPoly f = f_of(t);
  const size_t d = c->size() - 1;
  std::vector<RatFn> s(d + 1);
  // For v = Σ s_i·θ^i the power θ^i gives s_i′ + f·s_i = c_i − (i+1)·L·s_(i+1), so the equations
  // are solved from i = d down to 0. For exp(x)·(log(x) + 1/x): s_1′ + s_1 = 1 gives s_1 = 1, then
  // c_0 becomes 1/x − 1/x = 0, s_0 = 0 and v = log(x).
  for (size_t i = d + 1; i-- > 0;) {
    // From the second pass on, this coefficient may hold the correction subtracted by the pass
    // before; simplifying merges the two before the conversion to a fraction.
    const ExprId b = simplify((*c)[i], pool, budget).value;
    const std::optional<QRatFnPair> g = expr_to_ratfn(pool, b, t.x, budget);
    if (!g) {
      // This is an error rather than not applicable, so the radical routes after this one are not
      // tried for such a coefficient.
      return integration_not_implemented("poly-in-log RDE: coefficient of θ^" + std::to_string(i) +
                                         " is not rational in " + message_text(pool, t.x));
    }
    // Checked before the RatFn is built, so that a coefficient with denominator zero is reported
    // as a division by zero.
    if (qpoly_is_zero(g->denominator)) return integration_division_by_zero();
    RdeResult<RatFn> w = solve_component(f, {}, qpoly_one(), RatFn(g->numerator, g->denominator), budget);
    if (!w.is_solved()) {
      if (w.is_undecided()) return undecided_error(pool, t);
      // With f ≠ 0 the homogeneous equation w′ + f·w = 0 has no nonzero rational solution, so each
      // higher s_i is unique. A failure at this degree therefore cannot be mended by another
      // choice above it.
      return integration_non_elementary("poly-in-log RDE: no rational solution at degree " + std::to_string(i) +
                                        " " + in_exp(pool, t));
    }
    s[i] = std::move(w).take();
    // There is no power below θ^0 to correct, and a zero s_i contributes nothing; the guard also
    // keeps i − 1 from wrapping round.
    if (i > 0 && !s[i].is_zero()) {
      // s_i·t^i contributes i·L·s_i·t^(i−1) to the derivative.
      const QPoly num = qpoly_scale(qpoly_mul(ld->numerator, s[i].numerator()), rat(static_cast<int64_t>(i)));
      const QPoly den = qpoly_mul(ld->denominator, s[i].denominator());
      const ExprId term = pool.mul({qpoly_to_expr(pool, num, t.x),
                                    pool.pow(qpoly_to_expr(pool, den, t.x), pool.integer_i64(-1))});
      (*c)[i - 1] = pool.add({(*c)[i - 1], pool.mul({pool.integer_i64(-1), term})});
    }
  }
  std::vector<ExprId> terms;
  for (size_t j = 0; j <= d; ++j) {
    if (s[j].is_zero()) continue;
    const ExprId e = ratfn_to_expr(pool, s[j].numerator(), s[j].denominator(), t.x);
    if (j == 0) {
      terms.push_back(e);
    } else {
      terms.push_back(pool.mul({e, j == 1 ? theta : pool.pow(theta, pool.integer_i64(static_cast<int64_t>(j)))}));
    }
  }
  const ExprId v = terms.empty() ? pool.integer_i64(0) : terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
  return ExpRdeAnswer{v, "risch_exp_poly_in_log"};
}

ExpRdeOutcome exp_rde_sqrt(ExprPool& pool, const ExpRdeTerm& t, Budget* budget) {
  std::vector<RadicalOccurrence> found;
  collect_radical_occurrences(pool, t.r, t.x, found);
  const std::vector<QPoly> radicands = distinct_sqrt_radicands(found);
  // Only square roots are counted here. Two different radicands are left to exp_rde_compositum,
  // and radicals of index 3 and above to exp_rde_radical.
  if (radicands.size() != 1) return ExpRdeNotApplicable{};
  const QPoly& p = radicands[0];
  const std::optional<SqrtElem> elem = expr_to_sqrt_elem(pool, t.r, p, t.x, budget);
  if (!elem) return ExpRdeNotApplicable{};
  const ExprId sigma = square_root_node(pool, found, p);
  return solve_sqrt_split(pool, t, *elem, p, sigma, "risch_exp_sqrt_poly",
                          integration_non_elementary("the Risch DE over ℚ(x)(√(" +
                                                     message_text(pool, qpoly_to_expr(pool, p, t.x)) + ")) " +
                                                     in_exp(pool, t) + " has no rational solution"),
                          budget);
}

ExpRdeOutcome exp_rde_radical(ExprPool& pool, const ExpRdeTerm& t, Budget* budget) {
  const std::optional<Radical> radical = collect_radicals(pool, t.r, t.x);
  // Index 2 belongs to the square root routes, and the upper limit bounds the number of equations,
  // one per power of the root.
  if (!radical || radical->index < 3 || radical->index > kMaxRadicalIndex) return ExpRdeNotApplicable{};
  const QPoly& p = radical->radicand;
  // A common factor of P and P′ means P has a repeated factor. For P = x³ and n = 3 the root would
  // be x itself up to a constant, so the powers of the root would not be independent and a failed
  // part would prove nothing.
  if (qpoly_degree(qpoly_gcd(p, qpoly_derivative(p), budget)) > 0) return ExpRdeNotApplicable{};
  const uint64_t n = radical->index;
  const AlgField field = AlgField::radical(static_cast<uint32_t>(n), p);
  const std::optional<AlgField::Element> elem = expr_to_radical_field(pool, t.r, n, p, field, t.x, budget);
  if (!elem) return ExpRdeNotApplicable{};
  const ExprId r_expr = qpoly_to_expr(pool, p, t.x);
  std::vector<Component> parts;
  // Entry j of the element is the factor of P^(j/n), whose logarithmic derivative is j·P′/(n·P):
  // for n = 3 and P = x, j = 2 gives 2/(3·x).
  for (size_t j = 0; j < elem->size(); ++j) {
    const int64_t jj = static_cast<int64_t>(j);
    auto [ln, ld] = radical_log_derivative(p, jj, static_cast<int64_t>(n));
    std::optional<ExprId> sigma;
    if (j > 0) {
      sigma = root_power(pool, radical->real_cube_root ? radical->written : r_expr, jj, static_cast<int64_t>(n),
                         radical->real_cube_root);
    }
    // Power 0 is the part in Q(x), so it gets an empty ln and no σ, and solve_component uses the
    // plain solver for it.
    parts.push_back({(*elem)[j], j == 0 ? QPoly{} : std::move(ln), std::move(ld), sigma});
  }
  return decided(solve_split(pool, f_of(t), parts, t.x, budget), "risch_exp_radical_poly",
                 integration_non_elementary("the Risch DE over ℚ(x)(" + message_text(pool, r_expr) + "^(1/" +
                                            std::to_string(n) + ")) " + in_exp(pool, t) +
                                            " has no rational solution"),
                 undecided_error(pool, t));
}

ExpRdeOutcome exp_rde_compositum(ExprPool& pool, const ExpRdeTerm& t, Budget* budget) {
  std::vector<RadicalOccurrence> found;
  collect_radical_occurrences(pool, t.r, t.x, found);
  const std::vector<QPoly> radicands = distinct_sqrt_radicands(found);
  if (radicands.size() != 2) return ExpRdeNotApplicable{};
  const QPoly& p = radicands[0];
  const QPoly& q = radicands[1];
  // A square radicand is no radical: the two would not be independent.
  if (qpoly_square_root(p, budget) || qpoly_square_root(q, budget)) return ExpRdeNotApplicable{};
  const ExprId p_expr = qpoly_to_expr(pool, p, t.x);
  const ExprId q_expr = qpoly_to_expr(pool, q, t.x);
  IntegrationError no_solution =
      integration_non_elementary("the coupled Risch DE over ℚ(x)(√p+√q) " + in_exp(pool, t) +
                                 " has no rational solution");
  // When p·q is a square, √q is a rational multiple of √p and the field has degree 2 instead of 4,
  // so the quartic below would be reducible. The case is folded into a single square root.
  if (std::optional<QPoly> s = qpoly_square_root(qpoly_mul(p, q), budget)) {
    // √q = (s/p)·√p with s = √p·√q: for large x both roots are real
    // positive, or (leading coefficients negative) both i times such a
    // root, and then s is negative there.
    if (p.back().sign() < 0) *s = qpoly_neg(*s);
    // Only a constant s/p holds on every principal branch (√(4x) = 2·√x);
    // √(x³) = x·√x fails where 3·arg x leaves (−π, π], so an answer read
    // back over √p alone would not differentiate to the integrand there.
    if (!qpoly_eq(qpoly_scale(p, s->back() / p.back()), *s)) return ExpRdeNotApplicable{};
    const AlgField field = AlgField::radical(2, p);
    const AlgField::Element e_p = AlgField::gen();
    // Both roots are expressed by the one generator √p: √q becomes (s/p)·√p, so the coefficient is
    // read as A + B·√p.
    const AlgField::Element e_q = field.mul(field.from_ratfn(RatFn(*s, p)), e_p);
    std::optional<AlgField::Element> elem = expr_to_compositum_field(pool, t.r, p, q, e_p, e_q, field, t.x, budget);
    if (!elem) return ExpRdeNotApplicable{};
    // An element may have fewer than two entries; padding it makes both indices below valid.
    elem->resize(2);
    // p is already known not to be a square, so a failed split here counts as a proof or as
    // undecided, not as not applicable.
    return solve_sqrt_split(pool, t, SqrtElem{(*elem)[0], (*elem)[1]}, p, square_root_node(pool, found, p),
                            "risch_exp_compositum_poly", std::move(no_solution), budget);
  }
  // g = √p + √q: g⁴ − 2(p+q)·g² + (p−q)² = 0.
  const QPoly diff = qpoly_sub(p, q);
  // Coefficients run from g⁰ to g⁴. For p = x and q = x + 1 this is g⁴ − 2·(2·x + 1)·g² + 1. As
  // none of p, q and p·q is a square, 1, √p, √q and √p·√q are independent over Q(x), which is what
  // solve_split relies on.
  const AlgField field(std::vector<QPoly>{qpoly_mul(diff, diff), {}, qpoly_scale(qpoly_add(p, q), rat(-2)), {},
                                          qpoly_one()});
  // g is symmetric in p and q, so the image of √q comes from the same function with its arguments
  // swapped.
  std::optional<AlgField::Element> elem =
      expr_to_compositum_field(pool, t.r, p, q, compositum_sqrt_images(p, q), compositum_sqrt_images(q, p), field,
                               t.x, budget);
  if (!elem) return ExpRdeNotApplicable{};
  elem->resize(4);
  const std::vector<RatFn>& c = *elem;
  // c0 + c1·g + c2·g² + c3·g³ = b1 + bp·√p + bq·√q + bpq·√p·√q.
  const RatFn pq_sum = RatFn::from_poly(qpoly_add(p, q));
  // g² = p + q + 2·√p·√q, so c2 adds (p + q)·c2 to the rational part and 2·c2 to the factor of
  // √p·√q.
  const RatFn b1 = RatFn::add(c[0], RatFn::mul(c[2], pq_sum));
  // g³ = (p + 3·q)·√p + (3·p + q)·√q, which gives the weights of c3 here and, with p and q
  // exchanged, in the next line.
  const RatFn bp = RatFn::add(c[1], RatFn::mul(c[3], RatFn::from_poly(qpoly_add(p, qpoly_scale(q, rat(3))))));
  const RatFn bq = RatFn::add(c[1], RatFn::mul(c[3], RatFn::from_poly(qpoly_add(qpoly_scale(p, rat(3)), q))));
  const RatFn bpq = RatFn::mul(RatFn::constant(2), c[2]);
  const ExprId sp = sqrt_call(pool, p_expr);
  const ExprId sq = sqrt_call(pool, q_expr);
  const auto [lpn, lpd] = radical_log_derivative(p, 1, 2);
  const auto [lqn, lqd] = radical_log_derivative(q, 1, 2);
  const QPoly pq = qpoly_mul(p, q);
  const auto [lpqn, lpqd] = radical_log_derivative(pq, 1, 2);
  // The fourth σ is the product of the two root calls, not sqrt(p·q), which has the other sign
  // where both radicands are negative: i·i = −1 but √1 = 1. Its logarithmic derivative is that of
  // √(p·q) either way.
  return decided(solve_split(pool, f_of(t),
                             {{b1, {}, qpoly_one(), std::nullopt},
                              {bp, lpn, lpd, sp},
                              {bq, lqn, lqd, sq},
                              {bpq, lpqn, lpqd, pool.mul({sp, sq})}},
                             t.x, budget),
                 "risch_exp_compositum_poly", std::move(no_solution), undecided_error(pool, t));
}

ExpRdeOutcome exp_rde_coefficient_routes(ExprPool& pool, const ExpRdeTerm& term, Budget* budget) {
  // The order matters: the first route that returns an answer or an error decides, even if a later
  // one could also read the coefficient.
  for (auto route : {exp_rde_number_field, exp_rde_poly_in_log, exp_rde_sqrt, exp_rde_radical, exp_rde_compositum}) {
    ExpRdeOutcome out = route(pool, term, budget);
    if (!std::holds_alternative<ExpRdeNotApplicable>(out)) return out;
  }
  return ExpRdeNotApplicable{};
}

}  // namespace quorvane
