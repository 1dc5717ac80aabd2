#include "core/solver/back_substitution.hpp"

#include <memory>
#include <string>
#include <utility>

#include "core/algebra/quadratic_tower.hpp"
#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/function_head.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

ExprId expr_neg(ExprPool& pool, ExprId e) { return pool.mul({pool.integer_i64(-1), e}); }

ExprId expr_div(ExprPool& pool, ExprId a, ExprId b) { return pool.mul({a, pool.pow(b, pool.integer_i64(-1))}); }

ExprId substituted_coefficient(ExprPool& pool, const GbPoly& f, size_t k, uint32_t j,
                               const std::vector<ExprId>& vars,
                               const std::vector<std::optional<ExprId>>& assignment) {
  std::vector<ExprId> terms;
  for (size_t t = 0; t < f.term_count(); ++t) {
    ExponentView e = f.exponents(t);
    if ((k < e.size() ? e[k] : 0) != j) continue;
    std::vector<ExprId> factors;
    if (!f.coefficient(t).is_one()) factors.push_back(rational_to_expr(pool, f.coefficient(t)));
    for (size_t i = 0; i < e.size(); ++i) {
      if (i == k || e[i] == 0) continue;
      ExprId value = assignment[i] ? *assignment[i] : vars[i];
      factors.push_back(e[i] == 1 ? value : pool.pow(value, pool.integer_i64(e[i])));
    }
    if (factors.empty()) {
      terms.push_back(pool.integer_i64(1));
    } else {
      terms.push_back(factors.size() == 1 ? factors[0] : pool.mul(std::move(factors)));
    }
  }
  if (terms.empty()) return pool.integer_i64(0);
  return terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
}

namespace {

using Element = QuadraticTower::Element;

// The field a branch's values live in, and the expression each generator
// stands for (the sqrt node the branch wrote for it).
struct TowerState {
  QuadraticTower field;
  std::vector<ExprId> generators;
};

struct Branch {
  std::shared_ptr<const TowerState> tower;
  std::vector<std::optional<ExprId>> values;
  std::vector<Element> exact;  // meaningful where values is set
};

// What a polynomial involves, computed once per call.
struct PolyShape {
  std::vector<size_t> variables;  // positions with a positive exponent in some term
  std::vector<uint32_t> degrees;  // per position
};

PolyShape shape_of(const GbPoly& f, size_t n) {
  PolyShape s;
  s.degrees.resize(n);
  for (size_t i = 0; i < n; ++i) {
    s.degrees[i] = f.degree_in(i);
    if (s.degrees[i] > 0) s.variables.push_back(i);
  }
  return s;
}

// The powers of a branch's values one evaluation needs, each made once:
// table[i][e - 1] = value_i^e.
class PowerTable {
 public:
  explicit PowerTable(const Branch& b) : b_(b), table_(b.exact.size()) {}
  const Element& operator()(size_t i, uint32_t e) {
    std::vector<Element>& p = table_[i];
    if (p.empty()) p.push_back(b_.exact[i]);
    while (p.size() < e) p.push_back(b_.tower->field.mul(p.back(), b_.exact[i]));
    return p[e - 1];
  }

 private:
  const Branch& b_;
  std::vector<std::vector<Element>> table_;
};

// The coefficients of x_k^0 … x_k^d of f at the branch's values (with
// `leading_only`, that of x_k^d alone, as the one entry), or (k absent) f's
// value there as the one entry; every other variable f involves must be
// assigned.
std::vector<Element> coefficients_at(const Branch& b, const GbPoly& f, std::optional<size_t> k, uint32_t d,
                                     bool leading_only, Budget* budget) {
  const QuadraticTower& field = b.tower->field;
  PowerTable power(b);
  std::vector<Element> c(k && !leading_only ? size_t(d) + 1 : 1);
  for (size_t t = 0; t < f.term_count(); ++t) {
    ExponentView e = f.exponents(t);
    if (leading_only && e[*k] != d) continue;
    charge(budget);
    Element term = field.from_rational(f.coefficient(t));
    for (size_t i = 0; i < e.size(); ++i) {
      if (e[i] == 0 || (k && i == *k)) continue;
      term = field.mul(term, power(i, e[i]));
    }
    Element& slot = c[k && !leading_only ? e[*k] : 0];
    slot = field.add(slot, term);
  }
  return c;
}

// Σ a_i · (product of the generators of bit set i), written with the
// generators' own expressions.
ExprId element_expr(ExprPool& pool, const TowerState& tower, const Element& a) {
  std::vector<ExprId> terms;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].is_zero()) continue;
    std::vector<ExprId> factors;
    if (i == 0 || !a[i].is_one()) factors.push_back(rational_to_expr(pool, a[i]));
    for (size_t k = 0; k < tower.generators.size(); ++k) {
      if (i >> k & 1) factors.push_back(tower.generators[k]);
    }
    terms.push_back(factors.size() == 1 ? factors[0] : pool.mul(std::move(factors)));
  }
  if (terms.empty()) return pool.integer_i64(0);
  return terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
}

