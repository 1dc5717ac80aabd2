// F_p for a prime p below 2^64 as a Field (core/algebra/field.hpp), the one
// prime field of the system: residues in [0, p) with 128-bit products, so the
// dense polynomial algorithms written once over a field (division, monic
// Euclid, derivative), the linear solver and the extensions F_p[y]/(m)
// (AlgExt) serve F_p too. Its primes come from core/algebra/prime_stream.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/field.hpp"
#include "core/base/bignum.hpp"
#include "core/base/word_mod.hpp"

namespace quorvane {

struct PrimeField {
  using Element = uint64_t;
  uint64_t p;  // prime, at least 2

  bool eq(uint64_t a, uint64_t b) const noexcept { return a == b; }
  uint64_t add(uint64_t a, uint64_t b) const noexcept { return a >= p - b ? a - (p - b) : a + b; }
  uint64_t sub(uint64_t a, uint64_t b) const noexcept { return a >= b ? a - b : a + (p - b); }
  uint64_t neg(uint64_t a) const noexcept { return a == 0 ? 0 : p - a; }
  // Below 2^32 a product of residues fits a word, and a word remainder is
  // several times cheaper than the 128-bit one.
  uint64_t mul(uint64_t a, uint64_t b) const noexcept {
    return p <= 0xFFFFFFFFULL ? (a * b) % p : mul_mod_u64(a, b, p);
  }
  std::optional<uint64_t> inv(uint64_t a) const noexcept { return inv_mod_u64(a, p); }
  uint64_t one() const noexcept { return 1 % p; }
  uint64_t zero() const noexcept { return 0; }
  bool is_zero(uint64_t a) const noexcept { return a == 0; }
  uint64_t from_i64(int64_t n) const noexcept {
    const uint64_t m = n >= 0 ? static_cast<uint64_t>(n) % p : (p - (0 - static_cast<uint64_t>(n)) % p) % p;
    return m;
  }
  uint64_t from_u64(uint64_t n) const noexcept { return n % p; }
  // The residue of a rational, absent when p divides its denominator.
  std::optional<uint64_t> from_rational(const BigRat& q) const {
    const uint64_t den = q.denominator_mod_u64(p);
    if (den == 0) return std::nullopt;
    return mul(q.numerator_mod_u64(p), *inv(den));
  }
  uint64_t size_bits(uint64_t) const noexcept { return 64; }
  uint64_t pow(uint64_t a, uint64_t e) const noexcept { return pow_mod_u64(a, e, p); }
};

static_assert(Field<PrimeField>);

// A dense polynomial over F_p, constant term first; canonical without
// trailing zeros (zero is the empty vector).
using FpPoly = DensePoly<PrimeField>;

// The residues of rational coefficients modulo p, in order and untrimmed;
// absent when p divides a denominator.
inline std::optional<FpPoly> reduce_rationals(const PrimeField& f, std::span<const BigRat> q) {
  FpPoly out;
  out.reserve(q.size());
  for (const BigRat& c : q) {
    std::optional<uint64_t> w = f.from_rational(c);
    if (!w) return std::nullopt;
    out.push_back(*w);
  }
  return out;
}

}  // namespace quorvane
