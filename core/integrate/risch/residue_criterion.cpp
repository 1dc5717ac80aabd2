/*
 * Tries to prove that the residues of an algebraic integrand over one exponential or logarithmic
 * level vary with x, which rules out an elementary antiderivative. Cheap tests on polynomials in t
 * come first and leave out the cases where the resultant argument would not hold. The integrand is
 * then rewritten in fresh symbols, y and t are eliminated by two resultants in that order, and the
 * Taylor coefficients of what remains are compared in pairs. Simplification disposes of Wronskians
 * that vanish, and ball arithmetic has to confirm one that does not.
 */
#include "core/integrate/risch/residue_criterion.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/ball/arb_ball.hpp"
#include "core/diff/diff.hpp"
#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/integrate/risch/tower_convert.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/poly/resultant.hpp"
#include "core/risch/tower_rde.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// A Wronskian is proven nonzero at one of these points, at this precision.
constexpr int64_t kPoints[][2] = {{37, 100}, {91, 100}, {173, 100}, {259, 100}, {342, 100}};
constexpr uint32_t kBallPrecision = 256;

// Sorting by id makes the sum independent of the order in which the caller collected its terms; a
// single term is returned bare.
ExprId sum_of(ExprPool& pool, std::vector<ExprId> terms) {
  if (terms.size() == 1) return terms[0];
  std::sort(terms.begin(), terms.end());
  return pool.add(std::move(terms));
}

// Some irreducible factor of P divides it with a multiplicity prime to n
// (Yun's square-free split). Then a with P as numerator or denominator is
// neither a p-th power for a prime p | n nor −4·b⁴, so y^n − a is
// irreducible and every root of it is a branch the integrand can take.
bool has_multiplicity_prime_to(const TPoly& P, int64_t n, Budget* budget) {
  const RatFnField Q;
  if (poly_degree(Q, P) < 1) return false;
  // c keeps each factor with its multiplicity lowered by one and w is the product of the distinct
  // factors. In round i, w/g holds the factors of multiplicity exactly i. For P = t²·(t + 1)³ and
  // n = 2, round 1 finds nothing, round 2 finds t but gcd(2, 2) = 2, and round 3 finds t + 1 with
  // gcd(3, 2) = 1, so the answer is true.
  TPoly c = poly_xgcd(Q, P, poly_derivative(Q, P), budget).g;
  TPoly w = poly_divrem(Q, P, c).quotient;
  for (int64_t i = 1; poly_degree(Q, w) >= 1; ++i) {
    TPoly g = poly_xgcd(Q, w, c, budget).g;
    if (poly_degree(Q, poly_divrem(Q, w, g).quotient) >= 1 && std::gcd(i, n) == 1) return true;
    c = poly_divrem(Q, c, g).quotient;
    w = std::move(g);
  }
  return false;
}

}  // namespace

bool proven_nonzero_somewhere(const ExprPool& pool, ExprId w, ExprId x) {
  for (const auto& p : kPoints) {
    BallEvaluator balls(kBallPrecision);
    balls.bind(x, ArbBall::from_rational(BigRat(BigInt(p[0]), BigInt(p[1])), kBallPrecision));
    const std::optional<ArbBall> v = balls.eval(w, pool);
    // One point is enough, since a function that is identically zero has no value away from zero;
    // an undecided point just passes to the next.
    if (v && !v->has_nan() && !v->contains_zero()) return true;
  }
  return false;
}