struct Root {
  Element exact;
  ExprId expr;
};

// The roots of the branch's polynomial c_0 + c_1·x + c_2·x² (c_d ≠ 0), with
// the tower they live in (the branch's own, or it with √(b² − 4ac) adjoined);
// one root, −b/(2a), where b² − 4ac = 0.
std::vector<Root> roots_of(ExprPool& pool, const Branch& b, const GbPoly& f, size_t k, const std::vector<Element>& c,
                           const std::vector<ExprId>& vars, std::shared_ptr<const TowerState>& tower) {
  const QuadraticTower& field = tower->field;
  auto coeff_expr = [&](uint32_t j) { return substituted_coefficient(pool, f, k, j, vars, b.values); };
  if (c.size() == 2) {
    Element root = field.mul(field.neg(c[0]), *field.inv(c[1]));
    return {Root{std::move(root), expr_div(pool, expr_neg(pool, coeff_expr(0)), coeff_expr(1))}};
  }
  const ExprId a_expr = coeff_expr(2), b_expr = coeff_expr(1), c_expr = coeff_expr(0);
  const ExprId q = pool.mul({pool.integer_i64(2), a_expr});
  const ExprId minus_b_expr = expr_neg(pool, b_expr);
  const Element disc = field.sub(field.mul(c[1], c[1]), field.scale(field.mul(c[2], c[0]), BigRat::from_i64(4)));
  if (field.is_zero(disc)) {
    // A double root is one point: two equal roots would list every point
    // below it twice.
    Element root = field.mul(field.neg(c[1]), *field.inv(field.scale(c[2], BigRat::from_i64(2))));
    return {Root{std::move(root), expr_div(pool, minus_b_expr, q)}};
  }
  // Over Q, b² − 4ac as built. Over a tower it is written as its value in
  // the branch's field: built from values with radicals it may be a negative
  // rational in disguise (−4 where the branch holds (1 + √−3)/2), which a
  // floating-point evaluation puts on either side of sqrt's branch cut, so
  // its principal root would not be the one decided on.
  const ExprId discriminant =
      field.levels() == 0
          ? pool.add({pool.pow(b_expr, pool.integer_i64(2)),
                      expr_neg(pool, pool.mul({pool.integer_i64(4), a_expr, c_expr}))})
          : element_expr(pool, *tower, disc);
  Element s;
  ExprId s_expr;
  if (std::optional<Element> root = field.sqrt(disc)) {
    s = std::move(*root);
    // The root of a rational square is its non-negative root, the one sqrt
    // gives; any other square (a rational one included: 6 is (√-2·√-3)^2, and
    // the tower's root may be −√6) is written as the root the tower found.
    s_expr = QuadraticTower::rational_value(s) ? pool.func(FunctionHead::Sqrt, {discriminant})
                                               : element_expr(pool, *tower, s);
  } else {
    auto extended = std::make_shared<TowerState>(*tower);
    extended->field = field.adjoin(disc);
    s = extended->field.generator(extended->field.levels());
    s_expr = pool.func(FunctionHead::Sqrt, {discriminant});
    extended->generators.push_back(s_expr);
    tower = std::move(extended);
  }
  const QuadraticTower& k2 = tower->field;
  const Element minus_b = k2.neg(c[1]);
  const Element inv_2a = *k2.inv(k2.scale(c[2], BigRat::from_i64(2)));
  std::vector<Root> out;
  out.push_back(Root{k2.mul(k2.add(minus_b, s), inv_2a), expr_div(pool, pool.add({minus_b_expr, s_expr}), q)});
  out.push_back(Root{k2.mul(k2.sub(minus_b, s), inv_2a),
                     expr_div(pool, pool.add({minus_b_expr, expr_neg(pool, s_expr)}), q)});
  return out;
}

