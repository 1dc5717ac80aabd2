#include "core/integrate/algebraic/parametrize.hpp"

#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/rational_roots.hpp"
#include "core/diff/diff.hpp"
#include "core/integrate/algebraic/bottom_up.hpp"
#include "core/integrate/algebraic/radical_queries.hpp"
#include "core/integrate/antiderivative_check.hpp"
#include "core/integrate/integrate.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/subs.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

ExprId n(ExprPool& pool, int64_t v) { return pool.integer_i64(v); }

// A radical node's (index, radicand) when the radicand depends on x.
std::optional<SingleRadical> radical_at(const ExprPool& pool, ExprId id, ExprId x) {
  const std::optional<RadicalRead> r = read_radical(pool, id);
  if (!r || free_of(pool, r->radicand, x)) return std::nullopt;
  return SingleRadical{r->index, r->radicand};
}

QPoly trimmed(QPoly p) { return qpoly_trim(std::move(p)); }

bool is_radicand(const ExprPool& pool, ExprId b, const QPoly& N, const QPoly& D, ExprId x, Budget* budget) {
  std::optional<QRatFnPair> r = expr_to_ratfn(pool, b, x, budget);
  if (!r) return false;
  const QPoly bn = trimmed(r->numerator), bd = trimmed(r->denominator);
  if (qpoly_degree(bn) < 1 && qpoly_degree(bd) < 1) return false;
  return qpoly_eq(trimmed(qpoly_mul(bn, D)), trimmed(qpoly_mul(N, bd)));
}

// The integrand rewritten in a parameter: x ↦ x_of, a radical b^(p/q) (sqrt
// as p/q = 1/2, cbrt as 1/3 when `cbrt` is allowed) ↦ radical(b, p, q).
using RadicalRule = std::function<std::optional<ExprId>(ExprId base, int64_t p, int64_t q)>;

std::optional<ExprId> rewrite(ExprPool& pool, ExprId e, ExprId x, ExprId x_of, bool cbrt, const RadicalRule& radical,
                              Budget* budget) {
  using R = std::optional<ExprId>;
  Dependence depends(pool, x);
  return bottom_up<R>(
      e,
      [&](ExprId id) -> std::vector<ExprId> {
        if (id == x || depends.free_of(id)) return {};
        const ExprNode& node = pool.node(id);
        if (const auto* a = node.get_if<AddNode>()) return a->terms;
        if (const auto* m = node.get_if<MulNode>()) return m->factors;
        if (const auto* p = node.get_if<PowNode>()) {
          if (pool.kind(p->exponent) == NodeKind::Integer) return {p->base};
        }
        return {};
      },
      [&](ExprId id, const std::vector<const R*>& parts) -> R {
        if (id == x) return x_of;
        if (depends.free_of(id)) return id;
        std::vector<ExprId> done;
        for (const R* r : parts) {
          if (!*r) return std::nullopt;
          done.push_back(**r);
        }
        const ExprNode& node = pool.node(id);
        if (node.kind() == NodeKind::Add) return pool.add(std::move(done));
        if (node.kind() == NodeKind::Mul) return pool.mul(std::move(done));
        if (const std::optional<RadicalRead> r = read_radical(pool, id)) {
          // Euler's substitution knows square roots only: a cube root call
          // is none of its radicals.
          if (r->call && r->index == 3 && !cbrt) return std::nullopt;
          return radical(r->radicand, r->numerator, r->index);
        }
        if (const auto* p = node.get_if<PowNode>()) {
          if (pool.kind(p->exponent) == NodeKind::Rational) return std::nullopt;
          const auto* k = pool.node(p->exponent).get_if<IntegerNode>();
          if (k == nullptr || !k->value.fits_i64()) return std::nullopt;
          const int64_t kv = k->value.to_i64();
          if (kv < INT32_MIN || kv > INT32_MAX) return std::nullopt;
          return pool.pow(done.at(0), pool.integer_i64(kv));
        }
        return std::nullopt;
      },
      budget);
}

