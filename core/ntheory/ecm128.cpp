#include "core/ntheory/ecm128.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/base/contract.hpp"

namespace quorvane {

namespace {

using montgomery128::gcd128;

constexpr uint32_t kMaxB1 = 20000;
constexpr uint32_t kStage2Factor = 50;
// Stage 2 steps by D = 2 3 5 7: a prime p = m D +- j (j < D/2 coprime to D)
// is caught by one product term per pair (m, j).
constexpr uint32_t kStride = 210;

// Whether i is prime, for i <= 50 kMaxB1 (built once).
const std::vector<bool>& prime_table() {
  static const std::vector<bool> table = [] {
    const size_t limit = size_t{kStage2Factor} * kMaxB1 + kStride;
    std::vector<bool> prime(limit + 1, true);
    prime[0] = prime[1] = false;
    for (size_t i = 2; i * i <= limit; ++i) {
      if (!prime[i]) continue;
      for (size_t j = i * i; j <= limit; j += i) prime[j] = false;
    }
    return prime;
  }();
  return table;
}

// 1/a mod n, or the gcd of a and n when it is not 1 (then `inverse` is unset).
u128 invert(u128 a, u128 n, u128& inverse) {
  // Extended Euclid; the cofactors stay below n in magnitude, so they fit a
  // signed 128-bit word for n < 2^126.
  __int128 s0 = 0, s1 = 1;
  u128 r0 = n, r1 = a % n;
  while (r1 != 0) {
    const u128 q = r0 / r1;
    const u128 r2 = r0 - q * r1;
    const __int128 s2 = s0 - static_cast<__int128>(q) * s1;
    r0 = r1;
    r1 = r2;
    s0 = s1;
    s1 = s2;
  }
  if (r0 != 1) return r0;
  inverse = s0 < 0 ? static_cast<u128>(s0 + static_cast<__int128>(n)) : static_cast<u128>(s0);
  return 1;
}

struct Point {
  u128 x, z;
};

class Curve {
 public:
  Curve(const Montgomery128& m, u128 a24) : m_(m), a24_(a24) {}

  Point dbl(const Point& p) const {
    const u128 s = m_.add(p.x, p.z), d = m_.sub(p.x, p.z);
    const u128 s2 = m_.mul(s, s), d2 = m_.mul(d, d);
    const u128 t = m_.sub(s2, d2);
    return {m_.mul(s2, d2), m_.mul(t, m_.add(d2, m_.mul(a24_, t)))};
  }
  // p + q from p, q and p - q.
  Point add(const Point& p, const Point& q, const Point& diff) const {
    const u128 u = m_.mul(m_.sub(p.x, p.z), m_.add(q.x, q.z));
    const u128 v = m_.mul(m_.add(p.x, p.z), m_.sub(q.x, q.z));
    const u128 plus = m_.add(u, v), minus = m_.sub(u, v);
    return {m_.mul(diff.z, m_.mul(plus, plus)), m_.mul(diff.x, m_.mul(minus, minus))};
  }
  // k p for k >= 1, by the Montgomery ladder.
  Point times(const Point& p, uint64_t k) const {
    if (k == 1) return p;
    Point r0 = p, r1 = dbl(p);
    for (int bit = 62 - __builtin_clzll(k); bit >= 0; --bit) {
      if ((k >> bit) & 1) {
        r0 = add(r1, r0, p);
        r1 = dbl(r1);
      } else {
        r1 = add(r0, r1, p);
        r0 = dbl(r0);
      }
    }
    return r0;
  }