std::pair<ExprId, ExprId> numerator_denominator(ExprPool& pool, ExprId e) {
  const ExprNode& node = pool.node(e);
  if (const auto* p = node.get_if<PowNode>()) {
    const auto* k = pool.node(p->exponent).get_if<IntegerNode>();
    if (k == nullptr) return {e, pool.integer_i64(1)};
    const ExprId exponent = p->exponent;
    const int64_t kv = k->value.fits_i64() ? k->value.to_i64() : 0;
    const auto [nb, db] = numerator_denominator(pool, p->base);
    if (kv >= 0) return {pool.pow(nb, exponent), pool.pow(db, exponent)};
    const ExprId m = pool.integer(BigInt(-BigInt(kv)));
    return {pool.pow(db, m), pool.pow(nb, m)};
  }
  if (const auto* m = node.get_if<MulNode>()) {
    // A copy, so the loop does not rely on the node's storage while the recursive calls add nodes
    // to the pool.
    const std::vector<ExprId> factors = m->factors;
    std::vector<ExprId> ns, ds;
    for (ExprId f : factors) {
      const auto [nf, df] = numerator_denominator(pool, f);
      ns.push_back(nf);
      ds.push_back(df);
    }
    return {pool.mul(std::move(ns)), pool.mul(std::move(ds))};
  }
  if (const auto* a = node.get_if<AddNode>()) {
    const std::vector<ExprId> terms = a->terms;
    std::vector<std::pair<ExprId, ExprId>> parts;
    for (ExprId t : terms) parts.push_back(numerator_denominator(pool, t));
    std::vector<ExprId> ds, ns;
    for (const auto& p : parts) ds.push_back(p.second);
    // Each numerator is multiplied by the denominators of the other terms, with no common
    // denominator sought: 1/x + 1/x² gives x² + x over x·x², up to trivial factors of 1.
    for (size_t i = 0; i < parts.size(); ++i) {
      std::vector<ExprId> term{parts[i].first};
      for (size_t j = 0; j < parts.size(); ++j) {
        if (j != i) term.push_back(parts[j].second);
      }
      ns.push_back(pool.mul(std::move(term)));
    }
    return {sum_of(pool, std::move(ns)), pool.mul(std::move(ds))};
  }
  return {e, pool.integer_i64(1)};
}

std::vector<ExprId> taylor_coefficients(ExprPool& pool, ExprId R, ExprId z, int64_t d, Budget* budget) {
  std::vector<ExprId> out;
  // C holds the k-th derivative of R at the top of round k. For R = 3z² + 5 and d = 2 the values
  // at zero are 5, 0 and 6, and division by k! gives 5, 0, 3.
  ExprId C = R;
  BigInt factorial(1);
  const SubstitutionMap at_zero{{z, pool.integer_i64(0)}};
  for (int64_t k = 0; k <= d; ++k) {
    if (k >= 1) factorial = factorial * BigInt(k);
    ExprId v = simplify(substitute(pool, C, at_zero, budget), pool, budget).value;
    v = simplify(pool.mul({v, pool.pow(pool.integer(factorial), pool.integer_i64(-1))}), pool, budget).value;
    out.push_back(v);
    try {
      C = simplify(diff(C, z, pool, budget).value, pool, budget).value;
    } catch (const AreaError&) {
      // The coefficients found so far remain valid, so the shorter list is returned.
      break;
    }
  }
  return out;
}