// The powers s^k, k ≥ 3, of a parameter that is the real cube root of r,
// carried back as r^q·cbrt(r)^(k − 3q) (3/4·x·cbrt(x), not 3/4·cbrt(x)^4).
void cube_root_powers(ExprPool& pool, ExprId I, ExprId s, ExprId r, SubstitutionMap& map, Budget* budget) {
  bottom_up<int>(
      I, [&](ExprId id) { return children(pool, id); },
      [&](ExprId id, const std::vector<const int*>&) {
        const auto* p = pool.node(id).get_if<PowNode>();
        const auto* k = p != nullptr && p->base == s ? pool.node(p->exponent).get_if<IntegerNode>() : nullptr;
        if (k != nullptr && k->value.fits_i64() && k->value.to_i64() >= 3) {
          map.emplace(id, root_power(pool, r, k->value.to_i64(), 3, true));
        }
        return 0;
      },
      budget);
}

// The integral in the parameter: the pole-free integrand h, and its answer
// carried back (param ↦ back, and its powers as cube_root_powers writes them
// when the parameter is the real cube root of cube_radicand), or the
// refusal that met h (the first, on h as simplified). Any failure of the
// inner operations leaves the answer absent.
struct ParameterIntegral {
  std::optional<ExprId> integrand;
  std::optional<ExprId> answer;
  std::optional<IntegrationError> refusal;
};

ParameterIntegral integrate_in_parameter(ExprPool& pool, ExprId g, ExprId x_of, ExprId param, ExprId back,
                                         std::optional<ExprId> cube_radicand, Budget* budget, IntegrationRun* run) {
  ParameterIntegral out;
  try {
    const ExprId dx = simplify(diff(x_of, param, pool, budget).value, pool, budget).value;
    const ExprId h = simplify(pool.mul({g, dx}), pool, budget).value;
    out.integrand = h;
    ExprId I;
    try {
      I = integrate(pool, h, param, budget, run).value;
    } catch (const IntegrationError& e) {
      out.refusal = e;
      // Products of sums with coefficients outside Q ((sqrt(2)·s + 1)·s)
      // are for neither the rules nor rational integration until expanded.
      I = integrate(pool, simplify_expanded(h, pool, budget).value, param, budget, run).value;
    }
    SubstitutionMap map{{param, back}};
    if (cube_radicand) cube_root_powers(pool, I, param, *cube_radicand, map, budget);
    out.answer = simplify(substitute(pool, I, map, budget), pool, budget).value;
  } catch (const AreaError&) {
    // No answer: the obstacle says what was reached.
  }
  return out;
}

bool holds_root_sum(const ExprPool& pool, ExprId e) {
  return search_dag(pool, e, [](ExprId, const ExprNode& n) {
    return n.kind() == NodeKind::RootSum ? SearchAnswer::Found : SearchAnswer::Look;
  });
}

// The parameter as a refusal shows it: `preferred` ("t"), or the first
// letter after it that names no symbol of f.
ExprId shown_parameter(ExprPool& pool, ExprId f, const char* preferred) {
  std::set<ExprId> symbols;
  collect_symbols(pool, f, symbols);
  std::set<std::string> taken;
  for (ExprId s : symbols) taken.insert(pool.node(s).as<SymbolNode>().name);
  std::string name = preferred;
  for (const char* other : {"t", "s", "u", "v", "w"}) {
    if (taken.count(name) == 0) break;
    name = other;
  }
  return pool.symbol(name, Domain::Real);
}

// A substitution that applied, named for a refusal: "the substitution t =
// {back}" and its integrand in the parameter, where that is a rational
// function over Q.
struct AppliedSubstitution {
  ExprId param;
  ExprId back;
  const char* preferred;
};

