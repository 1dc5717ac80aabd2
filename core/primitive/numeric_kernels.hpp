// Double-precision kernels of the erf, gamma and elliptic primitives, and the
// builder of the elliptic square-root factor their derivatives share.
//
// All arithmetic is IEEE double with round-to-nearest, in the order written
// in the .cpp; results may be NaN or infinite. An absent elliptic value means
// the real integral does not exist there: m ≥ 1 for K, m > 1 for the
// complete E; for the incomplete ones a NaN or infinite argument, m·sin²θ
// reaching 1 between 0 and φ for F and Π (passing 1 for E, whose integrand
// only vanishes there), and n·sin²θ reaching 1 for Π. Nothing here keeps
// state or reports errors.
#pragma once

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
// Incomplete integrals E(φ, m), F(φ, m) and Π(n, φ, m) in Carlson's
// symmetric forms R_F, R_D and R_J, evaluated by duplication to a relative
// error of about 1e-15, within 1e-13 where the forms cancel; Π with n < −1,
// whose two terms cancel to a value about √−n times smaller, is read from
// Arb's balls at the precision that cancellation needs and rounded once.
// Next to a pole (m·sin²φ or n·sin²φ a few ulp from 1)
// the value is as sensitive to the arguments' last bits as the error adds.
// The amplitude is the exact double: every double short of π/2 is short of
// the pole (F(φ | 1) at the double nearest π/2, 6.1e-17 below it, is
// 38.025; F(π/2 − 10^-8 | 1) = 19.11), and the first double past it is
// past. Past ±π/2
// the amplitude is reduced exactly modulo π and each period adds twice the
// complete integral (2K(m), 2E(m), 2Π(n|m); 2 for E at m = 1), so the cost
// does not grow with |φ|.
std::optional<double> elliptic_e_incomplete(double phi, double m);
std::optional<double> elliptic_f(double phi, double m);
std::optional<double> elliptic_pi(double n, double phi, double m);

// Whether Π(n; φ | m) (F(φ | m) with n = 0) at these doubles lies next to a
// pole or the edge of its domain: 1 − m·sin²θ or 1 − n·sin²θ on the path
// from 0 to φ falls below 1/16 or has no value. There an argument's last bit
// moves the value by more than a few units in the last place, and an exact
// argument just inside the domain may round to a double outside it.
bool elliptic_near_pole(double n, double phi, double m);

// Δ(φ, m) = sqrt(1 − m·sin²φ) as a pool expression.
ExprId elliptic_derivative(ExprId phi, ExprId m, ExprPool& pool);

}  // namespace quorvane
