#include "core/algebra/coprime_certificate.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/alg_ext.hpp"
#include "core/algebra/dense_poly.hpp"
#include "core/algebra/number_field_mod_p.hpp"
#include "core/algebra/prime_field.hpp"
#include "core/algebra/prime_stream.hpp"

namespace quorvane {

namespace {

// Primes just below 2^62, in decreasing order: a prime fails only by dividing
// a denominator or a leading coefficient, which few do.
constexpr uint64_t kCertificatePrimeBound = (uint64_t(1) << 62) - 1;
constexpr int kCertificateTries = 3;

// True when the Euclidean algorithm over k inverts every leading coefficient
// and ends in a nonzero constant: then the resultant of a and b does not
// vanish modulo p.
template <Field K>
bool coprime_mod_p(const K& k, const DensePoly<K>& a, const DensePoly<K>& b) {
  std::optional<DensePoly<K>> g = poly_try_gcd(k, a, b);
  return g && g->size() == 1;
}

// q(c) modulo p for a rational polynomial q; absent when p divides a
// coefficient's denominator.
std::optional<uint64_t> eval_mod_p(const PrimeField& f, const QPoly& q, uint64_t c) {
  std::optional<FpPoly> residues = reduce_rationals(f, q);
  if (!residues) return std::nullopt;
  return poly_eval(f, *residues, c);
}

// The polynomial in t at x = c modulo p; absent when a denominator or the
// leading coefficient vanishes there.
std::optional<FpPoly> eval_ratfn_poly(const PrimeField& f, const std::vector<RatFn>& p, uint64_t c) {
  FpPoly out;
  out.reserve(p.size());
  for (const RatFn& r : p) {
    std::optional<uint64_t> num = eval_mod_p(f, r.numerator(), c), den = eval_mod_p(f, r.denominator(), c);
    if (!num || !den || *den == 0) return std::nullopt;
    out.push_back(f.mul(*num, *f.inv(*den)));
  }
  if (out.empty() || out.back() == 0) return std::nullopt;
  return out;
}

}  // namespace

bool certify_coprime(const RatFnField& k, const std::vector<RatFn>& a, const std::vector<RatFn>& b) {
  const std::vector<RatFn> at = poly_trim(k, a), bt = poly_trim(k, b);
  if (at.empty() || bt.empty()) return false;
  PrimeStream primes = PrimeStream::downward(kCertificatePrimeBound);
  for (int tries = 0; tries < kCertificateTries; ++tries) {
    const PrimeField f{primes.next()};
    // A point far from the small integers where denominators tend to vanish.
    const uint64_t c = 1000003 + 7919 * static_cast<uint64_t>(tries);
    std::optional<FpPoly> ap = eval_ratfn_poly(f, at, c), bp = eval_ratfn_poly(f, bt, c);
    if (!ap || !bp) continue;
    if (coprime_mod_p(f, *ap, *bp)) return true;
  }
  return false;
}

bool certify_coprime(const NumberField& k, const NfPoly& a, const NfPoly& b) {
  if (k.degree() < 1) return false;
  const NfPoly at = nf_poly_trim(k, a), bt = nf_poly_trim(k, b);
  if (at.empty() || bt.empty()) return false;
  PrimeStream primes = PrimeStream::downward(kCertificatePrimeBound);
  for (int tries = 0; tries < kCertificateTries; ++tries) {
    const PrimeField f{primes.next()};
    const std::optional<AlgExt<PrimeField>> r = nf_ring_mod_p(k, f);
    if (!r) continue;
    // Degrees must survive the reduction for the resultant to map over.
    std::optional<NfPolyModP> ap = nf_poly_mod_p(*r, at), bp = nf_poly_mod_p(*r, bt);
    if (!ap || !bp) continue;
    if (coprime_mod_p(*r, *ap, *bp)) return true;
  }
  return false;
}

}  // namespace quorvane
