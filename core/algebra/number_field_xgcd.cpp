#include "core/algebra/number_field_xgcd.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/algebra/number_field_mod_p.hpp"
#include "core/algebra/prime_stream.hpp"
#include "core/flint/integer.hpp"
#include "core/flint/rat_poly.hpp"

namespace quorvane {

namespace {

// Primes just below 2^62, in decreasing order: one fails only by dividing a
// denominator, a leading coefficient or a resultant, which few do.
constexpr uint64_t kXgcdPrimeBound = (uint64_t(1) << 62) - 1;
// A reconstructed fraction must leave this many bits of the modulus unused:
// the fraction behind a random residue fills the modulus, so a lift that
// still lacks primes rarely passes, and the exact check runs about once.
constexpr size_t kSlackBits = 24;
// Candidates that pass the slack test and fail the exact check before the
// caller's Euclidean algorithm takes over.
constexpr int kWrongCandidates = 3;

// Where g, s and t sit in the flat residue vector: runs of elements, n
// coordinates each. s and t have at most deg b − deg g and deg a − deg g
// elements (at least one: s = 0, t = 1/lc b when b divides a).
struct Shape {
  size_t n = 0;
  size_t g_len = 0, s_len = 0, t_len = 0;
  size_t size() const { return (g_len + s_len + t_len) * n; }
};

using ImageXgcd = PolyXgcd<AlgExt<PrimeField>>;

// The image's residues in the shape's order; false when s or t is longer
// than the shape allows (an unlucky prime).
bool flatten(const Shape& shape, const ImageXgcd& x, std::vector<uint64_t>& out) {
  if (x.g.size() != shape.g_len || x.s.size() > shape.s_len || x.t.size() > shape.t_len) return false;
  out.assign(shape.size(), 0);
  size_t base = 0;
  auto put = [&](const NfPolyModP& p, size_t length) {
    for (size_t i = 0; i < p.size(); ++i) {
      for (size_t j = 0; j < p[i].size(); ++j) out[base + i * shape.n + j] = p[i][j];
    }
    base += length * shape.n;
  };
  put(x.g, shape.g_len);
  put(x.s, shape.s_len);
  put(x.t, shape.t_len);
  return true;
}

// The fractions behind the residues, each with kSlackBits to spare; absent
// when one has none.
std::optional<std::vector<BigRat>> reconstruct(const std::vector<FlintInteger>& residues, const FlintInteger& modulus) {
  std::vector<BigRat> out;
  out.reserve(residues.size());
  FlintInteger num, den;
  const size_t room = modulus.bits();
  for (const FlintInteger& r : residues) {
    if (r.is_zero()) {
      out.emplace_back();
      continue;
    }
    if (!reconstruct_fraction(r, modulus, num, den)) return std::nullopt;
    if (num.bits() + den.bits() + kSlackBits > room) return std::nullopt;
    out.emplace_back(integer_from_fmpz(num), integer_from_fmpz(den));
  }
  return out;
}

NfPoly unflatten(const NumberField& k, const Shape& shape, std::span<const BigRat> values, size_t start, size_t length) {
  NfPoly p(length);
  for (size_t i = 0; i < length; ++i) {
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(start + i * shape.n);
    p[i] = qpoly_trim(QPoly(first, first + static_cast<std::ptrdiff_t>(shape.n)));
  }
  return nf_poly_trim(k, std::move(p));
}

// A polynomial over K as its coordinates in the power basis: P = Σ y^j P_j(x)
// with P_j in Q[x], so products over K are n² products in Q[x] (FLINT's)
// and one reduction by m, instead of deg a · deg b products of elements.
std::vector<FlintRatPoly> coordinates(const NfPoly& p, size_t n) {
  std::vector<std::vector<BigRat>> c(n, std::vector<BigRat>(p.size()));
  for (size_t i = 0; i < p.size(); ++i) {
    for (size_t j = 0; j < p[i].size() && j < n; ++j) c[j][i] = p[i][j];
  }
  std::vector<FlintRatPoly> out;
  out.reserve(n);
  for (const auto& column : c) out.push_back(FlintRatPoly::from_rationals(column));
  return out;
}

// True when s·a + t·b = g over K, exactly.
bool bezout_holds(const NumberField& k, const NfPoly& a, const NfPoly& b, const PolyXgcd<NumberField>& x) {
  const size_t n = static_cast<size_t>(k.degree());
  const std::vector<FlintRatPoly> ca = coordinates(a, n), cb = coordinates(b, n), cs = coordinates(x.s, n),
                                  ct = coordinates(x.t, n), cg = coordinates(x.g, n);
  // Unreduced coordinates of y^0 … y^(2n−2).
  std::vector<FlintRatPoly> sum(2 * n - 1);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) sum[i + j] = sum[i + j] + cs[i] * ca[j] + ct[i] * cb[j];
  }
  // y^e for e ≥ n is its remainder modulo m: a rational combination of 1 … y^(n−1).
  for (size_t e = n; e < sum.size(); ++e) {
    QPoly power(e + 1);
    power[e] = BigRat::from_i64(1);
    const QPoly rem = k.reduce(std::move(power));
    for (size_t i = 0; i < rem.size(); ++i) {
      if (rem[i].is_zero()) continue;
      const BigRat c = rem[i];
      sum[i] = sum[i] + sum[e] * FlintRatPoly::from_rationals(std::span<const BigRat>(&c, 1));
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (!(sum[i] == cg[i])) return false;
  }
  return true;
}

// The proof that x is the Euclidean algorithm's answer (see the contract).
bool proven(const NumberField& k, const NfPoly& a, const NfPoly& b, const PolyXgcd<NumberField>& x) {
  const int64_t dg = nf_poly_degree(k, x.g), ds = nf_poly_degree(k, x.s);
  if (dg < 0) return false;
  if (ds >= 0 && ds >= nf_poly_degree(k, b) - dg) return false;
  if (!bezout_holds(k, a, b, x)) return false;
  if (dg == 0) return true;
  return nf_poly_exquo(k, a, x.g).has_value() && nf_poly_exquo(k, b, x.g).has_value();
}

}  // namespace

