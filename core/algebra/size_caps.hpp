// Size caps on the polynomials a user exponent or product can make: powers
// and products whose size a small input controls (x^(2^32 − 1), 3^(10^18),
// (x + 1)^1000000, a product squared level by level in a shared expression)
// are refused before they are built.
//
// Conversions from expressions and the integer polynomials refuse with
// ConversionError::ExponentTooLarge; the exact fields refuse with
// LimitExceeded, a fixed message naming the estimate and the cap. Both keep to
// 128 MiB of coefficient storage, and no exponent arithmetic here wraps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/errors/area_error.hpp"

namespace quorvane {

// Largest degree of a dense polynomial built from a user exponent: 2^24
// coefficients, 128 MiB of FLINT coefficient slots.
inline constexpr uint64_t kMaxDenseDegree = uint64_t(1) << 24;
// Largest estimated coefficient storage of a power, in bits (128 MiB); a
// single GMP power of that size already takes seconds.
inline constexpr uint64_t kMaxPowerBits = uint64_t(1) << 30;

// The largest exponent a Pow node may carry: 2^32 - 1.
inline constexpr uint64_t kMaxExponent = 0xFFFFFFFFull;
// FLINT's term maps store every exponent vector densely (at least 8 bits per
// variable per term): a sum of 10^5 symbols would take 10^5 * 12.5 KB. Past
// this many variables a caller routes around the packed form or refuses.
inline constexpr uint64_t kMaxPackedVariables = 1024;

// The ConversionError of a size cap: a caller that can do without the
// polynomial (an expansion left undone) tells it from the other refusals.
class SizeCapRefusal : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// Throws SizeCapRefusal (ConversionError::ExponentTooLarge) with `message`,
// which names the cap reached, and a remediation that fits a size cap (the
// table's speaks of 32-bit exponents).
[[noreturn]] void refuse_past_size_cap(std::string message);

// Refuses a degree above kMaxDenseDegree (the degree of a product, say).
void check_dense_degree(uint64_t degree);

// Refuses base^n when its degree (base_degree * n) exceeds kMaxDenseDegree or
// its estimated coefficient storage does kMaxPowerBits. `log2_norm1` bounds
// log2 of the base's coefficient 1-norm; `base_terms` counts its nonzero
// terms (a single term stays a single term). A zero base is never refused.
void check_power_size(uint64_t base_degree, uint64_t base_terms, double log2_norm1, uint64_t n);

// Refuses a product whose estimated coefficient storage exceeds kMaxPowerBits:
// `terms` bounds its nonzero terms, `log2_coeff` log2 of its largest
// coefficient. A shared DAG squares a polynomial once per level, so a few
// nodes reach any size, as a power does.
void check_product_size(uint64_t terms, double log2_coeff);

// Refuses factoring over Z a polynomial of this degree (in the variable the
// factoriser lifts in) and largest coefficient size: lifting keeps about
// degree factors' worth of coefficients of the factor bound's size (degree +
// coefficient bits), and past kMaxPowerBits FLINT's allocation would stop
// the process (x^(10^7) - 1 would ask for 1.7 GB). LimitExceeded names `op`, the
// estimate, `what` is lifted and the cap. A gcd over Z reconstructs its
// value within the same bound ("the gcd").
void check_factor_size(const char* op, uint64_t degree, uint64_t coefficient_bits,
                       const char* what = "lifted factors");

// An estimated size in bits as refusal messages write it: decimal while it
// fits 64 bits, else "2^64" (a cast of a larger double is undefined).
std::string bits_estimate_text(double bits);

// Refuses an exponent (of one variable in one term) above kMaxExponent:
// multivariate exponents are unsigned 32-bit, and a sum that would pass that
// is refused, never wrapped.
void check_exponent(uint64_t exponent);

// Bounds on the number of terms of a multivariate polynomial whose degree in
// each variable is at most `degrees[i]` and whose total degree is at most
// `total`: the smaller of the box of exponent vectors and the monomials of
// bounded total degree, saturating at UINT64_MAX.
uint64_t monomial_count_bound(const uint64_t* degrees, size_t n, uint64_t total);


// Largest degree of a dense polynomial over a field that a user exponent or a
// product may make: 2^22 coefficients, 128 MiB of rational slots.
inline constexpr uint64_t kMaxFieldPolyDegree = uint64_t(1) << 22;

// Refuses a degree above kMaxFieldPolyDegree:
// "polynomial degree {degree} exceeds the dense degree cap (4194304)".
void check_field_poly_degree(uint64_t degree);

// Refuses a power or product whose estimated size exceeds kMaxPowerBits:
// "{what} would need about {bits} bits, above the cap of 1073741824 bits".
// `what` is "power" or "product".
void check_result_bits(double estimated_bits, const char* what);

}  // namespace quorvane
