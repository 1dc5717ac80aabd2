#include "core/ntheory/two_squares.hpp"

#include <algorithm>

#include "core/flint/integer_ntheory.hpp"

namespace quorvane {

namespace {

// Quadratic non-residues are small (below 2·log²p under GRH); a search this
// long failing means p is not prime.
constexpr uint64_t kNonResidueSearch = 1u << 20;

IntegerPair gaussian_mul(const IntegerPair& a, const IntegerPair& b) {
  IntegerPair r;
  r.x.assign_product(a.x, b.x).sub_mul(a.y, b.y);
  r.y.assign_product(a.x, b.y).add_mul(a.y, b.x);
  return r;
}

IntegerPair gaussian_pow(const IntegerPair& base, uint64_t e) {
  IntegerPair result{BigInt(1), BigInt(0)};
  IntegerPair square = base;
  while (e > 0) {
    if (e & 1) result = gaussian_mul(result, square);
    e >>= 1;
    if (e > 0) square = gaussian_mul(square, square);
  }
  return result;
}

// The associate with re > 0 and im ≥ 0 (z ≠ 0).
IntegerPair first_quadrant(IntegerPair z) {
  while (z.x.sign() <= 0 || z.y.sign() < 0) {
    // z·i = (−im, re).
    BigInt re = -z.y;
    z.y = std::move(z.x);
    z.x = std::move(re);
  }
  return z;
}

// The smaller coordinate first, then (a, b) before (b, a) for a < b.
bool listing_order(const IntegerPair& u, const IntegerPair& v) {
  const BigInt& mu = std::min(u.x, u.y);
  const BigInt& mv = std::min(v.x, v.y);
  if (mu != mv) return mu < mv;
  return u.x < v.x;
}

}  // namespace

std::vector<IntegerPair> pair_both_orders(const BigInt& re, const BigInt& im) {
  BigInt a = re.abs(), b = im.abs();
  if (a == b) return {{a, b}};
  if (a > b) a.swap(b);
  return {{a, b}, {b, a}};
}

std::optional<IntegerPair> gaussian_prime(const BigInt& p) {
  if (p.mod_u64(4) != 1) return std::nullopt;
  const BigInt exponent = BigInt::divexact(p - BigInt(1), BigInt(4));
  std::optional<BigInt> t;
  for (uint64_t c = 2; c < kNonResidueSearch && !t; ++c) {
    const BigInt bc = BigInt::from_u64(c);
    if (bc >= p) break;
    // c^((p−1)/4) squares to c^((p−1)/2) = −1 for a non-residue c.
    if (jacobi_symbol(bc, p) == -1) t = BigInt::pow_mod(bc, exponent, p);
  }
  if (!t) return std::nullopt;
  if (BigInt(*t * *t + BigInt(1)).reduce_mod(p).sign() != 0) return std::nullopt;
  if (*t * BigInt(2) > p) *t = p - *t;
  BigInt r0 = p, r1 = std::move(*t);
  while (r1 * r1 > p) {
    BigInt r2 = r0;
    r2.reduce_mod(r1);
    r0 = std::move(r1);
    r1 = std::move(r2);
  }
  std::optional<BigInt> w = BigInt::exact_sqrt(p - r1 * r1);
  if (!w) return std::nullopt;
  return IntegerPair{std::move(r1), std::move(*w)};
}

std::optional<std::vector<IntegerPair>> two_square_representations(const BigInt& n, const TwoSquareLimits& limits,
                                                                   Budget* budget) {
  if (n.sign() < 0) return std::vector<IntegerPair>{};
  if (n.is_zero()) return std::vector<IntegerPair>{{BigInt(0), BigInt(0)}};
  std::optional<std::vector<PrimePowerFactor>> factors = factor_integer_within(n, limits.factor, budget);
  if (!factors) return std::nullopt;
  // The parts of the Gaussian factorisation that every representation shares.
  IntegerPair common{BigInt(1), BigInt(0)};
  struct Split {
    IntegerPair prime;  // π over p
    uint64_t exponent;
  };
  std::vector<Split> splits;
  BigInt count(1);
  for (const PrimePowerFactor& f : *factors) {
    const uint64_t residue = f.prime.mod_u64(4);
    if (residue == 2) {
      common = gaussian_mul(common, gaussian_pow({BigInt(1), BigInt(1)}, f.exponent));
    } else if (residue == 3) {
      if (f.exponent % 2 == 1) return std::vector<IntegerPair>{};
      const BigInt q = BigInt::pow(f.prime, f.exponent / 2);
      common.x *= q;
      common.y *= q;
    } else {
      std::optional<IntegerPair> pi = gaussian_prime(f.prime);
      if (!pi) return std::nullopt;
      splits.push_back({std::move(*pi), f.exponent});
      count *= BigInt::from_u64(f.exponent + 1);
    }
  }
  if (BigInt::exact_sqrt(n)) count += BigInt(1);  // (0, √n) besides (√n, 0)
  if (count > BigInt::from_u64(limits.max_representations)) return std::nullopt;
  if (count * BigInt::from_u64(n.bit_length()) > BigInt::from_u64(limits.max_answer_bits)) return std::nullopt;
  // Every choice π^j·π̄^(e−j) per split prime, times the common part.
  std::vector<IntegerPair> values{common};
  for (const Split& s : splits) {
    const IntegerPair conjugate{s.prime.x, -s.prime.y};
    std::vector<IntegerPair> choices;
    for (uint64_t j = 0; j <= s.exponent; ++j) {
      choices.push_back(gaussian_mul(gaussian_pow(s.prime, j), gaussian_pow(conjugate, s.exponent - j)));
    }
    std::vector<IntegerPair> next;
    next.reserve(values.size() * choices.size());
    for (const IntegerPair& v : values) {
      for (const IntegerPair& c : choices) {
        charge(budget);
        next.push_back(gaussian_mul(v, c));
      }
    }
    values = std::move(next);
  }
  // values.back() took π^e for every p: the representation listed first.
  std::vector<IntegerPair> out = pair_both_orders(values.back().x, values.back().y);
  std::vector<IntegerPair> rest;
  for (IntegerPair& v : values) {
    IntegerPair z = first_quadrant(std::move(v));
    if (z.y.is_zero()) rest.push_back({BigInt(0), z.x});
    rest.push_back(std::move(z));
  }
  std::sort(rest.begin(), rest.end(), listing_order);
  const std::vector<IntegerPair> listed = out;
  for (IntegerPair& z : rest) {
    if (std::find(listed.begin(), listed.end(), z) == listed.end()) out.push_back(std::move(z));
  }
  return out;
}

}  // namespace quorvane