// The branch's next polynomial: the first that involves exactly one
// unassigned variable and whose leading coefficient in it does not vanish
// at the branch; with its variable and its coefficients there. That
// polynomial of a degree above 2 is SolverError::BackSubstitutionDegree.
struct Choice {
  size_t poly;
  size_t var;
  std::vector<Element> coefficients;
};

std::optional<Choice> choose(const Branch& b, const std::vector<GbPoly>& polys, const std::vector<PolyShape>& shapes,
                             Budget* budget) {
  for (size_t p = 0; p < polys.size(); ++p) {
    std::optional<size_t> open;
    bool single = true;
    for (size_t i : shapes[p].variables) {
      if (b.values[i]) continue;
      if (open) {
        single = false;
        break;
      }
      open = i;
    }
    if (!open || !single) continue;
    const uint32_t d = shapes[p].degrees[*open];
    if (d > 2) {
      // Only the leading coefficient decides: the others of a high degree
      // are never built.
      if (b.tower->field.is_zero(coefficients_at(b, polys[p], *open, d, true, budget)[0])) continue;
      throw SolverError(SolverErrorKind::BackSubstitutionDegree,
                        "back-substitution requires solving a degree-" + std::to_string(d) +
                            " univariate polynomial (only degree \u2264 2 is currently supported)");
    }
    std::vector<Element> c = coefficients_at(b, polys[p], *open, d, false, budget);
    if (b.tower->field.is_zero(c[d])) continue;
    return Choice{p, *open, std::move(c)};
  }
  return std::nullopt;
}

bool satisfies(const Branch& b, const std::vector<GbPoly>& required, Budget* budget) {
  for (const GbPoly& g : required) {
    if (!coefficients_at(b, g, std::nullopt, 0, false, budget)[0].empty()) return false;
  }
  return true;
}

BackSubstitution walk(ExprPool& pool, const std::vector<GbPoly>& polys, const std::vector<ExprId>& vars,
                      const std::vector<GbPoly>& required, Budget* budget) {
  const size_t n = vars.size();
  std::vector<PolyShape> shapes;
  shapes.reserve(polys.size());
  for (const GbPoly& f : polys) {
    if (f.n_vars() != n) contract_fail("back_substitute: a polynomial over another number of variables");
    shapes.push_back(shape_of(f, n));
  }
  std::vector<Branch> branches(1);
  branches[0].tower = std::make_shared<TowerState>();
  branches[0].values.resize(n);
  branches[0].exact.resize(n);
  for (size_t pass = 0; pass < n; ++pass) {
    std::vector<Branch> next;
    for (Branch& b : branches) {
      std::optional<Choice> choice = choose(b, polys, shapes, budget);
      if (!choice) return BackSubstitution{BackSubstitution::Kind::Stuck, {}};
      std::shared_ptr<const TowerState> tower = b.tower;
      for (Root& r : roots_of(pool, b, polys[choice->poly], choice->var, choice->coefficients, vars, tower)) {
        Branch child = b;
        child.tower = tower;
        child.values[choice->var] = r.expr;
        child.exact[choice->var] = std::move(r.exact);
        next.push_back(std::move(child));
      }
    }
    branches = std::move(next);
  }
  BackSubstitution out{BackSubstitution::Kind::Solved, {}};
  for (Branch& b : branches) {
    if (!satisfies(b, required, budget)) continue;
    std::vector<ExprId> solution;
    solution.reserve(n);
    for (const std::optional<ExprId>& v : b.values) {
      if (!v) contract_fail("all vars assigned");
      solution.push_back(*v);
    }
    out.solutions.push_back(std::move(solution));
  }
  if (out.solutions.empty() && n > 0) out.kind = BackSubstitution::Kind::Inconsistent;
  return out;
}

}  // namespace

BackSubstitution back_substitute(ExprPool& pool, const std::vector<GbPoly>& polys, const std::vector<ExprId>& vars,
                                 const std::vector<GbPoly>& required, Budget* budget) {
  if (vars.empty()) return BackSubstitution{BackSubstitution::Kind::Solved, {{}}};
  if (polys.empty()) return BackSubstitution{BackSubstitution::Kind::Stuck, {}};
  try {
    return walk(pool, polys, vars, required, budget);
  } catch (const LimitExceeded&) {
    Budget* caller = budget_or_current(budget);
    if (caller != nullptr && caller->exhausted()) throw;
    return BackSubstitution{BackSubstitution::Kind::Stuck, {}};  // past the tower's caps: undecided
  }
}

}  // namespace quorvane
