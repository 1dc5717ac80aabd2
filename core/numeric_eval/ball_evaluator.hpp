// Interval evaluation of pool expressions in ball arithmetic.
//
// Contract:
// - The evaluator owns the balls bound to symbol ids; it holds no pool. Each
//   evaluation reads the pool it is given and changes nothing.
// - eval is a walk of the kernel (core/kernel/walk.hpp) with a memo by id
//   and mode (value or truth), so depth is bounded by memory and a shared
//   sub-expression is evaluated once per call. The memo asks for room as it
//   grows (GrowthRoom, core/base/memory_room.hpp): a DAG whose balls would
//   not fit in the memory left throws AllocationRefused (MemoryError).
// - Every returned ball encloses the exact value of the expression for every
//   choice of the symbols' values in their balls. Whatever cannot be
//   enclosed (an unbound symbol, an unsupported node or function, a domain
//   violation, a NaN corner) makes the result absent.
// - A one-argument call is enclosed by its table row's numeric_ball, a call
//   of several by its numeric_ball_general (the incomplete elliptic
//   integrals F, E and Π, atan2, min, max), for every row that has one
//   (absent where the enclosure is: outside the domain, a ball that may hold
//   a pole); every other call is absent. A call proven not real (see
//   eval_reading) is read by the row's cuts, and where the table describes
//   none, by its singularity at 1 (K and E are not real past 1).
// - The step functions (sign, floor, ceil, round) of a ball over a step are
//   decided exactly where their argument has an exact rational reading
//   (exact_value.hpp): ceil(10^400/10^398) is 100 at every precision.
// - A power whose base's ball holds 0 and has no power (x − 2 at an exact
//   2 under 2/3: the rounding terms reach below 0) is exactly 0 where the
//   base's exact rational reading (exact_value.hpp, exact bindings as their
//   rationals) is 0 and the exponent's ball lies above 0.
// - Relations between balls are decided only when the balls settle them for
//   every value they hold (disjoint, or exact and equal); otherwise they are
//   unknown. A Piecewise takes the hull of every branch that may apply.
// - Numbers become balls at the evaluator's precision (see check_ball_precision
//   for the limits); a bound symbol keeps its own ball's precision.
// - keep_results() makes the memo outlive one eval: every later eval reuses
//   the values of the nodes earlier ones reached, until a bind drops them
//   all. Such an evaluator is no longer safe to share between threads.
// - eval_tightening evaluates at the precision asked, climbs to it from 128
//   bits where a binding has a radius, and goes past it only where the ball
//   falls short of its accuracy (see there).
// - A comparison or Not with a missing argument is a ContractViolation
//   ("index out of bounds: ..."); an id outside the pool "ExprPool: ExprId out of range".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/ball/arb_ball.hpp"
#include "core/ball/extended_interval.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

class BallEvaluator {
 public:
  enum class Truth : uint8_t { False = 0, True = 1, Unknown = 2 };

  explicit BallEvaluator(uint32_t prec);
  ~BallEvaluator();
  BallEvaluator(BallEvaluator&&) noexcept;
  BallEvaluator& operator=(BallEvaluator&&) noexcept;

  // Binds a ball to an id; a later bind of the same id replaces it.
  void bind(ExprId id, ArbBall ball);
  // Keeps node values from one eval to the next (see the contract).
  void keep_results();
  // How many node values are kept, and dropping them (they are computed
  // again when needed): a caller bounds the memory they take.
  size_t kept_count() const noexcept;
  void drop_kept_results();

  // The Budget, when given, is charged a unit per node evaluated.
  std::optional<ArbBall> eval(ExprId expr, const ExprPool& pool, Budget* budget = nullptr) const;
  // eval's ball, and where there is none whether the value is proven not
  // real: a call on its function's cut along the real line (log and sqrt of
  // a ball below 0, asin or acos of one past ±1), a ball below 0 to an exact
  // exponent that is no integer, or anything built on such a value (the
  // point evaluators' NaN, which a number past the double range taken for 0
  // would hide: sqrt(−10^-400)). Where no ball holds the value, an interval
  // of the extended line may (extended_interval.hpp): one past MPFR's
  // exponent range (exp(10^20) in [M, +∞], its reciprocal in [0, 1/M],
  // atan of it a ball round π/2), taken through every operation and every
  // function with the table's extended_enclosure column, or the IEEE
  // infinity of a pole at an exact point (log of an exact 0 is −∞).
  struct Reading {
    std::optional<ArbBall> ball;
    bool not_real = false;
    std::optional<ExtendedInterval> interval;
  };
  Reading eval_reading(ExprId expr, const ExprPool& pool, Budget* budget = nullptr) const;
  // eval's ball at the precision asked, prec(), and higher only where that
  // falls short. With no binding, or every binding exact and of prec() bits
  // or more, the first step is prec(). Otherwise it is 128 bits or the
  // bindings' highest precision (every operation on a bound ball runs at its
  // precision), or prec() when lower, doubled up to prec(): the bindings'
  // radii or precision, not the working precision, bound the result there,
  // and more bits would buy nothing but time (Gamma at 300,000 bits takes
  // half a minute inside one Arb call). In the first case, past prec() the
  // precision doubles, up to 4·prec() (and the user precision cap), while
  // the ball is not within 32 bits of prec()'s accuracy (its radius above
  // 2^(32 − prec) of its midpoint, or of 1 for a ball holding 0:
  // cancellation). The steps stop once a doubling no longer halves the
  // radius, at an exact ball, and at a step at prec() or above without a
  // ball; a step below prec() without a ball goes on to the next. The last
  // ball comes back at prec() or above. The Budget is charged per node and
  // polled between steps. The kept results (keep_results) are not used.
  std::optional<ArbBall> eval_tightening(ExprId expr, const ExprPool& pool, Budget* budget = nullptr) const;
  Truth eval_predicate(ExprId id, const ExprPool& pool, Budget* budget = nullptr) const;
  // The midpoint of eval as a double (to nearest), or absent.
  std::optional<double> eval_midpoint(ExprId id, const ExprPool& pool) const;

  uint32_t prec() const noexcept { return prec_; }
  const ArbBall* binding(ExprId id) const;

 private:
  struct KeptResults;

  std::unordered_map<ExprId, ArbBall> bindings_;
  uint32_t prec_;
  mutable std::unique_ptr<KeptResults> kept_;
};

// The truth of a relation node between constants (ExprPool's kernel Truth):
// both sides evaluated in balls with no symbol bound, at 128 bits and again
// at 512 and 2048 while the balls overlap; decided only when the balls settle
// it (BallEvaluator::eval_predicate), Unknown otherwise, for any other node,
// and wherever a side has no ball (decide_constant_relation, in the zero
// test, goes on from there). The Budget is charged per node.
Truth decide_relation_in_balls(const ExprPool& pool, ExprId relation, Budget* budget = nullptr);

}  // namespace quorvane
