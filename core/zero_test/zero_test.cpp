#include "core/zero_test/zero_test.hpp"

#include <optional>
#include <set>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/kernel/queries.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"

namespace quorvane {

namespace {

Truth truth_of(bool b) { return b ? Truth::True : Truth::False; }

Truth structural_zero(ExprId id, const ExprPool& pool) {
  const ExprNode& n = pool.node(id);
  if (const auto* i = n.get_if<IntegerNode>()) return truth_of(i->value.is_zero());
  if (const auto* q = n.get_if<RationalNode>()) return truth_of(q->value.is_zero());
  return Truth::Unknown;
}

Truth exact_zero(ExprId id, const ExprPool& pool, Budget* budget) {
  const std::vector<ExprId> ids{id};
  if (std::optional<std::vector<BigRat>> q = exact_rational_values(pool, ids, budget)) {
    return truth_of((*q)[0].is_zero());
  }
  if (std::optional<SquareRoot> root = single_square_root(pool, ids)) {
    if (std::optional<std::vector<QuadraticNumber>> z = exact_quadratic_values(pool, ids, *root, budget)) {
      return truth_of((*z)[0].a.is_zero() && (*z)[0].b.is_zero());
    }
  }
  return Truth::Unknown;
}

Truth numeric_zero(ExprId id, const ExprPool& pool) {
  // A number's own enclosure holds zero only when the number is zero.
  if (const Truth t = structural_zero(id, pool); t != Truth::Unknown) return t;
  if (has_noncommutative_symbol(pool, id)) return Truth::Unknown;
  std::set<ExprId> symbols;
  collect_symbols(pool, id, symbols);
  const int samples = symbols.empty() ? 1 : 2;
  for (int s = 0; s < samples; ++s) {
    BallEvaluator eval(kZeroTestPrec);
    int64_t k = 0;
    for (ExprId sym : symbols) {
      // Positive, distinct per symbol and sample, with no small relation.
      const BigRat value(BigInt(int64_t{1009} + 37 * k + 211 * s), BigInt(int64_t{613} + 101 * s));
      eval.bind(sym, ArbBall::from_rational(value, kZeroTestPrec));
      ++k;
    }
    std::optional<ArbBall> ball = eval.eval(id, pool);
    // An unbounded enclosure (a real power of a negative base is the whole
    // line) holds zero without saying anything of the value.
    if (!ball || ball->has_nan() || !ball->rad().is_finite() || !ball->mid().is_finite()) return Truth::Unknown;
    if (!ball->contains_zero()) return Truth::False;
  }
  return Truth::True;
}

}  // namespace

Truth zero_test(ExprId id, const ExprPool& pool, ZeroStrength strength, Budget* budget) {
  switch (strength) {
    case ZeroStrength::Structural: return structural_zero(id, pool);
    case ZeroStrength::Exact: return exact_zero(id, pool, budget);
    case ZeroStrength::Numeric: return numeric_zero(id, pool);
  }
  return Truth::Unknown;
}

}  // namespace quorvane
