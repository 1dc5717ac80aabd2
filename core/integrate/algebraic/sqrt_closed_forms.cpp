/*
 * Builds an antiderivative of B·sqrt(P) by formula when P is constant, linear or quadratic. For
 * the last two, the entry point reads P's integer coefficients, then tries shapes of B in a fixed
 * order; the first that fits builds the answer and logs its step, and if none does, a refusal
 * names B. The quadratic formulas build on ∫ dx/sqrt(P), where the choice between logarithm and
 * arcsine is made. Results are left unsimplified.
 */
#include "core/integrate/algebraic/sqrt_closed_forms.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/integrate/algebraic/radical_queries.hpp"
#include "core/integrate/integrate.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// Why a radicand of degree 1 or 2 has no closed form here: coefficients
// outside Q (a symbolic parameter, sqrt(2)), or rational ones that are not
// integers, which the closed forms' formulas do not take.
IntegrationError radicand_refusal(ExprPool& pool, ExprId P, ExprId x, const char* degree, Budget* budget) {
  if (polynomial_over_q(pool, P, x, budget)) {
    return integration_not_implemented(std::string("the closed forms for the square root of a ") + degree +
                                       " radicand take integer coefficients, not those of " +
                                       message_text(pool, P));
  }
  return integration_not_implemented("the radicand " + message_text(pool, P) + " is not a polynomial in " +
                                     message_text(pool, x) +
                                     " with rational coefficients: a symbolic parameter or an irrational "
                                     "constant in it is not taken");
}

// B for a refusal: as written, unless numerator and denominator share a
// factor (the split leaves (x^2 + 1)·(x^2 + 1)^-2 uncancelled).
std::string weight_text(ExprPool& pool, ExprId B, ExprId x, Budget* budget) {
  return in_lowest_terms(pool, B, x, budget) ? message_text(pool, B) : rational_function_text(pool, B, x, budget);
}

ExprId n(ExprPool& pool, int64_t v) { return pool.integer_i64(v); }
ExprId inv(ExprPool& pool, ExprId e) { return pool.pow(e, n(pool, -1)); }
const BigInt& int_value(const ExprPool& pool, ExprId e) { return pool.node(e).as<IntegerNode>().value; }

// P^k: 1 for k = 0, P itself for k = 1.
ExprId radicand_power(ExprPool& pool, ExprId P, int64_t k) {
  if (k == 0) return n(pool, 1);
  if (k == 1) return P;
  return pool.pow(P, n(pool, k));
}

// base is P: the same node, or the same polynomial written otherwise.
bool is_radicand_node(const ExprPool& pool, ExprId base, ExprId P, ExprId x, Budget* budget) {
  if (base == P) return true;
  // Different nodes can still be one polynomial, as x·(x + 1) and x^2 + x are, so both sides are
  // expanded; a side that cannot be read counts as no match.
  std::optional<QPoly> a = polynomial_over_q(pool, base, x, budget);
  std::optional<QPoly> p = a ? polynomial_over_q(pool, P, x, budget) : std::nullopt;
  return p && qpoly_eq(*a, *p);
}

// B = C·P^k with C free of x (C = 1 when B is the power itself): (C, k).
struct ScaledPower {
  ExprId constant;
  int64_t k;
};
std::optional<ScaledPower> scaled_power(ExprPool& pool, ExprId B, ExprId P, ExprId x, Budget* budget) {
  auto power_of_p = [&](ExprId e) -> std::optional<int64_t> {
    const auto* p = pool.node(e).get_if<PowNode>();
    if (p == nullptr || !is_radicand_node(pool, p->base, P, x, budget)) return std::nullopt;
    return integer_node_value(pool, p->exponent);
  };
  if (std::optional<int64_t> k = power_of_p(B)) return ScaledPower{n(pool, 1), *k};
  if (free_of(pool, B, x)) return ScaledPower{B, 0};  // sqrt(2)·sqrt(P)
  // g³ splits to B = P^1, which the simplifier writes P.
  if (is_radicand_node(pool, B, P, x, budget)) return ScaledPower{n(pool, 1), 1};
  // In a product exactly one factor may depend on x, and it must be a written power of P. With P =
  // x + 1, 3·(x + 1)^-2 gives (3, −2), while x·(x + 1)^-2 has two dependent factors and gives
  // nothing.
  const auto* m = pool.node(B).get_if<MulNode>();
  if (m == nullptr) return std::nullopt;
  const std::vector<ExprId> factors = m->factors;
  std::vector<ExprId> constants;
  std::optional<ExprId> dependent;
  for (ExprId f : factors) {
    if (free_of(pool, f, x)) {
      constants.push_back(f);
    } else if (dependent) {
      return std::nullopt;
    } else {
      dependent = f;
    }
  }
  if (!dependent) return std::nullopt;
  std::optional<int64_t> k = power_of_p(*dependent);
  if (!k) return std::nullopt;
  const ExprId c = constants.empty() ? n(pool, 1) : constants.size() == 1 ? constants[0] : pool.mul(constants);
  return ScaledPower{c, *k};
}