std::optional<PolyXgcd<NumberField>> nf_poly_xgcd_modular(const NumberField& k, const NfPoly& a, const NfPoly& b,
                                                          Budget* budget) {
  const int64_t da = nf_poly_degree(k, a), db = nf_poly_degree(k, b);
  if (da < 0 || db < 0 || k.degree() < 1) return std::nullopt;
  const size_t n = static_cast<size_t>(k.degree());
  PrimeStream primes = PrimeStream::downward(kXgcdPrimeBound);
  std::optional<Shape> shape;  // of the least gcd degree seen
  std::vector<FlintInteger> residues;
  FlintInteger modulus = FlintInteger::from_i64(1);
  std::vector<uint64_t> image;
  int unlucky = 0, wrong = 0;
  for (;;) {
    charge(budget);
    const uint64_t p = primes.next();
    if (p == 0) return std::nullopt;
    const PrimeField f{p};
    std::optional<ImageXgcd> x;
    if (const std::optional<AlgExt<PrimeField>> r = nf_ring_mod_p(k, f)) {
      const std::optional<NfPolyModP> ap = nf_poly_mod_p(*r, a), bp = nf_poly_mod_p(*r, b);
      if (ap && bp) x = poly_try_xgcd(*r, *ap, *bp);
    }
    const bool larger = x && shape && x->g.size() > shape->g_len;
    if (x && !larger && (!shape || x->g.size() < shape->g_len)) {
      // A smaller gcd: every image so far came from unlucky primes.
      const int64_t dg = static_cast<int64_t>(x->g.size()) - 1;
      shape = Shape{n, x->g.size(), static_cast<size_t>(std::max<int64_t>(db - dg, 1)),
                    static_cast<size_t>(std::max<int64_t>(da - dg, 1))};
      residues.assign(shape->size(), FlintInteger());
      modulus = FlintInteger::from_i64(1);
    }
    if (!x || larger || !flatten(*shape, *x, image)) {
      if (++unlucky > kNfXgcdUnluckyPrimes) return std::nullopt;
      continue;
    }
    unlucky = 0;
    for (size_t i = 0; i < residues.size(); ++i) residues[i].crt_assign(modulus, image[i], p);
    modulus.mul_assign(FlintInteger::from_i64(static_cast<int64_t>(p)));
    const std::optional<std::vector<BigRat>> values = reconstruct(residues, modulus);
    if (!values) continue;
    PolyXgcd<NumberField> candidate{unflatten(k, *shape, *values, 0, shape->g_len),
                                    unflatten(k, *shape, *values, shape->g_len * n, shape->s_len),
                                    unflatten(k, *shape, *values, (shape->g_len + shape->s_len) * n, shape->t_len)};
    if (proven(k, a, b, candidate)) return candidate;
    if (++wrong >= kWrongCandidates) return std::nullopt;
  }
}

}  // namespace quorvane