void write_obstacle(ExprPool& pool, ExprId f, const AppliedSubstitution& s, const ParameterIntegral& r,
                    SubstitutionObstacle& obstacle, Budget* budget) {
  // An integrand with a parameter (y/(x^2 + 1)·sqrt(x^2 + 1)) is no
  // rational function over Q in the parameter either: the refusals of the
  // other methods, which name its weight, say more.
  if (!expr_to_ratfn(pool, *r.integrand, s.param, budget)) return;
  const ExprId shown = shown_parameter(pool, f, s.preferred);
  const std::string t = message_text(pool, shown);
  const std::string back = message_text(pool, simplify(s.back, pool, budget).value);
  const std::string head = "the substitution " + t + " = " + back + " gives ∫ " +
                           rational_function_text(pool, substitute(pool, *r.integrand, {{s.param, shown}}), shown,
                                                  budget) +
                           " d" + t;
  obstacle.decisive = true;
  if (!r.answer) {
    obstacle.text = head + ", which is not answered (" + (r.refusal ? r.refusal->message() : "no answer") + ")";
    obstacle.remediation = r.refusal && r.refusal->remediation() != nullptr ? r.refusal->remediation()
                                                                            : kAlgebraicRemediation;
    return;
  }
  if (holds_root_sum(pool, *r.answer)) {
    obstacle.text = head + ", whose logarithmic part is a RootSum (its residues are algebraic numbers outside Q), "
                           "which the numeric check that every substitution's answer must pass cannot evaluate";
    obstacle.remediation = kSubstitutionRootSumRemediation;
    return;
  }
  obstacle.text = head + ", whose answer, with " + t + " = " + back + " put back, fails the check of its derivative " +
                  "against the integrand at sample points";
  const size_t bits = std::max(largest_number_bits(pool, f), largest_number_bits(pool, *r.answer));
  if (2 * bits + kRejudgeMargin > kMaxRejudgePrecision) {
    obstacle.text += ": it holds numbers of " + std::to_string(bits) + " bits, whose cancellation the check's " +
                     std::to_string(kMaxRejudgePrecision) + "-bit balls cannot resolve";
  }
  obstacle.remediation = kSubstitutionCheckRemediation;
}

// The answer of a substitution that applied, when it passes the check; else
// NotApplicable with the obstacle written. An answer holding a RootSum is
// not checked: no check evaluates one.
IntegrationAttempt checked_answer(ExprPool& pool, ExprId f, ExprId x, ExprId radicand, const AppliedSubstitution& s,
                                  const ParameterIntegral& r, const char* rule, SubstitutionObstacle* obstacle,
                                  Budget* budget) {
  if (r.answer && !holds_root_sum(pool, *r.answer) &&
      verify_genus0_by_sampling(pool, *r.answer, f, radicand, x, budget)) {
    return IntegrationDone{DerivedResult::with_step(*r.answer, DerivationStep{{}, rule, f, *r.answer})};
  }
  if (obstacle != nullptr && r.integrand) write_obstacle(pool, f, s, r, *obstacle, budget);
  return IntegrationNotApplicable{};
}

// b^(p/q) for the radicand b of a parameter w = b^(1/index): w^(p·index/q),
// absent unless q divides p·index and the exponent fits 32 bits.
std::optional<ExprId> power_of_parameter(ExprPool& pool, ExprId w, int64_t p, int64_t index, int64_t q) {
  const __int128 m = __int128(p) * index;
  if (m % q != 0) return std::nullopt;
  const __int128 k = m / q;
  if (k < INT32_MIN || k > INT32_MAX) return std::nullopt;
  return pool.pow(w, pool.integer_i64(int64_t(k)));
}

}  // namespace

std::optional<SingleRadical> find_single_radical(const ExprPool& pool, ExprId e, ExprId x) {
  std::vector<SingleRadical> found;
  for (ExprId id : radical_nodes(pool, e, [&](ExprId id) { return radical_at(pool, id, x).has_value(); }, nullptr)) {
    const SingleRadical r = *radical_at(pool, id, x);
    bool seen = false;
    for (const SingleRadical& s : found) seen = seen || (s.index == r.index && s.radicand == r.radicand);
    if (!seen) found.push_back(r);
  }
  if (found.size() != 1) return std::nullopt;
  return found[0];
}

bool verify_genus0_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId radicand, ExprId x, Budget* budget) {
  AntiderivativeCheck how;
  how.radicand = radicand;
  how.radicand_floor = 1e-6;
  return check_antiderivative(pool, F, f, x, how, budget);
}