ClosedFormOutcome done(DerivationLog& steps, const char* rule, ExprId before, ExprId after) {
  steps.push(DerivationStep{{}, rule, before, after});
  return after;
}

// ∫ x^N·sqrt(a·x + b) dx for the integer polynomial Σ c_N·x^N, expanded in
// u = a·x + b: 2·Σ c_N·C(N, R)·(−b)^(N−R)·u^(R+1)·sqrt(u)/((2R + 3)·a^(N+1)).
ExprId poly_times_sqrt_linear(ExprPool& pool, const std::vector<BigInt>& c, const BigInt& a, const BigInt& b,
                              ExprId P, ExprId g, Budget* budget) {
  // Substituting x = (u − b)/a and expanding by the binomial theorem turns each x^N into powers of
  // u. For x·sqrt(x + 1) the terms are −2/3·P from R = 0 and 2/5·P^2 from R = 1, so the answer is
  // (2/5·P^2 − 2/3·P)·sqrt(P).
  std::vector<ExprId> terms;
  const BigInt minus_b = -BigInt(b);
  for (size_t N = 0; N < c.size(); ++N) {
    if (c[N].sign() == 0) continue;
    const BigInt a_pow = BigInt::pow(a, N + 1);
    for (size_t R = 0; R <= N; ++R) {
      charge(budget, 1);
      BigInt num = BigInt(2) * c[N] * BigInt::binomial(N, R) * BigInt::pow(minus_b, N - R);
      // With b = 0 only R = N survives, since (−b)^(N−R) is 0 for every smaller R.
      if (num.sign() == 0) continue;
      const BigInt den = BigInt(int64_t(2 * R + 3)) * a_pow;
      const ExprId coef = pool.rational(std::move(num), den);
      terms.push_back(pool.mul({coef, R == 0 ? P : pool.pow(P, n(pool, int64_t(R) + 1))}));
    }
  }
  const ExprId sum = terms.empty() ? n(pool, 0) : terms.size() == 1 ? terms[0] : pool.add(terms);
  return pool.mul({sum, g});
}

// ∫ dx/sqrt(P), real where P > 0 (see the header).
ExprId j0_quadratic(ExprPool& pool, ExprId g, ExprId x, ExprId a, ExprId b, ExprId c) {
  const BigInt& av = int_value(pool, a);
  const BigInt disc = int_value(pool, b) * int_value(pool, b) - BigInt(4) * av * int_value(pool, c);
  const ExprId D = pool.add({pool.mul({n(pool, 2), a, x}), b});
  // A square P needs its own case: for a > 0, 2·sqrt(a)·sqrt(P) is then |D|, so u below would be 0
  // wherever D < 0. Here g/D is constant on each side of the double root and stands for
  // ±1/(2·sqrt(a)).
  if (disc.sign() == 0) {
    return pool.mul({g, inv(pool, D), pool.func("log", {pool.pow(D, n(pool, 2))})});
  }
  // P is positive only between its two real roots, where u falls from 1 to −1, hence the leading
  // minus. For 1 − x^2, D = −2x and disc = 4, so u = −x and −asin(−x) is asin(x).
  if (av.sign() < 0 && disc.sign() > 0) {
    const ExprId r = pool.func("sqrt", {pool.integer(-BigInt(av))});
    const ExprId u = pool.mul({D, inv(pool, pool.func("sqrt", {pool.integer(disc)}))});
    return pool.mul({n(pool, -1), inv(pool, r), pool.func("asin", {u})});
  }
  const ExprId r = pool.func("sqrt", {a});
  const ExprId u = pool.add({pool.mul({n(pool, 2), r, g}), D});
  if (av.sign() > 0 && disc.sign() > 0) {
    // u·(2·sqrt(a)·sqrt(P) − D) = −disc: u < 0 on the branch where D < 0, so
    // (1/(2·sqrt(a)))·log(u²) is the form real on both branches.
    return pool.mul({inv(pool, pool.mul({n(pool, 2), r})), pool.func("log", {pool.pow(u, n(pool, 2))})});
  }
  // For a > 0 and disc < 0, 4a·P = D² − disc exceeds D², so u is positive for all x and needs no
  // square.
  return pool.mul({inv(pool, r), pool.func("log", {u})});
}

