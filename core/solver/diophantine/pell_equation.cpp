/*
 * Solves a·X² − D·Y² = N for positive a and D by dividing out common factors and then choosing a
 * case. N = 0 describes a pair of lines or the origin alone and needs no unit. For other N the
 * leading coefficient must reduce to 1 and D must not be a square; the unit found next is the
 * whole answer for N = 1 and otherwise feeds the search for one solution per class.
 */
#include "core/solver/diophantine/pell_equation.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "core/ntheory/pell.hpp"

namespace quorvane {

namespace {

ExprPair interned(ExprPool& pool, const IntegerPair& p) { return {pool.integer(p.x), pool.integer(p.y)}; }

[[noreturn]] void search_bound_exceeded() {
  throw diophantine_error(DiophantineErrorKind::Unsupported, kSearchBoundExceeded);
}

// a·X² = D·Y² (a, D > 0, gcd(a, D, 0) divided out).
DiophantineSolution zero_right_hand_side(ExprPool& pool, const DiophantineInput& input, const BigInt& a,
                                         const BigInt& d) {
  const BigInt g = BigInt::gcd(a, d);
  const std::optional<BigInt> u = BigInt::exact_sqrt(BigInt::divexact(a, g));
  const std::optional<BigInt> v = BigInt::exact_sqrt(BigInt::divexact(d, g));
  // X² = 2Y² has u = 1 but no integer v, so √2 being irrational leaves only the origin. 4X² = 9Y²
  // has u = 2, v = 3 and the families (3t, 2t) and (−3t, 2t).
  if (!u || !v) return Finite{{{pool.integer_i64(0), pool.integer_i64(0)}}};
  // u·X = ±v·Y with gcd(u, v) = 1: X = ±v·t, Y = u·t.
  const ExprId t = diophantine_parameter(pool, input);
  auto scaled = [&](const BigInt& c) { return pool.mul({pool.integer(c), t}); };
  ParametricLinear out{{}, t};
  if (*u == int64_t{1}) {
    out.families = {{scaled(*v), t}, {scaled(-*v), t}};
  } else if (*v == int64_t{1}) {
    out.families = {{t, scaled(*u)}, {t, scaled(-*u)}};
  } else {
    out.families = {{scaled(*v), scaled(*u)}, {scaled(-*v), scaled(*u)}};
  }
  return out;
}

}  // namespace

DiophantineSolution solve_pell(ExprPool& pool, const DiophantineInput& input, const BigInt& a, const BigInt& d,
                               const BigInt& n, Budget* budget) {
  // 3X² − 6Y² = −3 becomes X² − 2Y² = −1; the sign of N survives.
  const BigInt g = BigInt::gcd(BigInt::gcd(a, d), n);
  const BigInt a1 = BigInt::divexact(a, g), d1 = BigInt::divexact(d, g), n1 = BigInt::divexact(n, g);
  if (n1.is_zero()) return zero_right_hand_side(pool, input, a1, d1);
  const BigInt m = BigInt::gcd(a1, d1);
  // The left side is a multiple of m for all integers X and Y: 2X² − 6Y² is even and cannot equal
  // 3.
  if (!n1.divisible_by(m)) return NoSolution{};
  const BigInt a2 = BigInt::divexact(a1, m), d2 = BigInt::divexact(d1, m), n2 = BigInt::divexact(n1, m);
  if (a2 != int64_t{1}) {
    throw diophantine_error(
        DiophantineErrorKind::Unsupported,
        "Pell-type equation must reduce to x\xC2\xB2 - D\xC2\xB7y\xC2\xB2 = N (leading x\xC2\xB2 coefficient 1 after gcd)");
  }
  // For square D the left side factors over the integers and no nontrivial unit exists, so this
  // test must precede pell_unit.
  if (BigInt::exact_sqrt(d2)) {
    throw diophantine_error(DiophantineErrorKind::Unsupported, "no fundamental unit (D may be a perfect square)");
  }
  const std::optional<PellUnit> unit = pell_unit(d2, kPellMaxUnitSteps, budget);
  if (!unit) search_bound_exceeded();
  if (n2 == int64_t{1}) return PellFundamental{pool.integer(d2), interned(pool, unit->unit)};
  const PellLimits limits{kPellMaxClassSteps, kPellMaxClasses, kDiophantineFactorLimits};
  const std::optional<std::vector<IntegerPair>> classes = pell_classes(d2, n2, *unit, limits, budget);
  // An absent result means a limit was reached, which proves nothing, and must stay distinct from
  // an empty list.
  if (!classes) search_bound_exceeded();
  // Every class searched and none solvable: proven, the same answer as
  // the other kinds' proofs of no solution.
  if (classes->empty()) return NoSolution{};
  PellGeneralized out{pool.integer(d2), pool.integer(n2), {}, {}};
  for (const IntegerPair& c : *classes) out.particulars.push_back(interned(pool, c));
  out.unit = interned(pool, unit->unit);
  return out;
}

}  // namespace quorvane
