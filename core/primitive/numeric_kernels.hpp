// Double-precision kernels of the erf, gamma and elliptic primitives, and the
// builder of the elliptic square-root factor their derivatives share.
//
// All arithmetic is IEEE double with round-to-nearest, in the order written
// in the .cpp; results may be NaN or infinite. Absent results mark the domain
// checks of the elliptic integrals (m·sin²θ reaching 1 on the path of
// integration, n·sin²θ reaching 1 for Π, a non-finite sample, a quadrature
// past its interval cap, or the parameter m ≥ 1 for K and E).
// Nothing here keeps state or reports errors.
#pragma once

#include <functional>
#include <optional>

#include "core/kernel/pool.hpp"

namespace quorvane {

// The Abramowitz–Stegun 7.1.26 rational approximation of erf: |error| ≤ 1.5e-7.
double erf_approximation(double x);

// Lanczos approximation (g = 7, nine coefficients) with the reflection formula
// below 1/2. Relative error below 2e-13 from 1/2 up to the overflow of Γ at
// x ≈ 171.62 (+infinity beyond); below 1/2 the reflection through sin(π x),
// π rounded to a double, adds about 8·2^-52·(1 + |x|)/|sin(π x)|, so near the
// poles 0, −1, −2, ... the value is large and finite rather than a pole.
double gamma_lanczos(double x);
// MPFR's Gamma of x, rounded once to the nearest double (NaN at the poles
// 0, −1, −2, ... except ±0, which give ±infinity).
double gamma_correctly_rounded(double x);

// Complete first kind K(m) by the arithmetic-geometric mean; absent for m ≥ 1.
std::optional<double> elliptic_k(double m);
// Complete second kind E(m); 1.0 at m = 1 (within 1e-15), absent above.
std::optional<double> elliptic_e_complete(double m);
// Incomplete integrals E(φ, m), F(φ, m) and Π(n, φ, m) by adaptive Simpson
// quadrature. For m < 1, E and F integrate over φ less its nearest multiple
// kπ (taken exactly) and add 2k times the complete integral, so their cost
// does not grow with |φ|.
std::optional<double> elliptic_e_incomplete(double phi, double m);
std::optional<double> elliptic_f(double phi, double m);
std::optional<double> elliptic_pi(double n, double phi, double m);

// Adaptive Simpson rule on [a, b] given the ends' and midpoint's samples and
// the Simpson estimate `whole`; fails on a non-finite sample and past 2^20
// intervals (an integrand double precision cannot resolve). Depth-bounded.
std::optional<double> elliptic_quadrature(const std::function<double(double)>& g, double a, double b, double fa,
                                          double fb, double fm, double whole, double eps, int depth);

// Δ(φ, m) = sqrt(1 − m·sin²φ) as a pool expression.
ExprId elliptic_derivative(ExprId phi, ExprId m, ExprPool& pool);

}  // namespace quorvane