namespace {

// The radicals of f over one radicand node, merged: x^(1/2) and x^(1/3) are
// powers of s = x^(1/6). Absent for none, for two radicands, or an index
// beyond 32 bits.
struct CommonRadical {
  SingleRadical radical;
  // Every radical a cbrt call: s is the real cube root.
  bool real_cube_root;
};
std::optional<CommonRadical> common_radical(const ExprPool& pool, ExprId f, ExprId x) {
  const std::vector<ExprId> radicals =
      radical_nodes(pool, f, [&](ExprId id) { return radical_at(pool, id, x).has_value(); }, nullptr);
  std::optional<SingleRadical> out;
  for (ExprId id : radicals) {
    const SingleRadical r = *radical_at(pool, id, x);
    if (!out) {
      out = r;
      continue;
    }
    if (out->radicand != r.radicand) return std::nullopt;
    const int64_t lcm = std::lcm(out->index, r.index);
    if (lcm > INT32_MAX) return std::nullopt;
    out->index = lcm;
  }
  const RootBranch branch = root_branch(pool, radicals);
  if (!out || branch == RootBranch::Mixed) return std::nullopt;
  return CommonRadical{*out, branch == RootBranch::RealCubeRoot};
}

}  // namespace

IntegrationAttempt algebraic_genus0_parametrize(ExprPool& pool, ExprId f, ExprId x, Budget* budget,
                                                IntegrationRun* run, SubstitutionObstacle* obstacle) {
  const std::optional<CommonRadical> common = common_radical(pool, f, x);
  if (!common || common->radical.index > INT32_MAX) return IntegrationNotApplicable{};
  const SingleRadical* rad = &common->radical;
  const std::optional<QRatFnPair> r = expr_to_ratfn(pool, rad->radicand, x, budget);
  if (!r) return IntegrationNotApplicable{};
  const QPoly N = trimmed(r->numerator), D = trimmed(r->denominator);
  const int64_t dn = qpoly_degree(N), dd = qpoly_degree(D);
  if (dn >= 2 || dd >= 2 || (dn != 1 && dd != 1) || dd < 0) return IntegrationNotApplicable{};
  const ExprId s = pool.fresh_symbol("$param_s", Domain::Real);
  const int64_t index = rad->index;
  const BigRat a0 = qpoly_coeff(N, 0), a1 = qpoly_coeff(N, 1), b0 = qpoly_coeff(D, 0), b1 = qpoly_coeff(D, 1);
  const ExprId S = pool.pow(s, n(pool, index));
  auto form = [&](const BigRat& c, const BigRat& d) {
    return pool.add({pool.mul({rational_to_expr(pool, c), S}), rational_to_expr(pool, d)});
  };
  const ExprId P = form(-BigRat(b0), a0);  // a0 − b0·s^n
  const ExprId R = form(b1, -BigRat(a1));  // b1·s^n − a1
  const ExprId x_of = pool.mul({P, pool.pow(R, n(pool, -1))});
  const RadicalRule radical = [&](ExprId b, int64_t p, int64_t q) -> std::optional<ExprId> {
    if (!is_radicand(pool, b, N, D, x, budget)) return std::nullopt;
    return power_of_parameter(pool, s, p, index, q);
  };
  const std::optional<ExprId> g = rewrite(pool, f, x, x_of, true, radical, budget);
  if (!g) return IntegrationNotApplicable{};
  const ExprId back = root_power(pool, rad->radicand, 1, index, common->real_cube_root);
  std::optional<ExprId> cube_radicand;
  if (common->real_cube_root) cube_radicand = rad->radicand;
  const ParameterIntegral in_s = integrate_in_parameter(pool, *g, x_of, s, back, cube_radicand, budget, run);
  return checked_answer(pool, f, x, rad->radicand, {s, back, "s"}, in_s, "algebraic_genus0_parametrize", obstacle,
                        budget);
}

