#include "core/integrate/algebraic/unit_log.hpp"

#include <utility>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/curves/find_order.hpp"
#include "core/curves/polynomial_pell.hpp"
#include "core/integrate/algebraic/genus1_log.hpp"
#include "core/integrate/algebraic/hermite_curve.hpp"
#include "core/integrate/algebraic/residues.hpp"
#include "core/kernel/queries.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

RatFn coefficient(const std::vector<RatFn>& f, size_t j) { return j < f.size() ? f[j] : RatFn(); }

// Λ with (log(A + B·y))′ = Λ·y: (A + B·y)′·(A − B·y)/c has no y-free part
// ((A^2 − B^2·P)′ = 0) and leaves (A·B′ − A′·B) + A·B·P′/(2P) over c.
RatFn unit_log_derivative(const QPoly& p, const PellSolution& unit) {
  const QPoly& a = unit.a;
  const QPoly& b = unit.b;
  const QPoly wronskian = qpoly_sub(qpoly_mul(a, qpoly_derivative(b)), qpoly_mul(qpoly_derivative(a), b));
  const QPoly two_p = qpoly_scale(p, BigRat::from_i64(2));
  const QPoly num = qpoly_add(qpoly_mul(two_p, wronskian), qpoly_mul(qpoly_mul(a, b), qpoly_derivative(p)));
  return RatFn(num, qpoly_scale(two_p, unit.c));
}

// G completed by the parts without residues that the reduction leaves above
// infinity (a polynomial f_0 part, the poles of order ≥ 2 of the y part);
// absent when the rest is no derivative of those (a rational y-free part with
// poles, a first- or second-kind differential).
std::optional<std::vector<RatFn>> complete_algebraic_part(const QPoly& p, std::vector<RatFn> g,
                                                          const std::vector<RatFn>& rest, Budget* budget) {
  g.resize(2);
  const RatFn r0 = coefficient(rest, 0);
  if (!r0.is_zero()) {
    if (qpoly_degree(r0.denominator()) != 0) return std::nullopt;
    g[0] = RatFn::add(g[0], RatFn(qpoly_integrate(r0.numerator()), r0.denominator()));
  }
  g[1] = RatFn::add(g[1], RatFn::from_poly(algebraic_part_at_infinity(p, coefficient(rest, 1), budget)));
  return g;
}

std::optional<InfinityUnitLog> unit_log_data(const QPoly& p, const std::vector<RatFn>& f, Budget* budget) {
  if (p.size() < 5 || (p.size() - 1) % 2 != 0 || f.size() > 2) return std::nullopt;
  const std::optional<uint64_t> genus = superelliptic_genus(2, p, budget);
  if (!genus || *genus < 1) return std::nullopt;
  const std::optional<CurveHermiteReduction> hr = hermite_reduce_on_curve(2, p, f, budget);
  if (!hr) return std::nullopt;
  const std::vector<RatFn>& rem = hr->remainder;
  if (!residues_at_places(2, p, rem, budget).empty() || !conjugate_pole_residues(2, p, rem, budget).empty()) {
    return std::nullopt;
  }
  const std::vector<PlaceResidue> infinity = residues_at_infinity(2, p, rem, budget);
  if (infinity.size() != 2 || !(infinity[0].residue + infinity[1].residue).is_zero()) return std::nullopt;
  const PellOutcome pell = solve_polynomial_pell(p, {}, budget);
  if (pell.stop != PellOutcome::Stop::Solved) return std::nullopt;
  const PellSolution& unit = pell.solution;
  const BigRat m = BigRat::from_i64(qpoly_degree(unit.a));
  const RatFn lambda = unit_log_derivative(p, unit);
  const AlgField field = AlgField::radical(2, p);
  std::vector<RatFn> target = f;
  target.resize(2);
  // A + B·y has residue −m at ∞₊ and m at ∞₋; the list does not say which
  // of its two places is ∞₊, so c = −r₊/m is one of ±r/m. The other sign
  // leaves residues ±2r above infinity, so at most one passes the exact
  // identity below.
  for (const BigRat& c : {infinity[0].residue / m, -(infinity[0].residue / m)}) {
    std::vector<RatFn> rest = rem;
    rest.resize(2);
    rest[1] = RatFn::sub(rest[1], RatFn::mul(RatFn::from_poly(QPoly{c}), lambda));
    std::optional<std::vector<RatFn>> g = complete_algebraic_part(p, hr->algebraic_part, rest, budget);
    if (!g) continue;
    const AlgField::Element log_part{RatFn(), RatFn::mul(RatFn::from_poly(QPoly{c}), lambda)};
    if (!field.eq(field.add(field.derivative(*g), log_part), target)) continue;
    return InfinityUnitLog{std::move(*g), c, unit.a, unit.b};
  }
  return std::nullopt;
}

}  // namespace

std::optional<InfinityUnitLog> infinity_unit_log(const QPoly& p, const std::vector<RatFn>& f, Budget* budget) {
  return unit_log_data(qpoly_trim(p), f, budget);
}

std::optional<ExprId> unit_log_answer(ExprPool& pool, const QPoly& poly, const std::vector<RatFn>& f, ExprId x,
                                      Budget* budget) {
  const QPoly p = qpoly_trim(poly);
  try {
    const std::optional<InfinityUnitLog> data = unit_log_data(p, f, budget);
    if (!data) return std::nullopt;
    const ExprId y = pool.func("sqrt", {qpoly_to_expr(pool, p, x)});
    const ExprId unit = pool.add({qpoly_to_expr(pool, data->a, x), pool.mul({qpoly_to_expr(pool, data->b, x), y})});
    const ExprId sum = pool.add({algebraic_part_expr(pool, data->algebraic_part, y, x),
                                 pool.mul({rational_to_expr(pool, data->log_coefficient), pool.func("log", {unit})})});
    const ExprId answer = simplify(sum, pool, budget).value;
    if (!verify_genus1_log(pool, answer, f, p, x, budget)) return std::nullopt;
    return answer;
  } catch (const LimitExceeded&) {
    // A size cap of a step (a Puiseux expansion, a power) ends this method
    // only; the caller's own budget running out ends the integration.
    if (exhausted(budget)) throw;
    return std::nullopt;
  }
}

}  // namespace quorvane
