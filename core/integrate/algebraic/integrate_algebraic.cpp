#include "core/integrate/algebraic/integrate_algebraic.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/integrate/algebraic/bottom_up.hpp"
#include "core/integrate/algebraic/elliptic_output.hpp"
#include "core/integrate/algebraic/genus1_log.hpp"
#include "core/curves/jacobian_torsion.hpp"
#include "core/integrate/algebraic/log_part.hpp"
#include "core/integrate/algebraic/parametrize.hpp"
#include "core/integrate/algebraic/radical_queries.hpp"
#include "core/integrate/algebraic/simple_radical.hpp"
#include "core/integrate/algebraic/sqrt_closed_forms.hpp"
#include "core/integrate/algebraic/unit_log.hpp"
#include "core/integrate/integrate.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/integrate/rational_constants.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/subs.hpp"
#include "core/risch/rational_rde.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

constexpr const char* kOneGenerator =
    "algebraic integrator requires exactly one sqrt(P(x)) generator; multiple or nested generators are not "
    "supported";

ExprId n(ExprPool& pool, int64_t v) { return pool.integer_i64(v); }

// The expanded polynomial of a radicand that is one over Q only after
// expansion, or once its constants that are rational numbers in disguise
// are written as those numbers (x^2 + cosh(1)^2 − sinh(1)^2 is x^2 + 1);
// absent when it is written out already or is no polynomial.
std::optional<ExprId> expanded_radicand(ExprPool& pool, ExprId r, ExprId x, Budget* budget) {
  if (free_of(pool, r, x) || expr_to_qpoly(pool, r, x, budget)) return std::nullopt;
  std::optional<QPoly> p = polynomial_over_q(pool, r, x, budget);
  if (!p) {
    p = polynomial_over_q(pool, rational_constants_written(pool, r, x, FloatReading::AtBinaryValue, budget), x, budget);
  }
  if (!p) return std::nullopt;
  return qpoly_to_expr(pool, *p, x);
}

}  // namespace

ExprId normalize_radicals(ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  std::vector<ExprId> radicals;
  bottom_up<int>(
      f,
      [&](ExprId id) -> std::vector<ExprId> {
        if (read_radical(pool, id)) return {};
        return children(pool, id);
      },
      [&](ExprId id, const std::vector<const int*>&) {
        if (read_radical(pool, id)) radicals.push_back(id);
        return 0;
      },
      budget);
  SubstitutionMap map;
  for (ExprId id : radicals) {
    const RadicalRead r = *read_radical(pool, id);
    const std::optional<ExprId> expanded = expanded_radicand(pool, r.radicand, x, budget);
    const ExprId base = expanded.value_or(r.radicand);
    ExprId out = id;
    if (!r.call && r.index == 2 && r.numerator != 1 && !free_of(pool, base, x)) {
      out = pool.pow(pool.pow(base, pool.rational_i32(1, 2)), pool.integer_i64(r.numerator));
    } else if (expanded) {
      out = r.call ? pool.func(pool.node(id).as<FuncNode>().name, {base})
                   : pool.pow(base, pool.node(id).as<PowNode>().exponent);
    }
    if (out != id) map.emplace(id, out);
  }
  return map.empty() ? f : substitute(pool, f, map, budget);
}

namespace {

using Pair = std::pair<ExprId, ExprId>;

struct PairArithmetic {
  ExprPool& pool;
  ExprId P;

  Pair product(const Pair& u, const Pair& v) const {
    const ExprId a = pool.add({pool.mul({u.first, v.first}), pool.mul({u.second, v.second, P})});
    const ExprId b = pool.add({pool.mul({u.first, v.second}), pool.mul({u.second, v.first})});
    return {a, b};
  }
  Pair power(const Pair& base, int64_t k) const {
    if (k == 0) return {n(pool, 1), n(pool, 0)};
    if (k < 0) {
      Pair inverse;
      if (is_zero_number(pool, base.first)) {
        inverse = {n(pool, 0), pool.pow(pool.mul({base.second, P}), n(pool, -1))};
      } else {
        const ExprId q = pool.add({pool.pow(base.first, n(pool, 2)),
                                   pool.mul({n(pool, -1), pool.mul({pool.pow(base.second, n(pool, 2)), P})})});
        const ExprId q_inv = pool.pow(q, n(pool, -1));
        inverse = {pool.mul({base.first, q_inv}), pool.mul({n(pool, -1), base.second, q_inv})};
      }
      // The magnitude of a negative 64-bit k is exact in unsigned arithmetic.
      return power_u(inverse, uint64_t(0) - uint64_t(k));
    }
    return power_u(base, uint64_t(k));
  }
  Pair power_u(const Pair& base, uint64_t k) const {
    if (k == 1) return base;
    const Pair half = power_u(base, k / 2);  // depth log2(k) ≤ 64
    Pair r = product(half, half);
    if (k % 2 == 1) r = product(r, base);
    return r;
  }
};

}  // namespace

