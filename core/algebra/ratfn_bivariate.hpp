// Polynomials in t over Q(x) as integer polynomials in t and x, for FLINT's
// bivariate arithmetic and gcd.
//
// Contract: a polynomial p in t over Q(x) (an array of RatFn, lowest power of
// t first) is cleared to p = poly / scale by clear_denominators
// (core/algebra/clear_denominators.hpp) on the context made here, t variable
// 0 and x variable 1. The way back reads the coefficient of each power of t as a dense Q[x] polynomial.
// ratfn_poly_gcd is the monic gcd over Q(x) of nonzero operands, the same
// polynomial the Euclidean algorithm over Q(x) returns, or absent when FLINT
// reports failure; the Euclidean algorithm compounds the degrees and sizes of
// its intermediate remainders, FLINT's bivariate gcd does not.
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/flint/mpoly.hpp"

namespace quorvane {

// A fresh context of the two variables t (0) and x (1).
MpolyCtxRef bivariate_context();

// The coefficients of t^0 … t^deg as dense Q[x] polynomials; empty for zero.
std::vector<QPoly> t_coefficients(const FlintMpoly& p);

std::optional<std::vector<RatFn>> ratfn_poly_gcd(const std::vector<RatFn>& a, const std::vector<RatFn>& b);

}  // namespace quorvane
