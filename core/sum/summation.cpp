#include "core/sum/summation.hpp"

#include <optional>
#include <utility>

#include "core/algebra/expr_qpoly.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/subs.hpp"
#include "core/simplify/engine.hpp"
#include "core/sum/gosper.hpp"
#include "core/sum/hypergeometric.hpp"
#include "core/sum/shift_normal_form.hpp"

namespace quorvane {

namespace {

ExprId simplified(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

ExprId minus(ExprPool& pool, ExprId a, ExprId b) {
  return pool.add({a, pool.mul({b, pool.integer_i64(-1)})});
}

// F with var replaced by value.
ExprId substituted(ExprPool& pool, ExprId f, ExprId var, ExprId value, Budget* budget) {
  return substitute(pool, f, SubstitutionMap{{var, value}}, budget);
}

ExprId antidifference(ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  const RatFnK ratio = hypergeometric_ratio(pool, term, k, budget);
  std::optional<RatFnK> certificate = gosper(ratio, budget);
  if (!certificate) throw SumError(SumErrorKind::NotGosperSummable, "sum: term is not Gosper-summable");
  const ExprId n = qpoly_to_expr(pool, certificate->num.coeffs(), k);
  const ExprId d = qpoly_to_expr(pool, certificate->den.coeffs(), k);
  const ExprId r = pool.mul({n, pool.pow(d, pool.integer_i64(-1))});
  return simplified(pool, pool.mul({term, r}), budget);
}

// The sign of an Integer, Rational or Float node's value (0 for a NaN);
// absent for every other node.
std::optional<int> number_sign(const ExprPool& pool, ExprId id) {
  if (const std::optional<BigRat> q = rational_value(pool, id)) return q->sign();
  if (const auto* f = pool.node(id).get_if<FloatNode>()) return f->value.sign();
  return std::nullopt;
}

// Whether e divides by zero (an Integer or a Float one), holds an infinite
// or NaN float, or holds ∞: such a term has no finite value, and the
// simplifier cancels u − u to 0 for it, which would verify any pair holding
// one.
bool holds_undefined_value(const ExprPool& pool, ExprId e) {
  if (holds_non_finite_float(pool, e)) return true;
  return search_dag(pool, e, [&](ExprId id, const ExprNode& n) {
    if (is_pos_infinity(pool, id)) return SearchAnswer::Found;
    if (n.kind() != NodeKind::Pow || number_sign(pool, n.as<PowNode>().base) != 0) return SearchAnswer::Look;
    const std::optional<int> exponent = number_sign(pool, n.as<PowNode>().exponent);
    return exponent && *exponent < 0 ? SearchAnswer::Found : SearchAnswer::Look;
  });
}

}  // namespace

DerivedResult gosper_indefinite(ExprPool& pool, ExprId term, ExprId k, Budget* budget) {
  const ExprId f = antidifference(pool, term, k, budget);
  return DerivedResult::with_step(f, DerivationStep{{}, "gosper_indefinite", term, f});
}

DerivedResult gosper_definite_telescope(ExprPool& pool, ExprId term, ExprId k, ExprId lo, ExprId hi,
                                        Budget* budget) {
  const ExprId f = antidifference(pool, term, k, budget);
  const ExprId h = simplified(pool, pool.add({hi, pool.integer_i64(1)}), budget);
  const ExprId f_hi = simplified(pool, substituted(pool, f, k, h, budget), budget);
  const ExprId f_lo = simplified(pool, substituted(pool, f, k, lo, budget), budget);
  // Equal values cancel even where the simplifier would keep both copies
  // (an antidifference undefined at the bound, unfolded numeric powers).
  const ExprId s =
      f_hi == f_lo ? simplified(pool, pool.integer_i64(0), budget) : simplified(pool, minus(pool, f_hi, f_lo), budget);
  return DerivedResult::with_step(s, DerivationStep{{}, "gosper_definite_telescope", term, s});
}

bool check_wz_pair(ExprPool& pool, ExprId f, ExprId g, ExprId n, ExprId k, Budget* budget) {
  if (holds_undefined_value(pool, simplified(pool, f, budget)) ||
      holds_undefined_value(pool, simplified(pool, g, budget))) {
    return false;
  }
  const ExprId k1 = simplified(pool, pool.add({k, pool.integer_i64(1)}), budget);
  const ExprId n1 = simplified(pool, pool.add({n, pool.integer_i64(1)}), budget);
  const ExprId f_shift = substituted(pool, f, n, n1, budget);
  const ExprId g_shift = substituted(pool, g, k, k1, budget);
  const ExprId left = minus(pool, f_shift, f);
  const ExprId right = minus(pool, g_shift, g);
  if (std::optional<bool> zero = is_zero_by_shift_normal_form(pool, minus(pool, left, right), budget); zero && *zero) {
    return true;
  }
  // The simplifier's forms, for what the rational reading takes for
  // independent atoms.
  return simplified(pool, left, budget) == simplified(pool, right, budget);
}

}  // namespace quorvane