// 4ac − b².
ExprId four_ac_minus_b2(ExprPool& pool, ExprId a, ExprId b, ExprId c) {
  return pool.add({pool.mul({n(pool, 4), a, c}), pool.mul({n(pool, -1), pool.pow(b, n(pool, 2))})});
}

// ∫ sqrt(P) dx = (2ax + b)·sqrt(P)/(4a) + (4ac − b²)/(8a)·J0.
ExprId sqrt_quadratic_integral(ExprPool& pool, ExprId g, ExprId x, ExprId a, ExprId b, ExprId c) {
  // For P = 1 − x^2, D/(4a) is x/2 and (4ac − b²)/(8a) is −4/−8 = 1/2, giving x·g/2 + asin(x)/2.
  // When P is a square the second term is still written, with a factor worth 0.
  const ExprId D = pool.add({pool.mul({n(pool, 2), a, x}), b});
  const ExprId J0 = j0_quadratic(pool, g, x, a, b, c);
  return pool.add({pool.mul({inv(pool, pool.mul({n(pool, 4), a})), D, g}),
                   pool.mul({inv(pool, pool.mul({n(pool, 8), a})), four_ac_minus_b2(pool, a, b, c), J0})});
}

// ∫ P^k·sqrt(P) dx for k = −1, 0, 1.
std::optional<ExprId> quadratic_power_rule(ExprPool& pool, int64_t k, ExprId P, ExprId g, ExprId x,
                                           const QuadraticCoefficients& q, DerivationLog& steps) {
  switch (k) {
    case -1:
      return std::get<ExprId>(done(steps, "alg_j0_quad", P, j0_quadratic(pool, g, x, q.a, q.b, q.c)));
    case 0:
      return std::get<ExprId>(done(steps, "alg_sqrt_quad_base", P, sqrt_quadratic_integral(pool, g, x, q.a, q.b, q.c)));
    // Differentiating D·P·sqrt(P) and using D² = 4a·P − (4ac − b²) gives 8a·P·sqrt(P) − (3/2)·(4ac
    // − b²)·sqrt(P); dividing by 8a leaves the k = 0 integral S with the factor 3·(4ac −
    // b²)/(16a).
    case 1: {
      const ExprId D = pool.add({pool.mul({n(pool, 2), q.a, x}), q.b});
      const ExprId S = sqrt_quadratic_integral(pool, g, x, q.a, q.b, q.c);
      const ExprId r = pool.add(
          {pool.mul({inv(pool, pool.mul({n(pool, 8), q.a})), D, P, g}),
           pool.mul({inv(pool, pool.mul({n(pool, 16), q.a})), pool.mul({n(pool, 3), four_ac_minus_b2(pool, q.a, q.b, q.c)}), S})});
      return std::get<ExprId>(done(steps, "alg_p_3_2_quad", P, r));
    }
    // Other powers log nothing, so the caller can go on to its next attempt with steps unchanged.
    default:
      return std::nullopt;
  }
}