bool residue_criterion_fails(ExprPool& pool, const std::vector<TExpr>& c, const TExpr& a, ExprId t, int64_t n,
                             ExprId x, Budget* budget) {
  try {
    const RatFnField Q;
    const bool exponential = pool.function_head(t) == FunctionHead::Exp;
    const ExprId dt = simplify(diff(t, x, pool, budget).value, pool, budget).value;
    TPoly L{RatFn::constant(1)};
    for (const TExpr& ci : c) {
      if (!ci.is_zero()) L = tower_poly_lcm(L, ci.denominator());
    }
    if (poly_degree(Q, L) < 1) return false;
    if (poly_degree(Q, poly_xgcd(Q, L, poly_derivative(Q, L), budget).g) >= 1) return false;
    // An exponential t divides its own derivative, so if t also divided L, then D L would vanish
    // at t = 0 together with L and the residue there would not be defined by this formula.
    if (exponential && L[0].is_zero()) return false;
    // With y^n − a reducible the resultant also runs over roots the
    // integrand never takes, whose residues prove nothing.
    if (!has_multiplicity_prime_to(a.numerator(), n, budget) &&
        !has_multiplicity_prime_to(a.denominator(), n, budget)) {
      return false;
    }

    // Names no symbol of the pool has: a parameter of the integrand named
    // like one of them would be eliminated with it.
    const ExprId T = pool.fresh_symbol("$p1_t$", Domain::Complex);
    const ExprId Y = pool.fresh_symbol("$p1_y$", Domain::Complex);
    const ExprId Z = pool.fresh_symbol("$p1_z$", Domain::Complex);
    const SubstitutionMap sigma{{t, T}};
    auto in_T = [&](ExprId e) { return substitute(pool, e, sigma, budget); };
    const ExprId Le = in_T(theta_poly_to_expr(pool, L, x, t));
    const ExprId ae = in_T(texpr_to_expr(pool, a, x, t));
    const ExprId dte = in_T(dt);

    std::vector<ExprId> terms;
    for (size_t i = 0; i < c.size(); ++i) {
      if (c[i].is_zero()) continue;
      // Brings c_i over the common denominator: its numerator is multiplied by L divided by its
      // own denominator, which must go in exactly.
      const PolyDivRem<RatFnField> qr = poly_divrem(Q, L, c[i].denominator());
      if (poly_degree(Q, qr.remainder) >= 0) return false;
      const ExprId Ai = in_T(theta_poly_to_expr(pool, poly_mul(Q, c[i].numerator(), qr.quotient), x, t));
      terms.push_back(i == 0 ? Ai : pool.mul({Ai, pool.pow(Y, pool.integer_i64(static_cast<int64_t>(i)))}));
    }
    if (terms.empty()) return false;
    const ExprId Ae = terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
    const ExprId D1 = diff(Le, x, pool, budget).value;
    const ExprId D2 = diff(Le, T, pool, budget).value;
    // The total derivative of L. With T in place of t, D1 sees only the explicit x, and the chain
    // rule adds the rest: for t = log(x) and L = t + x this is 1 + 1/x.
    const ExprId DL = pool.add({D1, pool.mul({D2, dte})});
    const ExprId minus_one = pool.integer_i64(-1);
    const ExprId P1 = pool.add({Ae, pool.mul({minus_one, Z, DL})});
    const ExprId P2 = pool.add({pool.pow(Y, pool.integer_i64(n)), pool.mul({minus_one, ae})});
    // Only numerators enter the resultants. The denominators dropped are free of Z, so they change
    // R by a factor common to its coefficients, which cancels in their ratios.
    const ExprId R1 =
        resultant(pool, numerator_denominator(pool, P1).first, numerator_denominator(pool, P2).first, Y, budget).value;
    const ExprId R2 = resultant(pool, R1, numerator_denominator(pool, Le).first, T, budget).value;
    const ExprId R = simplify(R2, pool, budget).value;
    // R can have degree n·deg L in Z, so for deg L above 1 these are only the lowest coefficients;
    // one varying ratio among them is still a proof.
    const std::vector<ExprId> r = taylor_coefficients(pool, R, Z, n, budget);
    const ExprId zero = pool.integer_i64(0);
    for (size_t i = 0; i < r.size(); ++i) {
      const ExprId di = diff(r[i], x, pool, budget).value;
      for (size_t j = i + 1; j < r.size(); ++j) {
        const ExprId dj = diff(r[j], x, pool, budget).value;
        std::vector<ExprId> w{pool.mul({di, r[j]}), pool.mul({minus_one, r[i], dj})};
        std::sort(w.begin(), w.end());
        // W vanishes when the ratio is constant: x and 2x give 1·2x − x·2 = 0, while x and 1 give
        // 1. A zero coefficient also gives 0 and needs no case of its own.
        const ExprId W = simplify(pool.add(std::move(w)), pool, budget).value;
        if (W == zero) continue;
        if (proven_nonzero_somewhere(pool, W, x)) return true;
      }
    }
    return false;
  } catch (const AreaError&) {
    // A failed differentiation, resultant or inner integration.
    return false;
  } catch (const LimitExceeded&) {
    // A size cap of the field arithmetic declines; the caller's budget ends the call.
    if (exhausted(budget)) throw;
    return false;
  }
}

}  // namespace quorvane
