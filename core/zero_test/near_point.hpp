// Values of an expression in a variable near a finite point: their signs at
// the point, whether they stay real near it, and their real and imaginary
// parts. Limits (which side of a cut an argument comes from) and series (the
// value of a call at the point of its expansion) ask this one reading.
//
// Contract:
// - sign_at_point(e): decide_sign of e with the variable at the point
//   (SignsNearPoint, decide_sign.hpp): proven or absent.
// - real_near_point(e): true only where e is real wherever the variable is
//   real and near the point, for every value its other symbols take in
//   their domains. Numbers, symbols not of Domain Complex (commuting: the
//   variable of a series may be complex), sums, products and integer powers of real
//   operands; a power to a non-integer real exponent of a real base that
//   the domains keep ≥ 0 or that is positive at the point; a call of real
//   arguments to a function with no branch cut (the table's branch_cuts
//   column: sin, exp, Γ, atan, and a function outside the table, f(x), read
//   as a real function), to one cut on the negative reals (log, sqrt) at an
//   argument positive at the point, or to one cut beyond ±1 (asin, acos) at
//   an argument inside (−1, 1) there; a constant (a node free of the
//   variable) whose value decide_sign reads as real (acos(−1), sqrt(0)).
//   Everything else (a function whose
//   cuts the table does not list, Piecewise, quantifiers, BigO) is not. A
//   value positive at the point is read as positive nearby only where it
//   cannot jump there: one that holds a step in the variable (floor, ceil,
//   round, sign, atan2 on its cut: the table's singularities) or a
//   Piecewise is not (floor(x) + 1/2 is 1/2 at 0 and −1/2 just below), and
//   the other real nodes are continuous where their value is finite.
// - parts(e): (re, im), expressions real near the point with e = re + i·im
//   there, or absent where the nodes do not allow reading them: a real node
//   is itself; sums and products of parts (at most kMaxComplexFactors
//   factors off the reals), integer powers up to ±kMaxPartsPower multiplied
//   out, a rational power of a real base negative at the point as
//   (−b)^q·(cos qπ + i·sin qπ) (the principal value), and calls by the
//   table's complex_parts column (exp, log and sqrt, branch_cuts.hpp). A
//   part that is 0 is the Integer 0 node.
// - Memo by id for the object's life (a chain's levels cost their distinct
//   nodes once); walks iterative, charged to the budget; new nodes stay in
//   the pool.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "core/base/budget.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/sign.hpp"
#include "core/primitive/branch_cuts.hpp"
#include "core/zero_test/decide_sign.hpp"

namespace quorvane {

class ValuesNearPoint {
 public:
  // Integer powers of a value off the reals are multiplied out by parts; past
  // this exponent the parts are not written.
  static constexpr int64_t kMaxPartsPower = 8;
  // Products of more factors off the reals than this are not read by parts.
  static constexpr size_t kMaxComplexFactors = 8;

  ValuesNearPoint(ExprPool& pool, ExprId var, ExprId point, Budget* budget = nullptr);

  std::optional<int8_t> sign_at_point(ExprId e) { return signs_.at_point(e); }
  bool real_near_point(ExprId e);
  std::optional<ComplexParts> parts(ExprId e);

  ExprPool& pool() { return pool_; }

 private:
  bool node_real(ExprId id, const ExprNode& node);
  bool positive_at_point(ExprId e);
  bool real_constant(ExprId e);
  bool may_jump(ExprId e);
  std::optional<ComplexParts> node_parts(ExprId id, const ExprNode& node, const std::vector<ExprId>& kids);
  std::optional<ComplexParts> power_parts(ExprId exponent, ComplexParts base);

  ExprPool& pool_;
  Budget* budget_;
  SignsNearPoint signs_;
  SignMemo domains_;
  Dependence depends_;
  std::unordered_map<ExprId, bool> jumps_;
  ExprId zero_;
  std::unordered_map<ExprId, bool> real_;
  std::unordered_map<ExprId, std::optional<ComplexParts>> parts_;
};

}  // namespace quorvane
