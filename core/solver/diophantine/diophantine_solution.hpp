// The answers and errors of the Diophantine solver: integer solutions (x, y)
// of one polynomial equation in two variables.
//
// Contract:
// - A DiophantineSolution is one of five shapes, in this order:
//   ParametricLinear (families of solutions, each a pair (x(t), y(t)) of
//   expressions in the parameter t, every integer t giving a solution and
//   every solution lying on some family), Finite (every solution, as points),
//   PellFundamental and PellGeneralized (the equation X² − D·Y² = N in the
//   solver's X, Y: D, N, the fundamental unit and one particular solution
//   from every class), NoSolution. Numbers are Integer nodes of the
//   equation's pool; the parameter is the Symbol "_t" of Domain Integer,
//   the same id for every answer in one pool, unless the equation or its
//   variables hold a symbol of that name: then it is a fresh Integer symbol
//   of the pool ("_t0", "_t1", ...), so a family never reads the user's
//   symbol as its parameter.
// - Pairs of ParametricLinear and Finite are in the caller's variable order
//   (x, y); pairs of the Pell shapes are (X, Y) of the equation they state,
//   X being the variable whose square has the positive coefficient.
// - DiophantineError (core/errors/area_error.hpp) carries the failures;
//   diophantine_error() writes their texts: "diophantine: {}" (Invalid),
//   "diophantine: coefficients must be rational integers",
//   "diophantine: unsupported: {}", "diophantine: no integer solution".
#pragma once

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"
#include "core/ntheory/integer_factor.hpp"

namespace quorvane {

using ExprPair = std::array<ExprId, 2>;

struct ParametricLinear {
  std::vector<ExprPair> families;  // (x(t), y(t)) each
  ExprId parameter;
};
struct Finite {
  std::vector<ExprPair> points;
};
struct PellFundamental {
  ExprId d;
  ExprPair fundamental;
};
struct PellGeneralized {
  ExprId d;
  ExprId n;
  std::vector<ExprPair> particulars;  // one per class, the first the least
  ExprPair unit;
};
struct NoSolution {};

using DiophantineSolution = std::variant<ParametricLinear, Finite, PellFundamental, PellGeneralized, NoSolution>;

// "parametric_linear", "finite", "pell_fundamental", "pell_generalized",
// "no_solution".
const char* diophantine_kind(const DiophantineSolution& s) noexcept;

// What the parameter's name must not capture: the equation and its two
// variables.
struct DiophantineInput {
  ExprId equation;
  ExprId x;
  ExprId y;
};

// The parameter of parametric answers: Symbol "_t", Domain Integer, or a
// fresh Integer symbol when `input` names a symbol "_t".
ExprId diophantine_parameter(ExprPool& pool, const DiophantineInput& input);

// The error of `kind` with its text ("diophantine: {detail}" for Invalid,
// "diophantine: unsupported: {detail}" for Unsupported; detail is ignored
// by the two variants without one).
DiophantineError diophantine_error(DiophantineErrorKind kind, const std::string& detail = {});

// The text of Unsupported when a documented cap stops a search: nothing is
// claimed about the solutions.
inline constexpr const char* kSearchBoundExceeded = "search bound exceeded";

// The factorisations the solver needs, each within a few seconds: the
// quadratic sieve takes composite parts of at most 180 bits (54 digits, about
// a second); ECM looks for factors of up to 40 bits in composite parts of at
// most 1024 bits, all its curves together about half a second (one search of
// a 1024-bit part), and what it leaves composite must fit the sieve; parts
// past 8192 bits (after trial division) are not tested for primality (a
// tenth of a second at that size).
inline constexpr FactorLimits kDiophantineFactorLimits{180, 40, 1024, 8192, 1'000'000};

}  // namespace quorvane
