#include "core/matrix/zero_test.hpp"

#include <set>

#include "core/kernel/queries.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"

namespace quorvane {

bool vanishes_numerically(ExprId id, const ExprPool& pool) {
  // Scalars commute: a sample says nothing of entries that do not.
  if (has_noncommutative_symbol(pool, id)) return false;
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
    if (!ball || !ball->contains_zero()) return false;
  }
  return true;
}

bool is_zero_value(ExprId id, const ExprPool& pool) {
  return is_numeric_zero(pool, id) || vanishes_numerically(id, pool);
}

}  // namespace quorvane