IntegrationAttempt algebraic_genus0_euler(ExprPool& pool, ExprId f, ExprId x, Budget* budget, IntegrationRun* run,
                                          SubstitutionObstacle* obstacle) {
  const std::optional<SingleRadical> rad = find_single_radical(pool, f, x);
  if (!rad || rad->index != 2) return IntegrationNotApplicable{};
  const std::optional<QRatFnPair> r = expr_to_ratfn(pool, rad->radicand, x, budget);
  if (!r) return IntegrationNotApplicable{};
  const QPoly P = trimmed(r->numerator), D = trimmed(r->denominator);
  if (qpoly_degree(D) != 0 || qpoly_degree(P) != 2) return IntegrationNotApplicable{};
  const ExprId t = pool.fresh_symbol("$euler_t", Domain::Real);
  const BigRat c0 = qpoly_coeff(P, 0), c1 = qpoly_coeff(P, 1), c2 = qpoly_coeff(P, 2);
  if ((c1 * c1 - BigRat(BigInt(4)) * c0 * c2).sign() == 0) {
    if (obstacle != nullptr) {
      *obstacle = {true,
                   "the radicand " + message_text(pool, rad->radicand) +
                       " is a square, so its square root is |p(x)|, whose form changes at the root of p: no "
                       "substitution covers both sides",
                   kSquareRadicandRemediation};
    }
    return IntegrationNotApplicable{};
  }
  const ExprId T2 = pool.pow(t, n(pool, 2));
  const ExprId W0 = pool.func("sqrt", {rad->radicand});
  auto q = [&](const BigRat& v) { return rational_to_expr(pool, v); };
  ExprId x_of, W, back;
  if (std::optional<BigRat> root = exact_rational_sqrt(c2)) {
    // sqrt(P) = t − r·x.
    x_of = pool.mul({pool.add({T2, q(-BigRat(c0))}),
                     pool.pow(pool.add({pool.mul({q(BigRat(BigInt(2)) * *root), t}), q(c1)}), n(pool, -1))});
    W = simplify(pool.add({t, pool.mul({q(-BigRat(*root)), x_of})}), pool, budget).value;
    back = pool.add({W0, pool.mul({q(*root), x})});
  } else {
    // sqrt(P) = (x − x0)·t + s0 through a rational point (x0, s0) of
    // y² = P: x0 = 0 when c0 = s0², else a rational root of P (s0 = 0).
    // With d1 = P′(x0), x − x0 = (2·s0·t − d1)/(c2 − t²).
    BigRat x0(BigInt(0));
    std::optional<BigRat> s0 = exact_rational_sqrt(c0);
    if (!s0) {
      const std::vector<BigRat> roots = rational_roots(P, budget);
      if (roots.empty()) {
        if (obstacle != nullptr) {
          *obstacle = {false,
                       "Euler's substitution goes through a rational point of y^2 = " +
                           message_text(pool, rad->radicand) +
                           ", which it reads off a leading or constant coefficient that is the square of a rational, "
                           "or a rational root, and the radicand has none of these",
                       kEulerPointRemediation};
        }
        return IntegrationNotApplicable{};
      }
      x0 = roots[0];
      s0 = BigRat(BigInt(0));
    }
    const BigRat d1 = c1 + BigRat(BigInt(2)) * c2 * x0;
    const ExprId u = pool.mul({pool.add({pool.mul({q(BigRat(BigInt(2)) * *s0), t}), q(-BigRat(d1))}),
                               pool.pow(pool.add({q(c2), pool.mul({n(pool, -1), T2})}), n(pool, -1))});
    x_of = x0.sign() == 0 ? u : pool.add({q(x0), u});
    W = simplify(pool.add({pool.mul({u, t}), q(*s0)}), pool, budget).value;
    const ExprId shifted = x0.sign() == 0 ? x : pool.add({x, q(-BigRat(x0))});
    back = pool.mul({pool.add({W0, q(-BigRat(*s0))}), pool.pow(shifted, n(pool, -1))});
  }
  const QPoly one = qpoly_one();
  const RadicalRule radical = [&](ExprId b, int64_t p, int64_t qd) -> std::optional<ExprId> {
    if (!is_radicand(pool, b, P, one, x, budget)) return std::nullopt;
    return power_of_parameter(pool, W, p, 2, qd);
  };
  const std::optional<ExprId> g = rewrite(pool, f, x, x_of, false, radical, budget);
  if (!g) return IntegrationNotApplicable{};
  const ParameterIntegral in_t = integrate_in_parameter(pool, *g, x_of, t, back, std::nullopt, budget, run);
  return checked_answer(pool, f, x, rad->radicand, {t, back, "t"}, in_t, "algebraic_genus0_euler", obstacle, budget);
}

}  // namespace quorvane