 private:
  const Montgomery128& m_;
  u128 a24_;
};

// The odd j < kStride / 2 coprime to kStride.
const std::vector<uint32_t>& baby_steps() {
  static const std::vector<uint32_t> steps = [] {
    std::vector<uint32_t> out;
    for (uint32_t j = 1; j < kStride / 2; j += 2) {
      if (j % 3 != 0 && j % 5 != 0 && j % 7 != 0) out.push_back(j);
    }
    return out;
  }();
  return steps;
}

// A proper factor from gcd(v, n), or 0.
u128 proper_factor(u128 v, u128 n) {
  const u128 g = gcd128(v, n);
  return g != 1 && g != n ? g : 0;
}

// One curve: a proper factor, or 0.
u128 run_curve(const Montgomery128& m, uint64_t sigma, uint32_t b1, Budget* budget) {
  const u128 n = m.modulus();
  // Suyama: u = sigma^2 - 5, v = 4 sigma, start (u^3 : v^3), and
  // (A + 2) / 4 = (v - u)^3 (3u + v) / (16 u^3 v).
  const u128 s = m.to_form(sigma);
  const u128 u = m.sub(m.mul(s, s), m.to_form(5));
  const u128 v = m.mul(m.to_form(4), s);
  const u128 u3 = m.mul(m.mul(u, u), u), v3 = m.mul(m.mul(v, v), v);
  const u128 vu = m.sub(v, u);
  const u128 num = m.mul(m.mul(m.mul(vu, vu), vu), m.add(m.add(m.add(u, u), u), v));
  const u128 den = m.mul(m.mul(m.to_form(16), u3), v);
  u128 inverse = 0;
  const u128 g = invert(m.from_form(den), n, inverse);
  if (g != 1) return g != n ? g : 0;
  const Curve curve(m, m.mul(num, m.to_form(inverse)));
  Point q{u3, v3};

  // Stage 1: q times every prime power up to b1.
  const std::vector<bool>& prime = prime_table();
  uint64_t work = 0;
  for (uint32_t p = 2; p <= b1; ++p) {
    if (!prime[p]) continue;
    uint64_t power = p;
    while (power * p <= b1) power *= p;
    q = curve.times(q, power);
    work += 64 - static_cast<uint64_t>(__builtin_clzll(power));
    if (work >= 1024) {
      charge(budget, work / 8);
      work = 0;
    }
  }
  if (u128 f = proper_factor(q.z, n)) return f;
  if (gcd128(q.z, n) == n) return 0;

  // Stage 2: the primes in (b1, 50 b1], one product of cross terms.
  const std::vector<uint32_t>& js = baby_steps();
  std::vector<Point> baby(kStride / 2 + 1);
  baby[1] = q;
  baby[2] = curve.dbl(q);
  for (uint32_t j = 3; j <= kStride / 2; ++j) baby[j] = curve.add(baby[j - 1], q, baby[j - 2]);
  const Point giant = curve.times(q, kStride);
  const uint32_t b2 = kStage2Factor * b1;
  uint32_t mm = b1 / kStride;
  if (mm == 0) mm = 1;
  u128 acc = m.one();
  Point at = curve.times(giant, mm), next = curve.times(giant, mm + 1);
  std::vector<u128> baby_xz(baby.size());
  for (uint32_t j : js) baby_xz[j] = m.mul(baby[j].x, baby[j].z);
  for (uint32_t step = mm; uint64_t{step} * kStride <= b2 + kStride; ++step) {
    const uint64_t centre = uint64_t{step} * kStride;
    const u128 at_xz = m.mul(at.x, at.z);
    for (uint32_t j : js) {
      const bool low = centre > j && centre - j > b1 && centre - j <= b2 && prime[centre - j];
      const bool high = centre + j > b1 && centre + j <= b2 && prime[centre + j];
      if (!low && !high) continue;
      // X Z_j - X_j Z = (X - X_j)(Z + Z_j) - X Z + X_j Z_j: one product.
      const u128 cross = m.add(m.sub(m.mul(m.sub(at.x, baby[j].x), m.add(at.z, baby[j].z)), at_xz), baby_xz[j]);
      acc = m.mul(acc, cross);
    }
    charge(budget, js.size() / 4 + 1);
    const Point later = curve.add(next, giant, at);
    at = next;
    next = later;
  }
  return proper_factor(acc, n);
}

}  // namespace

EcmPlan ecm_plan(unsigned bits) {
  // {largest bits, B1, curves}, from bench/python/number_theory.py's balanced
  // products; the curve counts allow several times the expected number.
  static constexpr std::array<std::array<uint32_t, 3>, 8> kPlans{{
      {70, 200, 80},     // 21 digits
      {76, 300, 100},    // 23
      {83, 450, 120},    // 25
      {90, 600, 150},    // 27
      {96, 800, 200},    // 29
      {103, 1500, 200},  // 31
      {110, 4000, 200},  // 33
      {126, 10000, 200},
  }};
  for (const auto& [limit, b1, curves] : kPlans) {
    if (bits <= limit) return {b1, curves};
  }
  return {kPlans.back()[1], kPlans.back()[2]};
}

std::optional<u128> ecm_factor(u128 n, uint32_t b1, uint32_t curves, Budget* budget) {
  if (b1 < 50 || b1 > kMaxB1) contract_fail("ecm_factor: B1 out of range");
  if (n < 9 || (n & 1) == 0 || n >= kEcmLimit) return std::nullopt;
  const Montgomery128 m(n);
  for (uint32_t c = 0; c < curves; ++c) {
    // Two curves each at b1/8, b1/4 and b1/2 first: a factor well below the
    // plan's size (a random n, not a balanced product) comes out at a fraction
    // of a full curve's cost, a balanced one pays under two curves more.
    const uint32_t bound = c < 6 ? std::max<uint32_t>(50, b1 >> (3 - c / 2)) : b1;
    if (u128 f = run_curve(m, 6 + c, bound, budget)) return f;
  }
  return std::nullopt;
}

}  // namespace quorvane