// ∫ Q/sqrt(P) dx for a polynomial Q over Q: R·sqrt(P) + λ·J0 with
// Q = R′·P + R·P′/2 + λ, deg R = deg Q − 1. Comparing the coefficients of
// x^(j+1) gives Q_(j+1) = (j+1)·c2·r_j + (j + 3/2)·c1·r_(j+1) + (j+2)·c0·r_(j+2),
// solved from the top (c2 ≠ 0), and λ = Q_0 − c1·r_0/2 − c0·r_1.
ExprId poly_over_sqrt_quadratic(ExprPool& pool, const QPoly& Q, ExprId g, ExprId x, const QuadraticCoefficients& q,
                                 Budget* budget) {
  // Worked for Q = x^2 and P = x^2 + 1: r_1 = 1/(2·1) = 1/2, r_0 = 0, and λ = 0 − 0 − 1·1/2 =
  // −1/2, so the integral is x·sqrt(P)/2 − J0/2.
  const BigRat c0(int_value(pool, q.c)), c1(int_value(pool, q.b)), c2(int_value(pool, q.a));
  const int64_t d = qpoly_degree(Q);
  // The padding lets the first rounds read r_(j+1) and r_(j+2) as 0. A constant or zero Q skips
  // the loop, which leaves R zero and λ = Q_0.
  QPoly R(size_t(std::max<int64_t>(d, 0)) + 2, BigRat(BigInt(0)));  // two zeros above the top
  const BigRat half(BigInt(1), BigInt(2));
  for (int64_t j = d - 1; j >= 0; --j) {
    // The coefficients grow with j: one unit per j keeps Ctrl-C within reach.
    charge(budget, 1);
    BigRat rest = qpoly_coeff(Q, j + 1);
    rest -= (BigRat(BigInt(j)) + BigRat(BigInt(1)) + half) * c1 * R[size_t(j + 1)];
    rest -= BigRat(BigInt(j + 2)) * c0 * R[size_t(j + 2)];
    R[size_t(j)] = rest / (BigRat(BigInt(j + 1)) * c2);
  }
  const BigRat lambda = qpoly_coeff(Q, 0) - c1 * R[0] * half - c0 * R[1];
  std::vector<ExprId> terms;
  // Trimming must wait until λ has been computed, as it may drop R[1]; afterwards an empty R means
  // that no sqrt(P) term is written.
  R = qpoly_trim(std::move(R));
  if (!R.empty()) terms.push_back(pool.mul({qpoly_to_expr(pool, R, x), g}));
  if (lambda.sign() != 0) terms.push_back(pool.mul({rational_to_expr(pool, lambda), j0_quadratic(pool, g, x, q.a, q.b, q.c)}));
  return terms.empty() ? n(pool, 0) : terms.size() == 1 ? terms[0] : pool.add(terms);
}

}  // namespace

// Since sqrt(P) is constant, it only multiplies the integral of B. The nested integration's steps
// go in ahead of the closing one, and when it fails with an IntegrationError, steps has not been
// touched yet.
ClosedFormOutcome alg_sqrt_const(ExprPool& pool, ExprId B, ExprId g, ExprId x, DerivationLog& steps,
                                 Budget* budget, IntegrationRun* run) {
  try {
    DerivedResult F = integrate(pool, B, x, budget, run);
    steps.extend(std::move(F.log));
    return done(steps, "alg_sqrt_const", B, pool.mul({g, F.value}));
  } catch (IntegrationError& e) {
    return std::move(e);
  }
}

ClosedFormOutcome integrate_sqrt_linear(ExprPool& pool, ExprId B, ExprId P, ExprId g, ExprId x,
                                        DerivationLog& steps, Budget* budget, std::optional<ExprId> written) {
  std::optional<LinearCoefficients> ab = linear_integer_coefficients(pool, P, x, budget);
  if (!ab) return radicand_refusal(pool, P, x, "linear", budget);
  // A polynomial B whose integer coefficients can be read is finished here; anything else, such as
  // P^-2 or sqrt(2), goes on to the power rule.
  if (polynomial_degree_in(pool, B, x)) {
    if (std::optional<std::vector<BigInt>> c = integer_coefficients_in(pool, B, x, budget)) {
      const ExprId answer =
          poly_times_sqrt_linear(pool, *c, int_value(pool, ab->a), int_value(pool, ab->b), P, g, budget);
      return done(steps, "alg_poly_linear", B, answer);
    }
  }
  if (std::optional<ScaledPower> sp = scaled_power(pool, B, P, x, budget)) {
    // The bound keeps k + 1 and 2k + 3 far from overflow. The latter is odd and so never 0, which
    // is why no power needs a logarithm: k = −2 gives 2·P^-1·sqrt(P)/(−a).
    if (sp->k > -(int64_t(1) << 30) && sp->k < (int64_t(1) << 30)) {
      const ExprId scale = inv(pool, pool.mul({ab->a, n(pool, 2 * sp->k + 3)}));
      const bool bare = pool.kind(B) != NodeKind::Mul && !free_of(pool, B, x);
      std::vector<ExprId> factors{n(pool, 2)};
      if (!bare) factors.push_back(sp->constant);
      factors.insert(factors.end(), {scale, radicand_power(pool, P, sp->k + 1), g});
      return done(steps, bare ? "alg_p_power_linear" : "alg_rational_linear", B, pool.mul(factors));
    }
  }
  return integration_not_implemented("∫ B(x)·sqrt(P(x)) with P linear: B = " +
                                     weight_text(pool, written.value_or(B), x, budget) + " not handled");
}