std::optional<Pair> split_sqrt_part(ExprPool& pool, ExprId e, ExprId g, ExprId P) {
  const PairArithmetic arith{pool, P};
  using R = std::optional<Pair>;
  Dependence depends(pool, g);
  return bottom_up<R>(
      e,
      [&](ExprId id) -> std::vector<ExprId> {
        if (id == g || depends.free_of(id)) return {};
        const ExprNode& node = pool.node(id);
        if (const auto* a = node.get_if<AddNode>()) return a->terms;
        if (const auto* m = node.get_if<MulNode>()) return m->factors;
        if (const auto* p = node.get_if<PowNode>()) {
          if (p->base != g && pool.kind(p->exponent) == NodeKind::Integer) return {p->base};
        }
        return {};
      },
      [&](ExprId id, const std::vector<const R*>& parts) -> R {
        if (id == g) return Pair{n(pool, 0), n(pool, 1)};
        if (depends.free_of(id)) return Pair{id, n(pool, 0)};
        for (const R* r : parts) {
          if (!*r) return std::nullopt;
        }
        const ExprNode& node = pool.node(id);
        if (node.kind() == NodeKind::Add) {
          Pair acc{n(pool, 0), n(pool, 0)};
          for (const R* r : parts) acc = {pool.add({acc.first, (*r)->first}), pool.add({acc.second, (*r)->second})};
          return acc;
        }
        if (node.kind() == NodeKind::Mul) {
          Pair acc{n(pool, 1), n(pool, 0)};
          for (const R* r : parts) acc = arith.product(acc, **r);
          return acc;
        }
        if (const auto* p = node.get_if<PowNode>()) {
          const std::optional<int64_t> k = integer_node_value(pool, p->exponent);
          if (!k) return std::nullopt;
          if (p->base == g) {
            if (*k == 0) return Pair{n(pool, 1), n(pool, 0)};
            if (*k < 0) return arith.power(Pair{n(pool, 0), n(pool, 1)}, *k);
            if (*k % 2 == 1) return Pair{n(pool, 0), pool.pow(P, pool.integer_i64((*k - 1) / 2))};
            return Pair{pool.pow(P, pool.integer_i64(*k / 2)), n(pool, 0)};
          }
          if (parts.size() != 1) return std::nullopt;
          return arith.power(**parts[0], *k);
        }
        return std::nullopt;
      },
      nullptr);
}

