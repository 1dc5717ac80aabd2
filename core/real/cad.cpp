#include "core/real/cad.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "core/diff/diff.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/resultant.hpp"
#include "core/real/cad_error.hpp"
#include "core/roots/real_roots.hpp"

namespace quorvane {

namespace {

// Reads as the zero polynomial in x alone; anything that does not read at all
// counts as nonzero.
bool reads_as_zero(ExprId p, ExprId x, const ExprPool& pool, Budget* budget) {
  try {
    return UniPoly::from_symbolic(p, x, pool, budget).is_zero();
  } catch (const ConversionError&) {
    return false;
  }
}

ExprId resultant_in(ExprPool& pool, ExprId p, ExprId q, ExprId x, Budget* budget) {
  try {
    return resultant(pool, p, q, x, budget).value;
  } catch (const ResultantError& e) {
    throw cad_wrapping(CadErrorKind::Resultant, e);
  }
}

// The leading coefficient of p in x as a polynomial over `others`; absent when
// it is a constant (it never vanishes) or p is zero.
std::optional<ExprId> leading_coefficient(ExprId p, ExprId x, const std::vector<ExprId>& others, ExprPool& pool,
                                          Budget* budget) {
  std::vector<ExprId> vars{x};
  vars.insert(vars.end(), others.begin(), others.end());
  std::optional<MultiPoly> m;
  try {
    m = MultiPoly::from_symbolic(p, std::move(vars), pool, budget);
  } catch (const ConversionError& e) {
    throw cad_wrapping(CadErrorKind::Conversion, e);
  }
  if (m->is_zero()) return std::nullopt;
  // Variable 0 is the most significant, so the terms of highest degree in x
  // come last.
  std::vector<std::pair<ExponentKey, BigInt>> terms = m->terms();
  const auto degree_in_x = [](const ExponentKey& k) { return k.empty() ? 0u : k[0]; };
  const uint32_t top = degree_in_x(terms.back().first);
  std::vector<std::pair<ExponentKey, BigInt>> lc;
  for (auto& [key, c] : terms) {
    if (degree_in_x(key) != top) continue;
    ExponentKey rest(key.size() > 1 ? key.begin() + 1 : key.end(), key.end());
    while (!rest.empty() && rest.back() == 0) rest.pop_back();
    lc.emplace_back(std::move(rest), std::move(c));
  }
  MultiPoly l = MultiPoly::from_terms(others, lc);
  if (l.term_count() == 1 && l.key(0).empty()) return std::nullopt;
  return l.to_expr(pool);
}

// p over x and the other variables; absent when it does not read as an
// integer polynomial in them.
std::optional<MultiPoly> over_all(ExprId p, ExprId x, const std::vector<ExprId>& others, const ExprPool& pool,
                                  Budget* budget) {
  std::vector<ExprId> vars{x};
  vars.insert(vars.end(), others.begin(), others.end());
  try {
    return MultiPoly::from_symbolic(p, std::move(vars), pool, budget);
  } catch (const ConversionError&) {
    return std::nullopt;
  }
}

// A resultant vanishes identically when its two polynomials share a factor of
// positive degree in x (p and dp/dx do when p repeats one). Its zeros then no
// longer mark where roots meet; the resultant of the cofactors left after
// dividing out the gcd does. Absent when the inputs do not read as
// polynomials or share no factor.
std::optional<std::pair<ExprId, ExprId>> coprime_parts(ExprId p, ExprId q, ExprId x, const std::vector<ExprId>& others,
                                                       ExprPool& pool, Budget* budget) {
  std::optional<MultiPoly> a = over_all(p, x, others, pool, budget);
  std::optional<MultiPoly> b = over_all(q, x, others, pool, budget);
  if (!a || !b || a->is_zero() || b->is_zero()) return std::nullopt;
  std::optional<MultiPoly> g = MultiPoly::gcd(*a, *b);
  if (!g || g->is_constant_value(1)) return std::nullopt;
  std::optional<MultiPoly> ca = MultiPoly::divides(*a, *g);
  std::optional<MultiPoly> cb = MultiPoly::divides(*b, *g);
  if (!ca || !cb) return std::nullopt;
  return std::pair{ca->to_expr(pool), cb->to_expr(pool)};
}

bool is_zero_polynomial(ExprId r, ExprId x, const std::vector<ExprId>& others, const ExprPool& pool, Budget* budget) {
  std::optional<MultiPoly> m = over_all(r, x, others, pool, budget);
  return m && m->is_zero();
}

ExprId derivative(ExprId p, ExprId x, ExprPool& pool, Budget* budget) {
  try {
    return diff(p, x, pool, budget).value;
  } catch (const DiffError& e) {
    throw cad_wrapping(CadErrorKind::Diff, e);
  }
}

void append_new(std::vector<ExprId>& list, ExprId id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

std::vector<ExprId> cad_projection(const std::vector<ExprId>& polys, ExprId var, ExprPool& pool, Budget* budget) {
  if (polys.empty()) return {};
  std::set<ExprId> symbols{var};
  for (ExprId p : polys) collect_symbols(pool, p, symbols);
  symbols.erase(var);
  const std::vector<ExprId> others(symbols.begin(), symbols.end());

  std::vector<bool> zero(polys.size());
  for (size_t i = 0; i < polys.size(); ++i) zero[i] = reads_as_zero(polys[i], var, pool, budget);

  std::vector<ExprId> resultants;
  std::vector<ExprId> leading;
  for (size_t i = 0; i < polys.size(); ++i) {
    const ExprId d = derivative(polys[i], var, pool, budget);
    if (zero[i]) continue;
    if (!reads_as_zero(d, var, pool, budget)) {
      ExprId r = resultant_in(pool, polys[i], d, var, budget);
      if (is_zero_polynomial(r, var, others, pool, budget)) {
        // A repeated factor: the discriminant of the squarefree part, p over
        // gcd(p, dp/dx).
        if (auto parts = coprime_parts(polys[i], d, var, others, pool, budget)) {
          r = resultant_in(pool, parts->first, derivative(parts->first, var, pool, budget), var, budget);
        }
      }
      append_new(resultants, r);
    }
    for (size_t j = i + 1; j < polys.size(); ++j) {
      if (zero[j]) continue;
      ExprId r = resultant_in(pool, polys[i], polys[j], var, budget);
      if (is_zero_polynomial(r, var, others, pool, budget)) {
        if (auto parts = coprime_parts(polys[i], polys[j], var, others, pool, budget)) {
          r = resultant_in(pool, parts->first, parts->second, var, budget);
        }
      }
      append_new(resultants, r);
    }
    if (auto lc = leading_coefficient(polys[i], var, others, pool, budget)) leading.push_back(*lc);
  }

  std::vector<ExprId> out;
  out.reserve(resultants.size() + leading.size());
  for (ExprId r : resultants) {
    if (others.empty()) {
      out.push_back(r);
      continue;
    }
    try {
      out.push_back(poly_normal(r, others, pool, budget));
    } catch (const ConversionError& e) {
      throw cad_wrapping(CadErrorKind::Conversion, e);
    }
  }
  out.insert(out.end(), leading.begin(), leading.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

UniPoly squarefree_lcm(const std::vector<UniPoly>& polys, ExprId var) {
  if (polys.empty()) return UniPoly::constant(var, 1);
  UniPoly acc = polys[0].squarefree_part();
  for (size_t i = 1; i < polys.size(); ++i) acc = UniPoly::lcm(acc, polys[i].squarefree_part());
  return acc;
}

std::vector<RootInterval> cad_lift_samples(const std::vector<ExprId>& polys, ExprId var, const ExprPool& pool,
                                           Budget* budget) {
  std::vector<UniPoly> nonzero;
  for (ExprId p : polys) {
    try {
      UniPoly u = UniPoly::from_symbolic(p, var, pool, budget);
      if (!u.is_zero()) nonzero.push_back(std::move(u));
    } catch (const ConversionError& e) {
      throw cad_wrapping(CadErrorKind::Conversion, e);
    }
  }
  try {
    return isolate_real_roots(squarefree_lcm(nonzero, var).poly(), budget);
  } catch (const RealRootError& e) {
    throw cad_wrapping(CadErrorKind::RealRoot, e);
  }
}

}  // namespace quorvane
