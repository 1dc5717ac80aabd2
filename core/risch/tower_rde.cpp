#include "core/risch/tower_rde.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/dense_poly.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/base/contract.hpp"
#include "core/risch/rational_rde.hpp"
#include "core/risch/rde_caps.hpp"
#include "core/risch/texpr_fraction.hpp"

namespace quorvane {

namespace {

const RatFnField kQx{};

// The ansatz box: powers of t 0 … 3 and of x 0 … 5, unknown k = 6·i + j.
constexpr uint64_t kBoxTPowers = 4;
constexpr uint64_t kBoxXPowers = 6;

int64_t tower_input_degree(const TExpr& a) {
  int64_t top = std::max(poly_degree(kQx, a.numerator()), poly_degree(kQx, a.denominator()));
  for (const TPoly* p : {&a.numerator(), &a.denominator()}) {
    for (const RatFn& c : *p) top = std::max({top, qpoly_degree(c.numerator()), qpoly_degree(c.denominator())});
  }
  return top;
}

// A polynomial in t (the numerator of a TExpr over M) times M / den.
TPoly over_common_denominator(const TPoly& num, const TPoly& den, const TPoly& m) {
  return poly_mul(kQx, num, poly_divrem(kQx, m, den).quotient);
}

// r's numerator times Λ / den(r): a polynomial in x.
QPoly over_common_x_denominator(const RatFn& r, const QPoly& lambda) {
  return qpoly_mul(r.numerator(), qpoly_quo(lambda, r.denominator()));
}

FlintMpoly monomial(const MpolyCtxRef& ctx, uint64_t t_power, uint64_t x_power) {
  FlintMpoly m(ctx);
  const uint64_t exps[2] = {t_power, x_power};
  m.push_term(BigInt(1), exps);
  m.finish_terms();
  return m;
}

// The equations Σ c_k·P_k = R, one row per monomial t^i·x^j that occurs,
// ascending in t and then in x.
TowerLinearEquations equations_of_monomials(const std::vector<FlintMpoly>& ps, const FlintMpoly& r) {
  std::map<std::pair<uint64_t, uint64_t>, size_t> row_of;
  std::vector<uint64_t> exps;
  auto each_term = [&](const FlintMpoly& p, auto&& visit) {
    for (size_t k = 0; k < p.length(); ++k) {
      p.term_exponents(k, exps);
      visit(std::make_pair(exps[0], exps[1]), k);
    }
  };
  for (const FlintMpoly& p : ps) each_term(p, [&](auto key, size_t) { row_of.emplace(key, 0); });
  each_term(r, [&](auto key, size_t) { row_of.emplace(key, 0); });
  size_t next = 0;
  for (auto& entry : row_of) entry.second = next++;
  TowerLinearEquations out;
  out.rows.assign(row_of.size(), std::vector<BigRat>(ps.size()));
  out.rhs.assign(row_of.size(), BigRat());
  for (size_t col = 0; col < ps.size(); ++col) {
    each_term(ps[col], [&](auto key, size_t k) { out.rows[row_of.at(key)][col] = BigRat(ps[col].term_coeff(k)); });
  }
  each_term(r, [&](auto key, size_t k) { out.rhs[row_of.at(key)] = BigRat(r.term_coeff(k)); });
  return out;
}

// The search of solve_tower_rde. For a candidate h (a polynomial in t and x)
// the images L_k = D(m_k/h) + f·m_k/h of the box monomials m_k = x^j·t^i
// share the denominator Wd·h²·Fd (w = Wn/Wd the level's datum, f = Fn/Fd),
// so Σ c_k·L_k = Gn/Gd becomes Σ c_k·N_k·Gd = Gn·Wd·h²·Fd in Z[t, x], with
// N_k = δ(m_k)·h·Fd + m_k·(Fn·h·Wd − δ(h)·Fd) and δ = Wd·D. These equations
// are equivalent to those over the reduced images (each is a nonzero
// multiple of the other), so they have the same solutions, and elimination
// with free unknowns zero picks the same one: the pivot columns are those
// independent of the columns before them, a property of the solution space.
template <class Level>
std::optional<TExpr> search_box(const Level& level, const TExpr& f, const TExpr& g, Budget* budget) {
  const TExpr dg = cleared_denominator(g), df = cleared_denominator(f);
  std::vector<TExpr> candidates;
  for (TExpr h : {TExpr::from_i64(1), dg, df, TExpr::mul(dg, df), TExpr::mul(dg, dg), TExpr::mul(TExpr::mul(dg, dg), df),
                  TExpr::mul(dg, TExpr::mul(df, df))}) {
    if (candidates.empty() || !(candidates.back() == h)) candidates.push_back(std::move(h));
  }
  const MpolyCtxRef ctx = bivariate_context();
  const ClearedPoly datum = clear_denominators(TPoly{level.datum()}, ctx);
  auto delta = [&](const FlintMpoly& p) { return scaled_tower_derivation(Level::kKind, datum, p); };
  const TExprFraction ff = texpr_to_fraction(f, ctx), gf = texpr_to_fraction(g, ctx);
  std::vector<FlintMpoly> box;
  for (uint64_t i = 0; i < kBoxTPowers; ++i) {
    for (uint64_t j = 0; j < kBoxXPowers; ++j) box.push_back(monomial(ctx, i, j));
  }
  for (const TExpr& candidate : candidates) {
    if (candidate.is_zero()) continue;
    // A candidate's products in Z[t, x] can take long: poll at every one.
    charge(budget, box.size());
    poll(budget);
    // The candidate is a polynomial: h is it up to a constant factor, which
    // scales the basis and not its span.
    const FlintMpoly h = clear_denominators(candidate.numerator(), ctx).poly;
    const FlintMpoly h_fd = FlintMpoly::mul(h, ff.den);
    const FlintMpoly shift =
        FlintMpoly::sub(FlintMpoly::mul(ff.num, FlintMpoly::mul(h, datum.scale)), FlintMpoly::mul(delta(h), ff.den));
    std::vector<FlintMpoly> columns;
    columns.reserve(box.size());
    for (const FlintMpoly& m : box) {
      const FlintMpoly n = FlintMpoly::add(FlintMpoly::mul(delta(m), h_fd), FlintMpoly::mul(m, shift));
      columns.push_back(FlintMpoly::mul(n, gf.den));
    }
    const FlintMpoly rhs = FlintMpoly::mul(gf.num, FlintMpoly::mul(datum.scale, FlintMpoly::mul(h, h_fd)));
    TowerLinearEquations eq = equations_of_monomials(columns, rhs);
    std::optional<std::vector<BigRat>> c =
        solve_linear_system_q(std::move(eq.rows), std::move(eq.rhs), box.size(), budget);
    if (!c) continue;
    // y = Σ c_k·m_k / h, brought to integers by the lcm of the c_k's
    // denominators.
    const BigInt scale = denominator_lcm(*c);
    const std::vector<BigInt> integral = scaled_numerators(*c, scale);
    FlintMpoly numerator(ctx);
    for (size_t k = 0; k < box.size(); ++k) {
      if (integral[k].is_zero()) continue;
      const uint64_t exps[2] = {k / kBoxXPowers, k % kBoxXPowers};
      numerator.push_term(integral[k], exps);
    }
    numerator.finish_terms();
    const TExpr y = texpr_from_fraction({std::move(numerator), FlintMpoly::mul(h, FlintMpoly::constant(ctx, scale))});
    if (TExpr::add(level.derivative(y), TExpr::mul(f, y)) == g) return y;
  }
  return std::nullopt;
}

bool is_free_of_t(const TExpr& a) { return a.numerator().size() <= 1 && a.denominator().size() == 1; }

// k when a's denominator is t^k.
std::optional<size_t> laurent_shift(const TExpr& a) {
  const TPoly& den = a.denominator();
  for (size_t i = 0; i + 1 < den.size(); ++i) {
    if (!den[i].is_zero()) return std::nullopt;
  }
  return den.size() - 1;
}

// The exponential level with f free of t and g = Σ g_i·t^i, i ≥ −k: the
// components y_i′ + (f + i·η′)·y_i = g_i, each decided over Q(x).
RdeResult<TExpr> solve_laurent(const ExpTowerField& level, const TExpr& f, const TExpr& g, size_t k,
                               Budget* budget) {
  const RatFn f0 = f.is_zero() ? RatFn() : f.numerator()[0];
  TPoly numerator;
  numerator.reserve(g.numerator().size());
  for (size_t power = 0; power < g.numerator().size(); ++power) {
    const RatFn& gi = g.numerator()[power];
    if (gi.is_zero()) {
      numerator.emplace_back();
      continue;
    }
    charge(budget);
    const int64_t i = static_cast<int64_t>(power) - static_cast<int64_t>(k);
    const RatFn fi = RatFn::add(f0, RatFn::mul(RatFn::constant(i), level.eta_prime()));
    RdeResult<PolyFraction<QPoly>> yi = solve_rational_rde_general(fi.numerator(), fi.denominator(), gi.numerator(),
                                                                   gi.denominator(), budget);
    if (!yi.is_solved()) return RdeResult<TExpr>::no_solution();
    const PolyFraction<QPoly>& y = yi.value();
    numerator.emplace_back(y.numerator, y.denominator);
  }
  return RdeResult<TExpr>::solved(TExpr(std::move(numerator), g.denominator()));
}

template <class Level>
RdeResult<TExpr> solve_on_level(const Level& level, const TExpr& f, const TExpr& g, Budget* budget) {
  check_tower_rde_degree(std::max(tower_input_degree(f), tower_input_degree(g)));
  if (g.is_zero()) return RdeResult<TExpr>::solved(TExpr());
  if constexpr (Level::kKind == TowerLevelKind::Exp) {
    if (is_free_of_t(f)) {
      if (std::optional<size_t> k = laurent_shift(g)) {
        RdeResult<TExpr> y = solve_laurent(level, f, g, *k, budget);
        if (y.is_solved() && !(TExpr::add(level.derivative(y.value()), TExpr::mul(f, y.value())) == g)) {
          contract_fail("solve_tower_rde: a solution of the Laurent components solves the equation");
        }
        return y;
      }
    }
  }
  std::optional<TExpr> y = search_box(level, f, g, budget);
  return y ? RdeResult<TExpr>::solved(std::move(*y)) : RdeResult<TExpr>::undecided();
}

}  // namespace

TPoly tower_poly_lcm(const TPoly& a, const TPoly& b) { return std::move(*poly_try_lcm(kQx, a, b)); }

TExpr cleared_denominator(const TExpr& t) {
  QPoly l = qpoly_one();
  for (const TPoly* p : {&t.numerator(), &t.denominator()}) {
    for (const RatFn& c : *p) l = qpoly_lcm(l, c.denominator());
  }
  return TExpr(poly_scale(kQx, t.denominator(), RatFn::from_poly(l)), TPoly{RatFn::constant(1)});
}

TowerLinearEquations rde_linear_equations(const std::vector<TExpr>& ls, const TExpr& g) {
  TPoly m{RatFn::constant(1)};
  for (const TExpr& l : ls) m = tower_poly_lcm(m, l.denominator());
  m = tower_poly_lcm(m, g.denominator());
  std::vector<TPoly> ns;
  ns.reserve(ls.size());
  size_t length = 0;
  for (const TExpr& l : ls) {
    ns.push_back(over_common_denominator(l.numerator(), l.denominator(), m));
    length = std::max(length, ns.back().size());
  }
  const TPoly r = over_common_denominator(g.numerator(), g.denominator(), m);
  length = std::max(length, r.size());

  TowerLinearEquations out;
  const RatFn zero;
  for (size_t power = 0; power < length; ++power) {
    auto coefficient = [&](const TPoly& p) -> const RatFn& { return power < p.size() ? p[power] : zero; };
    QPoly lambda = qpoly_one();
    for (const TPoly& n : ns) lambda = qpoly_lcm(lambda, coefficient(n).denominator());
    lambda = qpoly_lcm(lambda, coefficient(r).denominator());
    std::vector<QPoly> ps;
    ps.reserve(ns.size());
    size_t width = 0;
    for (const TPoly& n : ns) {
      ps.push_back(over_common_x_denominator(coefficient(n), lambda));
      width = std::max(width, ps.back().size());
    }
    const QPoly s = over_common_x_denominator(coefficient(r), lambda);
    width = std::max(width, s.size());
    for (size_t i = 0; i < width; ++i) {
      std::vector<BigRat> row;
      row.reserve(ps.size());
      for (const QPoly& p : ps) row.push_back(qpoly_coeff(p, static_cast<int64_t>(i)));
      out.rows.push_back(std::move(row));
      out.rhs.push_back(qpoly_coeff(s, static_cast<int64_t>(i)));
    }
  }
  return out;
}

RdeResult<TExpr> solve_tower_rde(const ExpTowerField& level, const TExpr& f, const TExpr& g, Budget* budget) {
  return solve_on_level(level, f, g, budget);
}

RdeResult<TExpr> solve_tower_rde(const LogTowerField& level, const TExpr& f, const TExpr& g, Budget* budget) {
  return solve_on_level(level, f, g, budget);
}

}  // namespace quorvane
