// A self-initialising quadratic sieve for composites of about 28 to 60
// digits: many polynomials (A x + B)^2 - kN sharing one A, the next B by a
// Gray-code step, one large prime per relation, dependencies by Gaussian
// elimination over F_2. Below about 50 digits it has a fraction of the fixed
// cost of FLINT 2's sieve (bench/python/number_theory.py).
#pragma once

#include <optional>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// A factor d of n with 1 < d < n, or absent when none turned up (n a perfect
// power other than a square, or every dependency gave a trivial split; the
// caller then uses another method). n must be odd, composite and have no
// prime factor below 2^12. The result is a function of n alone. A Budget,
// when given, is charged about a unit per thousand sieve positions.
std::optional<BigInt> quadratic_sieve_factor(const BigInt& n, Budget* budget = nullptr);

}  // namespace quorvane
