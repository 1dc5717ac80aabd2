// Multivariate sparse interpolation over F_p from a black box (Zippel): the
// polynomial is interpolated in the first variable with the others at a
// random point; the monomials found (the shape) are kept, and each further
// variable x_j is brought in by finding the shape's coefficients at each
// value of x_j (a transposed Vandermonde system at the powers of one random
// anchor, so t terms cost t evaluations) and interpolating each of them in
// x_j. The cost is about (variables x points x terms) evaluations. Each
// univariate step is Ben-Or/Tiwari when the degree bound D exceeds the term
// bound T, dense interpolation at 1 ... D + 1 otherwise.
//
// Contract:
// - Refusals before any oracle call, in order: InvalidPrime, PrimeTooSmall
//   (2T >= p), a term bound above kMaxSparseTerms (LimitExceeded), and on the
//   Ben-Or/Tiwari path (D > T > 0) PrimeBelowDegree unless p > D + 1 (the
//   exponents are discrete logarithms, known modulo p - 1) and LimitExceeded
//   when p - 1 has a prime factor above 2^40.
// - Oracle values are reduced modulo p. An anchor at which two monomials of
//   the shape take one value (a singular system) is redrawn up to
//   kAnchorRedraws times, then SingularVandermonde: never silent zeros.
//   Exponents above D, or roots missing, are RootsNotFound.
// - The same seed, prime, bounds and oracle give the same calls and result.
//   A polynomial with more than T terms in some univariate image, or a
//   random point that cancels a coefficient, may give a wrong polynomial:
//   the method is probabilistic in the points, like every black-box method.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "core/kernel/node.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_fp.hpp"
#include "core/sparse/random_state.hpp"

namespace quorvane {

inline constexpr int kAnchorRedraws = 4;
// The most terms a shape may reach (an oracle inconsistent with its bounds).
inline constexpr uint64_t kMaxSparseComponents = uint64_t{1} << 20;

// A black box: the polynomial's value at a point (one residue per variable).
using PointOracle = std::function<uint64_t(std::span<const uint64_t>)>;
// A black box of several polynomials at once (one value per component).
using VectorOracle = std::function<std::vector<uint64_t>(std::span<const uint64_t>)>;
// A black box of several polynomials along a geometric run of points: the
// values at (a_0^r, …, a_(j−1)^r, y_j, …) for r = 0 … count − 1, where j =
// anchor.size() and the first j entries of y are not read. A box that can
// step from one point of the run to the next for less than a fresh
// evaluation offers it beside its VectorOracle.
using RunOracle = std::function<std::vector<std::vector<uint64_t>>(
    std::span<const uint64_t> y, std::span<const uint64_t> anchor, size_t count)>;
// Exponent vector (one entry per variable) to nonzero residue.
using ExponentMap = std::map<ExponentKey, uint64_t>;

// The interpolated polynomial over `vars`; its keys have one entry per
// variable (a constant of two variables is [0, 0]). Seed 0 selects
// kDefaultSparseSeed.
MultiPolyFp sparse_interp(const PointOracle& box, std::vector<ExprId> vars, uint64_t t, uint32_t d, uint64_t p,
                          uint64_t seed);

// The checks of sparse_interp, for callers that interpolate several boxes.
void check_sparse_interp(uint64_t t, uint32_t d, uint64_t p);

// How sparse_interp_vector may spend its calls.
struct VectorInterpOptions {
  // The runs of points at the powers of an anchor go to `run` when given (the
  // same values as the box at each point), else point by point to the box.
  const RunOracle* run = nullptr;
  // On the dense path, a univariate step stops at the first point that every
  // interpolant so far already predicts (its new divided difference is zero)
  // instead of taking all D + 1 points: the degrees met, not the bound, set
  // the cost. A coefficient that vanishes there by accident (about one chance
  // in p per polynomial) cuts a degree short; only a caller that checks the
  // answer (the sparse gcd divides) may ask for it.
  bool stop_early = false;
};

// k polynomials in n variables at once; the checks above must have passed.
std::vector<ExponentMap> sparse_interp_vector(const VectorOracle& box, size_t n, size_t k, uint64_t t, uint32_t d,
                                              uint64_t p, RandomState& state, const VectorInterpOptions& options = {});

}  // namespace quorvane