namespace {

bool is_square_root_call(const ExprPool& pool, ExprId id) {
  const std::optional<RadicalRead> r = read_radical(pool, id);
  return r && r->call && r->index == 2;
}

// The generators of e: sqrt calls of one argument and powers with a Rational
// exponent that depend on x (not entered); other calls' arguments and
// powers' bases searched.
std::vector<ExprId> algebraic_generators(const ExprPool& pool, ExprId e, ExprId x, Budget* budget) {
  std::vector<ExprId> out;
  bottom_up<int>(
      e,
      [&](ExprId id) -> std::vector<ExprId> {
        const ExprNode& node = pool.node(id);
        if (const auto* f = node.get_if<FuncNode>()) {
          if (is_square_root_call(pool, id)) return {};
          return f->args;
        }
        if (const auto* p = node.get_if<PowNode>()) {
          if (pool.kind(p->exponent) == NodeKind::Rational) return {};
          return {p->base};
        }
        if (const auto* a = node.get_if<AddNode>()) return a->terms;
        if (const auto* m = node.get_if<MulNode>()) return m->factors;
        return {};
      },
      [&](ExprId id, const std::vector<const int*>&) {
        // A radical free of x (sqrt(2)) is a number of the coefficient field.
        const ExprNode& node = pool.node(id);
        if (node.kind() == NodeKind::Func) {
          if (is_square_root_call(pool, id) && !free_of(pool, id, x)) out.push_back(id);
        } else if (const auto* p = node.get_if<PowNode>()) {
          if (pool.kind(p->exponent) == NodeKind::Rational && !free_of(pool, id, x)) out.push_back(id);
        }
        return 0;
      },
      budget);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

IntegrationAttempt failed(IntegrationError e) { return IntegrationFailed{std::move(e)}; }

// B = C·rest with C the product of the factors of B free of x that are no
// rational number, when there are such factors and others; C absent else.
struct ConstantSplit {
  std::optional<ExprId> constant;
  ExprId rest;
};
ConstantSplit irrational_constant_factors(ExprPool& pool, ExprId B, ExprId x) {
  const auto* m = pool.node(B).get_if<MulNode>();
  if (m == nullptr) return {std::nullopt, B};
  const std::vector<ExprId> factors = m->factors;
  std::vector<ExprId> constant, rest;
  for (ExprId f : factors) {
    const NodeKind k = pool.kind(f);
    const bool irrational = k != NodeKind::Integer && k != NodeKind::Rational && free_of(pool, f, x);
    (irrational ? constant : rest).push_back(f);
  }
  if (constant.empty() || rest.empty()) return {std::nullopt, B};
  return {constant.size() == 1 ? constant[0] : pool.mul(constant), rest.size() == 1 ? rest[0] : pool.mul(rest)};
}

// v with (v·sqrt(P))′ = B·sqrt(P): v′ + P′/(2P)·v = B over Q(x), solved
// once per integrand: the elliptic answers ask whether it exists, the
// degree-3 route uses it.
class AlgebraicPartSqrt {
 public:
  const RdeResult<PolyFraction<QPoly>>& of(const QPoly& p, const QRatFnPair& b, Budget* budget) {
    if (!v_) {
      v_.emplace(solve_rational_rde_general(qpoly_derivative(p), qpoly_scale(p, BigRat(BigInt(2))), b.numerator,
                                            b.denominator, budget));
    }
    return *v_;
  }

 private:
  std::optional<RdeResult<PolyFraction<QPoly>>> v_;
};

// ∫ B·g for deg P ≥ 3: the algebraic part v·g, (v·g)′ = B·g.
ClosedFormOutcome integrate_sqrt_high_degree(ExprPool& pool, ExprId B, ExprId P, ExprId g, ExprId x,
                                             AlgebraicPartSqrt& algebraic_part, DerivationLog& steps,
                                             Budget* budget, Genus1LogStop stop) {
  std::optional<QPoly> p = polynomial_over_q(pool, P, x, budget);
  if (!p) {
    std::string text = "radicand P is not a polynomial in the variable: P = " + message_text(pool, P) +
                       " is no polynomial in " + message_text(pool, x) + " with rational coefficients";
    if (const std::optional<ExprId> c = unread_constant(pool, P, x, budget)) {
      text += ": " + constant_not_taken_text(pool, *c, {}, budget);
    }
    return integration_not_implemented(text);
  }
  std::optional<QRatFnPair> b = expr_to_ratfn(pool, B, x, budget);
  if (!b) {
    return integration_not_implemented("weight B is not a rational function: the integrand is A + B·sqrt(P) with P = " +
                                       message_text(pool, P) + " and B = " + message_text(pool, B) +
                                       ", which is no rational function of " + message_text(pool, x) +
                                       " with rational coefficients");
  }
  if (qpoly_degree(*p) <= 2) return integration_not_implemented("expected deg P ≥ 3 here");
  const QPoly dp = qpoly_derivative(*p);
  const RdeResult<PolyFraction<QPoly>>& v = algebraic_part.of(*p, *b, budget);
  if (v.is_solved()) {
    const PolyFraction<QPoly>& y = v.value();
    ExprId V = qpoly_to_expr(pool, y.numerator, x);
    if (!(y.denominator.size() == 1 && y.denominator[0] == BigRat(BigInt(1)))) {
      V = pool.mul({V, pool.pow(qpoly_to_expr(pool, y.denominator, x), n(pool, -1))});
    }
    const ExprId T = pool.mul({V, g});
    steps.push(DerivationStep{{}, "alg_integral_part_sqrt", B, T});
    return T;
  }
  if (qpoly_degree(qpoly_gcd(*p, dp, budget)) >= 1) {
    return integration_not_implemented("non-squarefree radicand at deg ≥ 3");
  }
  // The log-part decision may call the integral non-elementary, which is only
  // sound once no algebraic part v·sqrt(P) exists at all: an undecided
  // equation proves nothing.
  if (!v.proves_no_solution()) {
    return integration_not_implemented("algebraic part of ∫ B·sqrt(P) over a curve of genus ≥ 1 is not decided");
  }
  return decide_sqrt_log_part(*p, RatFn(b->numerator, b->denominator), budget, jacobian_torsion_test(budget), stop);
}

// The simplified answer F of f, its steps closed by the method's name.
IntegrationAttempt closed_by_step(ExprPool& pool, ExprId f, ExprId F, const char* name, Budget* budget) {
  DerivedResult s = simplify(F, pool, budget);
  DerivationLog steps = std::move(s.log);
  steps.push(DerivationStep{{}, name, f, s.value});
  return IntegrationDone{DerivedResult{std::move(steps), s.value}};
}

// The answers G + c·log F of A + B·sqrt(P) with exact data, when P, A and B
// are rational in x: on a genus-1 curve by its Weierstrass model, then, for
// any genus, a unit A + B·y whose divisor sits above infinity. Each is
// closed by a step named after its method. Where the genus-1 search stops
// at a cap, `stop` names it for the refusal.
std::optional<IntegrationAttempt> exact_log_answer(ExprPool& pool, ExprId f, ExprId A, ExprId B, ExprId P, ExprId x,
                                                   Budget* budget, Genus1LogStop& stop) {
  const std::optional<QPoly> p = expr_to_qpoly(pool, P, x, budget);
  const auto ratfn = [&](ExprId e) -> std::optional<RatFn> {
    if (is_zero_number(pool, e)) return RatFn();
    const std::optional<QRatFnPair> r = expr_to_ratfn(pool, e, x, budget);
    if (!r) return std::nullopt;
    return RatFn(r->numerator, r->denominator);
  };
  const std::optional<RatFn> a = ratfn(A), b = ratfn(B);
  if (!p || !a || !b) return std::nullopt;
  if (const std::optional<ExprId> F = genus1_elliptic_log(pool, *p, {*a, *b}, x, budget, &stop)) {
    return closed_by_step(pool, f, *F, "genus1_elliptic_log", budget);
  }
  if (const std::optional<ExprId> F = unit_log_answer(pool, *p, {*a, *b}, x, budget)) {
    return closed_by_step(pool, f, *F, "hyperelliptic_unit_log", budget);
  }
  return std::nullopt;
}

// The answers in elliptic integrals, first kind before higher kinds, each
// closed by a step named after its method. Their coefficients are fitted
// doubles: where an exact algebraic part v·sqrt(P) exists (x^5·sqrt(x^3 + 1))
// the route after them answers exactly, so they stand aside.
std::optional<IntegrationAttempt> elliptic_answer(ExprPool& pool, ExprId f, ExprId A, ExprId B, ExprId P, ExprId x,
                                                  AlgebraicPartSqrt& algebraic_part, Budget* budget) {
  const std::optional<QPoly> p = polynomial_over_q(pool, P, x, budget);
  if (p && (qpoly_degree(*p) == 3 || qpoly_degree(*p) == 4)) {
    // A repeated root makes the curve rational: the integral is elementary,
    // and a reduction would only approximate a parameter of exactly 1.
    if (qpoly_degree(qpoly_gcd(*p, qpoly_derivative(*p), budget)) >= 1) return std::nullopt;
    if (is_zero_number(pool, A)) {
      const std::optional<QRatFnPair> b = expr_to_ratfn(pool, B, x, budget);
      if (b && algebraic_part.of(*p, *b, budget).is_solved()) return std::nullopt;
    }
  }
  using Method = std::optional<ExprId> (*)(ExprPool&, ExprId, ExprId, ExprId, ExprId, Budget*);
  const std::pair<Method, const char*> methods[] = {
      {genus1_elliptic_firstkind_output, "genus1_elliptic_firstkind_output"},
      {genus1_elliptic_higherkind_output, "genus1_elliptic_higherkind_output"},
  };
  for (const auto& [method, name] : methods) {
    const std::optional<ExprId> F = method(pool, A, B, P, x, budget);
    if (!F) continue;
    return closed_by_step(pool, f, *F, name, budget);
  }
  return std::nullopt;
}

}  // namespace

IntegrationAttempt algebraic_risch(ExprPool& pool, ExprId f, ExprId x, Budget* budget, IntegrationRun* run) {
  const std::vector<ExprId> gens = algebraic_generators(pool, f, x, budget);
  if (gens.size() != 1) return failed(integration_not_implemented(kOneGenerator));
  const ExprId g = gens[0];
  const std::optional<RadicalRead> radical = read_radical(pool, g);
  if (!radical || radical->index != 2 || radical->numerator != 1) {
    return failed(integration_not_implemented(kOneGenerator));
  }
  const ExprId P = radical->radicand;
  std::optional<Pair> split = split_sqrt_part(pool, f, g, P);
  if (!split) {
    return failed(integration_not_implemented(
        "could not decompose integrand into A(x) + B(x)·sqrt(P(x)); expression structure is not supported"));
  }
  const ExprId A = simplify(split->first, pool, budget).value;
  const ExprId B = simplify(split->second, pool, budget).value;
  DerivationLog steps;
  AlgebraicPartSqrt algebraic_part;
  Genus1LogStop stop = Genus1LogStop::None;
  if (!is_zero_number(pool, B)) {
    // An answer here returns before the log-part decision below can give a
    // verdict on the same integrand.
    if (std::optional<IntegrationAttempt> exact = exact_log_answer(pool, f, A, B, P, x, budget, stop)) return *exact;
    if (std::optional<IntegrationAttempt> elliptic = elliptic_answer(pool, f, A, B, P, x, algebraic_part, budget)) {
      return *elliptic;
    }
  }
  ExprId IA = n(pool, 0);
  if (!is_zero_number(pool, A)) {
    try {
      DerivedResult r = integrate(pool, A, x, budget, run);
      steps.extend(std::move(r.log));
      IA = r.value;
    } catch (IntegrationError& e) {
      // The integrand's own divisors were asked of the zero test before any
      // method ran; a zero divisor in A comes from the conjugate, whose norm
      // a^2 - b^2·P vanishes only where P is a square in Q(x). Then sqrt(P)
      // is ±p(x), no generator of degree 2: this method's failure, not the
      // user's division by zero.
      if (e.kind() == IntegrationErrorKind::DivisionByZero) {
        return failed(integration_not_implemented(
            "could not decompose integrand into A(x) + B(x)·sqrt(P(x)): the radicand " + message_text(pool, P) +
                " is a square, so its square root is ±p(x) and the conjugate of a divisor vanishes",
            kSquareRadicandRemediation));
      }
      return failed(std::move(e));
    }
  }
  ExprId IB = n(pool, 0);
  if (!is_zero_number(pool, B)) {
    std::optional<uint32_t> d = polynomial_degree_in(pool, P, x);
    if (!d || *d > 2) {
      if (std::optional<std::vector<BigInt>> c = integer_coefficients_in(pool, P, x, budget)) {
        d = c->empty() ? 0u : uint32_t(c->size() - 1);
      }
    }
    // Constant factors outside Q (sqrt(2), π) ride outside the closed forms
    // of degree 1 and 2, whose rules read rational coefficients.
    const ConstantSplit weight = (d && (*d == 1 || *d == 2)) ? irrational_constant_factors(pool, B, x)
                                                             : ConstantSplit{std::nullopt, B};
    const ExprId Bw = weight.rest;
    auto b_part = [&]() -> ClosedFormOutcome {
      if (d && *d == 0) return alg_sqrt_const(pool, Bw, g, x, steps, budget, run);
      if (d && *d == 1) return integrate_sqrt_linear(pool, Bw, P, g, x, steps, budget, B);
      if (d && *d == 2) return integrate_sqrt_quadratic(pool, Bw, P, g, x, steps, budget, B);
      return integrate_sqrt_high_degree(pool, Bw, P, g, x, algebraic_part, steps, budget, stop);
    };
    ClosedFormOutcome part = b_part();
    if (auto* e = std::get_if<IntegrationError>(&part)) return failed(std::move(*e));
    IB = weight.constant ? pool.mul({*weight.constant, std::get<ExprId>(part)}) : std::get<ExprId>(part);
  }
  const ExprId sum = is_zero_number(pool, IA) ? IB : is_zero_number(pool, IB) ? IA : pool.add({IA, IB});
  DerivedResult s = simplify(sum, pool, budget);
  steps.extend(std::move(s.log));
  steps.push(DerivationStep{{}, "algebraic_risch", f, s.value});
  return IntegrationDone{DerivedResult{std::move(steps), s.value}};
}

namespace {

// Where the integrand's one radical is a root of another index (cbrt(x + π)),
// algebraic_risch's refusal (not one square root) is no cause: the text
// says what the methods for such roots need of it, or that they did not
// answer. Absent for a square root, several radicals, or one inside another.
std::optional<IntegrationError> other_root_refusal(ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  const std::optional<SingleRadical> r = find_single_radical(pool, f, x);
  if (!r || r->index == 2) return std::nullopt;
  const std::string root = (r->index == 3 ? std::string("cube root") : "root of index " + std::to_string(r->index)) +
                           " of " + message_text(pool, r->radicand);
  if (!expr_to_ratfn(pool, r->radicand, x, budget)) {
    constexpr const char* kBy =
        " by the parametrisation nor by simple radical integration, the methods for roots other than square roots";
    const std::optional<ExprId> c = unread_constant(pool, r->radicand, x, budget);
    return integration_not_implemented("the integrand's radical is the " + root + ", whose radicand is no rational "
                                       "function of " + message_text(pool, x) + " with rational coefficients: " +
                                       (c ? constant_not_taken_text(pool, *c, kBy, budget)
                                          : std::string("a symbolic parameter or an irrational constant in it is "
                                                        "not taken") + kBy));
  }
  return integration_not_implemented("the integrand's radical is the " + root + ", which the one-radical "
                                     "integrator does not take (square roots only), and neither the "
                                     "parametrisation (a radicand of degree at most 1, or a quotient of two such) "
                                     "nor simple radical integration (the integrand rational in x and the root, the "
                                     "radicand a squarefree or monic polynomial) answered");
}

// The refusal where every method declined. A decisive obstacle names the
// cause alone: a substitution that applied takes any weight of its radical,
// so what it met (its integral in the parameter refused, or answered with
// algebraic residues) is the integrand's obstacle, not algebraic_risch's
// narrower one, and a square radicand is no curve for any method; a root of
// another index than 2 is named with what its methods need. Euler's
// finding no rational point is said after algebraic_risch's text, with the
// advice that gives it one.
IntegrationAttempt refusal_naming_the_obstacle(ExprPool& pool, ExprId f, ExprId x, IntegrationError risch,
                                               const SubstitutionObstacle& parametrized,
                                               const SubstitutionObstacle& euler, Budget* budget) {
  for (const SubstitutionObstacle* o : {&parametrized, &euler}) {
    if (!o->decisive) continue;
    IntegrationError e = integration_not_implemented(o->text);
    e.set_remediation(o->remediation);
    return failed(std::move(e));
  }
  if (std::optional<IntegrationError> other = other_root_refusal(pool, f, x, budget)) return failed(std::move(*other));
  if (euler.text.empty()) return failed(std::move(risch));
  IntegrationError e(IntegrationErrorKind::NotImplemented, risch.message() + "; " + euler.text);
  e.set_remediation(euler.remediation);
  return failed(std::move(e));
}

}  // namespace

IntegrationAttempt integrate_algebraic(ExprPool& pool, ExprId f, ExprId x, Budget* budget, IntegrationRun* run) {
  const ExprId g = normalize_radicals(pool, f, x, budget);
  SubstitutionObstacle parametrized, euler;
  IntegrationAttempt first = algebraic_genus0_parametrize(pool, g, x, budget, run, &parametrized);
  if (!std::holds_alternative<IntegrationNotApplicable>(first)) return first;
  IntegrationAttempt second = simple_radical_risch(pool, g, x, budget, run);
  if (!std::holds_alternative<IntegrationNotApplicable>(second)) return second;
  IntegrationAttempt third = algebraic_risch(pool, g, x, budget, run);
  auto* fail = std::get_if<IntegrationFailed>(&third);
  if (fail == nullptr || fail->error.kind() != IntegrationErrorKind::NotImplemented) return third;
  IntegrationAttempt fourth = algebraic_genus0_euler(pool, g, x, budget, run, &euler);
  if (!std::holds_alternative<IntegrationNotApplicable>(fourth)) return fourth;
  return refusal_naming_the_obstacle(pool, g, x, std::move(fail->error), parametrized, euler, budget);
}

}  // namespace quorvane
