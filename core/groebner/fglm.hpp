// FGLM: the reduced Lex basis of a zero-dimensional ideal from its reduced
// Grevlex basis, by linear algebra in the quotient ring instead of Lex
// Buchberger.
//
// Contract:
// - fglm(G, n) takes a reduced Grevlex Groebner basis G in n variables (every
//   element with n exponents) and returns the reduced Lex basis of the same
//   ideal, its elements in the order found (increasing Lex leading monomial)
//   minus those interreduction removes; [1] for the unit ideal; a copy of G
//   when n <= 1. It gives up (absent), and the caller falls back to Lex
//   Buchberger, when the ideal is not zero-dimensional, when a standard
//   monomial has degree 50 or more, when the quotient has more than
//   kMaxFglmDimension standard monomials, or when more than D*(n + 2) + 200
//   candidates would be taken.
// - Arithmetic is exact over Q; the normal forms come from the fraction-free
//   engine and are rescaled exactly. Which candidates are independent is
//   decided modulo a word prime (certain for an independent one), and the
//   coefficients of the dependent ones come from one exact solve that also
//   confirms them; when it does not, the exact elimination decides again.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/flint/integer.hpp"
#include "core/base/budget.hpp"
#include "core/groebner/gb_poly.hpp"

namespace quorvane {

// The largest quotient dimension fglm works in (its elimination stores up to
// D rows of D rationals).
inline constexpr size_t kMaxFglmDimension = 5000;
// Standard monomials of this degree make normal_set give up.
inline constexpr uint32_t kMaxNormalSetDegree = 50;

// True when every variable has a pure power among the Grevlex leading
// monomials of G's nonzero elements (n = 0: true).
bool is_zero_dimensional(const std::vector<GbPoly>& G, size_t n);

// The standard monomials of G (divisible by no Grevlex leading monomial),
// ascending under Grevlex; absent when one has degree kMaxNormalSetDegree or
// more, or when there are more than kMaxFglmDimension of them.
std::optional<std::vector<std::vector<uint32_t>>> normal_set(const std::vector<GbPoly>& G, size_t n);

// Every exponent vector of length n and total degree d, ascending in
// variable 0 first (n = 2, d = 2: (0, 2), (1, 1), (2, 0)).
std::vector<std::vector<uint32_t>> monomials_of_degree(uint32_t d, size_t n);

struct ExponentHash {
  size_t operator()(const std::vector<uint32_t>& e) const noexcept;
};
using PositionIndex = std::unordered_map<std::vector<uint32_t>, size_t, ExponentHash>;

// The coefficients of p at the positions of the index (D entries; terms not
// in the index are ignored).
std::vector<BigRat> fglm_coordinates(const GbPoly& p, const PositionIndex& index, size_t D);

// A rational vector as integers over one common positive denominator.
struct ScaledVector {
  std::vector<FlintInteger> numerators;
  FlintInteger denominator = FlintInteger::from_i64(1);

  static ScaledVector from_rationals(const std::vector<BigRat>& v);
  std::vector<BigRat> to_rationals() const;
  // Divides numerators and denominator by their common gcd.
  void normalise();
};

// The state of an incremental Gaussian elimination over Q (fglm_dependency).
// It runs fraction-free, as Gauss-Jordan elimination with one common
// denominator: the stored rows divided by `delta` are the reduced row echelon
// form of the inputs (pivot entries equal to delta, zeros in the other rows'
// pivot columns), and every entry is a minor of the inputs, so sizes stay
// bounded; each row carries its expression over the stored inputs
// (`transforms`, over the same denominator). Input k was scaled to integers
// by input_scale[k].
struct FglmElimination {
  explicit FglmElimination(size_t dimension) : dimension(dimension) {}
  size_t dimension;
  std::vector<std::vector<FlintInteger>> rows;
  std::vector<size_t> pivot_column;                    // of each row
  std::vector<std::vector<FlintInteger>> transforms;   // of each row, over the stored inputs
  std::vector<FlintInteger> input_scale;               // of each stored input
  FlintInteger delta = FlintInteger::from_i64(1);
  size_t inputs = 0;                                   // input vectors stored so far
};

// Vectors (`dimension` entries) are passed one by one: a vector that depends
// on the inputs stored before it gives its coefficients over them, in the
// order they were stored; an independent one is stored and gives absent.
std::optional<std::vector<BigRat>> fglm_dependency(FglmElimination& state, std::vector<BigRat> v);
// The same on a vector given over a common denominator; the coefficients
// come back that way too.
std::optional<ScaledVector> fglm_dependency_scaled(FglmElimination& state, ScaledVector v);

// The word prime modulo which fglm decides dependence first.
inline constexpr uint64_t kFglmPrime = 2147483647;  // 2^31 - 1

// A Budget, when given, is charged one unit per candidate and per term its
// normal forms take, and may stop the run (Interrupted, LimitExceeded).
// `prime` (below 2^32) changes only how fast the answer comes: dependence is
// decided modulo it and confirmed exactly.
std::optional<std::vector<GbPoly>> fglm(const std::vector<GbPoly>& G, size_t n, Budget* budget = nullptr,
                                        uint64_t prime = kFglmPrime);

}  // namespace quorvane
