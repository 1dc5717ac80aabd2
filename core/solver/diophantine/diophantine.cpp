/*
 * Turns a polynomial equation in two variables into a description of its integer solutions. The
 * entry point converts the expression to a GbPoly, rejects coefficients that are not integers and
 * degrees above 2, then picks a method by total degree. Degree at most 1 is solved by the extended
 * gcd; degree 2 goes to a sum of two squares or a Pell-type equation, depending on the signs of
 * the two square coefficients. The checks must come first, since the helpers read only numerators
 * and only monomials of degree up to 2.
 */
#include "core/solver/diophantine/diophantine.hpp"

#include <array>
#include <utility>

#include "core/solver/diophantine/pell_equation.hpp"
#include "core/solver/diophantine/sum_of_two_squares.hpp"
#include "core/solver/poly_system.hpp"

namespace quorvane {

namespace {

// The integer coefficient of x^i·y^j (0 when absent).
BigInt coefficient(const GbPoly& p, uint32_t i, uint32_t j) {
  const std::array<uint32_t, 2> e{i, j};
  const BigRat* c = p.coefficient_of(ExponentView(e));
  return c == nullptr ? BigInt(0) : c->numerator();
}

[[noreturn]] void unsupported(const char* text) { throw diophantine_error(DiophantineErrorKind::Unsupported, text); }

DiophantineSolution solve_linear(ExprPool& pool, const DiophantineInput& input, const GbPoly& p) {
  const BigInt a = coefficient(p, 1, 0), b = coefficient(p, 0, 1), c = coefficient(p, 0, 0);
  // With a = b = 0 the gcd would be 0 and the exact divisions below undefined, so constants are
  // settled here.
  if (a.is_zero() && b.is_zero()) {
    if (c.is_zero()) unsupported("every integer pair is a solution");
    return NoSolution{};
  }
  // a·x0 + b·y0 = g with the least cofactors, those of the Euclidean
  // algorithm with truncated quotients.
  const BigInt::Gcdext e = BigInt::gcdext(a, b);
  const BigInt minus_c = -c;
  if (!minus_c.divisible_by(e.g)) return NoSolution{};
  // For 4x + 6y − 10 = 0: g = 2 with cofactors −1 and 1, k = 5, a1 = 2, b1 = 3, giving x = −5 +
  // 3t, y = 5 − 2t. Because a1 and b1 are coprime, steps of t reach every solution.
  const BigInt k = BigInt::divexact(minus_c, e.g);
  const BigInt a1 = BigInt::divexact(a, e.g), b1 = BigInt::divexact(b, e.g);
  const ExprId t = diophantine_parameter(pool, input);
  const ExprId x = pool.add({pool.integer(e.s * k), pool.mul({pool.integer(b1), t})});
  const ExprId y = pool.add({pool.integer(e.t * k), pool.mul({pool.integer_i64(-1), pool.integer(a1), t})});
  return ParametricLinear{{{x, y}}, t};
}

DiophantineSolution solve_quadratic(ExprPool& pool, const DiophantineInput& input, const GbPoly& p,
                                    Budget* budget) {
  if (!coefficient(p, 1, 1).is_zero() || !coefficient(p, 1, 0).is_zero() || !coefficient(p, 0, 1).is_zero()) {
    unsupported("quadratic with linear or xy terms is not implemented");
  }
  BigInt a = coefficient(p, 2, 0), c = coefficient(p, 0, 2), f = coefficient(p, 0, 0);
  // Degree 2 without an xy term means a or c is nonzero, so g is too.
  const BigInt g = BigInt::gcd(BigInt::gcd(a, c), f);
  a.divexact_by(g);
  c.divexact_by(g);
  f.divexact_by(g);
  if (a.is_zero() || c.is_zero()) unsupported("unrecognized binary quadratic shape");
  // Two negative coefficients work as well: −x² − y² + 5 = 0 has f/a = −5, hence x² + y² = 5.
  if (a.sign() == c.sign()) {
    if (a != c) unsupported("x\xC2\xB2 and y\xC2\xB2 must have equal coefficients for the ellipse case");
    if (!f.divisible_by(a)) return NoSolution{};
    return sum_of_two_squares(pool, -BigInt::divexact(f, a), budget);
  }
  // a·X² − D·Y² = N with X the variable of the positive square.
  const bool x_is_first = a.sign() > 0;
  // Both coefficients passed are positive: −2x² + y² − 1 = 0 is handed over as 1·X² − 2·Y² = 1
  // with X = y.
  DiophantineSolution s = x_is_first ? solve_pell(pool, input, a, -c, -f, budget)
                                   : solve_pell(pool, input, c, -a, -f, budget);
  if (auto* family = std::get_if<ParametricLinear>(&s); family != nullptr && !x_is_first) {
    // Families are given as (x(t), y(t)), whichever variable X is.
    for (ExprPair& pair : family->families) std::swap(pair[0], pair[1]);
  }
  return s;
}

}  // namespace

DiophantineSolution solve_diophantine(ExprPool& pool, ExprId equation, const std::vector<ExprId>& vars,
                                      Budget* budget) {
  if (vars.size() != 2) unsupported("exactly two variables are required");
  GbPoly p;
  try {
    p = expr_to_gbpoly(pool, equation, vars, budget);
  } catch (const SolverError& e) {
    throw diophantine_error(DiophantineErrorKind::Invalid, e.message());
  }
  // Without this test x/2 would be read as x, its denominator silently lost.
  for (size_t k = 0; k < p.term_count(); ++k) {
    if (!p.coefficient(k).is_integer()) throw diophantine_error(DiophantineErrorKind::NonIntegerCoefficients);
  }
  const uint64_t degree = p.total_degree();
  if (degree > 2) unsupported("degree > 2 is not supported");
  const DiophantineInput input{equation, vars[0], vars[1]};
  return degree == 2 ? solve_quadratic(pool, input, p, budget) : solve_linear(pool, input, p);
}

}  // namespace quorvane