ClosedFormOutcome integrate_sqrt_quadratic(ExprPool& pool, ExprId B, ExprId P, ExprId g, ExprId x,
                                           DerivationLog& steps, Budget* budget, std::optional<ExprId> written) {
  std::optional<QuadraticCoefficients> q = quadratic_integer_coefficients(pool, P, x, budget);
  if (!q) return radicand_refusal(pool, P, x, "quadratic", budget);
  const std::optional<uint32_t> d = polynomial_degree_in(pool, B, x);
  if (d && *d == 0) {
    return done(steps, "alg_const_sqrt_quad", B, pool.mul({B, sqrt_quadratic_integral(pool, g, x, q->a, q->b, q->c)}));
  }
  if (d && *d == 1) {
    if (std::optional<std::vector<BigInt>> c = integer_coefficients_in(pool, B, x, budget)) {
      const ExprId beta0 = c->empty() ? n(pool, 0) : pool.integer((*c)[0]);
      const ExprId beta1 = c->size() < 2 ? n(pool, 0) : pool.integer((*c)[1]);
      const ExprId S = sqrt_quadratic_integral(pool, g, x, q->a, q->b, q->c);
      // (P^(3/2))′ = (3/2)·(2ax + b)·sqrt(P): ∫ x·sqrt(P) = P·sqrt(P)/(3a) − b/(2a)·∫ sqrt(P).
      const ExprId X = pool.add({pool.mul({inv(pool, pool.mul({n(pool, 3), q->a})), pool.mul({P, g})}),
                                 pool.mul({n(pool, -1), q->b, inv(pool, pool.mul({n(pool, 2), q->a})), S})});
      return done(steps, "alg_linear_sqrt_quad", B, pool.add({pool.mul({beta1, X}), pool.mul({beta0, S})}));
    }
  }
  if (std::optional<ScaledPower> sp = scaled_power(pool, B, P, x, budget)) {
    if (std::optional<ExprId> r = quadratic_power_rule(pool, sp->k, P, g, x, *q, steps)) {
      // The logged step covers P^k alone; the constant is multiplied in afterwards and does not
      // appear in it.
      return sp->constant == n(pool, 1) ? *r : pool.mul({sp->constant, *r});
    }
  }
  // B·P a polynomial Q (B a polynomial, or Q/P): ∫ Q/sqrt(P).
  if (std::optional<QRatFnPair> b = expr_to_ratfn(pool, B, x, budget)) {
    std::optional<QPoly> p = polynomial_over_q(pool, P, x, budget);
    const QPoly den = qpoly_trim(b->denominator);
    if (p && !den.empty()) {
      // B·sqrt(P) equals (B·P)/sqrt(P), so B qualifies when its denominator divides numerator·P,
      // cancelled or not. With P = x^2 + 1, B = x^2/(x^2 + 1) gives Q = x^2, while B = 1/x leaves
      // remainder 1 and is refused.
      const QPolyDivRem qr = qpoly_divrem(qpoly_mul(b->numerator, *p), den);
      if (qpoly_is_zero(qr.remainder)) {
        return done(steps, "alg_poly_over_sqrt_quad", B, poly_over_sqrt_quadratic(pool, qr.quotient, g, x, *q, budget));
      }
    }
  }
  return integration_not_implemented("∫ B(x)·sqrt(quadratic): B = " +
                                     weight_text(pool, written.value_or(B), x, budget) + " not handled");
}

}  // namespace quorvane
