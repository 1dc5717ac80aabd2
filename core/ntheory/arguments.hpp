// The arguments of the number-theoretic functions: the grammar of the decimal
// texts their bindings read into integers (the functions themselves take and
// return BigInt values), and the range checks every function shares, each
// failing with the NumberTheoryError the functions document.
#pragma once

#include <string_view>

#include "core/errors/area_error.hpp"
#include "core/flint/integer_ntheory.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

// Unicode white space is trimmed from both ends; then an optional "+" or "-"
// (white space may follow it) and at least one digit, with ASCII white space
// and "_" ignored after the first digit. Anything else is
// NumberTheoryError::InvalidInput "invalid decimal integer string".
BigInt parse_decimal_integer(std::string_view text);

[[noreturn]] void throw_number_theory_domain(const char* text);
// NumberTheoryError::NoSolution "no discrete logarithm or modular root exists".
[[noreturn]] void throw_no_solution();

// Domain "expected a non-negative integer" below zero.
void require_non_negative(const BigInt& n);
// require_non_negative, then Domain "expected a positive integer" at zero.
void require_positive(const BigInt& n);
// NumberTheoryError::NotPrime unless FLINT's primality test accepts p.
PrimeModulus require_prime(const BigInt& p);
// require_positive, then require_prime: the modulus of nthroot_mod.
PrimeModulus require_prime_modulus(const BigInt& p);

}  // namespace quorvane
