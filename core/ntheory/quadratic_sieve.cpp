#include "core/ntheory/quadratic_sieve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/base/contract.hpp"

namespace quorvane {

namespace {

// Primes below this are not sieved (their logarithms are small and their
// strides short); the threshold allows for what they would have added.
constexpr uint32_t kFirstSieved = 40;
// Give up (the caller falls back) after this many polynomials.
constexpr uint64_t kMaxPolynomials = uint64_t{1} << 22;

struct Params {
  unsigned bits;        // largest kN served, in bits
  uint32_t primes;      // factor base size
  uint32_t half_width;  // sieve over [-M, M)
  uint32_t large_mult;  // large primes up to this multiple of the largest base prime
};

// Tuned on balanced products with bench/python/number_theory.py --sizes; a
// sieve of 2M = 32K bytes stays in the first-level cache.
constexpr std::array<Params, 14> kParams{{
    {68, 45, 4096, 20},
    {76, 55, 8192, 25},
    {84, 80, 8192, 30},
    {92, 110, 16384, 30},
    {100, 150, 16384, 40},
    {110, 220, 16384, 40},
    {120, 300, 16384, 50},
    {130, 420, 16384, 60},
    {140, 560, 16384, 60},
    {150, 760, 16384, 70},
    {160, 1000, 16384, 80},
    {170, 1300, 16384, 90},
    {180, 1700, 32768, 100},
    {200, 2400, 32768, 120},
}};

const Params& params_for(size_t bits) {
  for (const Params& p : kParams) {
    if (bits <= p.bits) return p;
  }
  return kParams.back();
}

// Residues modulo a prime p < 2^32: products fit a word.
uint64_t mul_mod(uint64_t a, uint64_t b, uint64_t p) { return a * b % p; }

uint64_t pow_mod(uint64_t base, uint64_t e, uint64_t p) {
  uint64_t result = 1;
  base %= p;
  for (; e > 0; e >>= 1) {
    if (e & 1) result = mul_mod(result, base, p);
    base = mul_mod(base, base, p);
  }
  return result;
}

// 1/a mod p for a not divisible by p.
uint64_t inv_mod(uint64_t a, uint64_t p) {
  int64_t r0 = static_cast<int64_t>(p), r1 = static_cast<int64_t>(a % p), s0 = 0, s1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1, r2 = r0 - q * r1, s2 = s0 - q * s1;
    r0 = r1;
    r1 = r2;
    s0 = s1;
    s1 = s2;
  }
  return static_cast<uint64_t>(s0 < 0 ? s0 + static_cast<int64_t>(p) : s0);
}

// The Jacobi symbol (a / m) for odd m (binary algorithm).
int jacobi(uint64_t a, uint64_t m) {
  a %= m;
  int sign = 1;
  while (a != 0) {
    const int twos = __builtin_ctzll(a);
    a >>= twos;
    if ((twos & 1) && (m % 8 == 3 || m % 8 == 5)) sign = -sign;
    if (a % 4 == 3 && m % 4 == 3) sign = -sign;
    std::swap(a, m);
    a %= m;
  }
  return m == 1 ? sign : 0;
}

// A square root of a (a quadratic residue, or 0) modulo an odd prime p < 2^32.
uint32_t sqrt_mod_prime(uint64_t a, uint64_t p) {
  a %= p;
  if (a == 0) return 0;
  if (p % 4 == 3) return static_cast<uint32_t>(pow_mod(a, (p + 1) / 4, p));
  // Tonelli-Shanks: p - 1 = q 2^s.
  uint64_t q = p - 1;
  unsigned s = 0;
  while ((q & 1) == 0) {
    q >>= 1;
    ++s;
  }
  uint64_t z = 2;
  while (jacobi(z, p) != -1) ++z;
  uint64_t c = pow_mod(z, q, p), r = pow_mod(a, (q + 1) / 2, p), t = pow_mod(a, q, p);
  unsigned m = s;
  while (t != 1) {
    unsigned i = 0;
    for (uint64_t u = t; u != 1; u = mul_mod(u, u, p)) ++i;
    uint64_t b = c;
    for (unsigned j = 0; j + i + 1 < m; ++j) b = mul_mod(b, b, p);
    m = i;
    c = mul_mod(b, b, p);
    t = mul_mod(t, c, p);
    r = mul_mod(r, b, p);
  }
  return static_cast<uint32_t>(r);
}

// The odd primes below `limit`.
std::vector<uint32_t> odd_primes_below(uint32_t limit) {
  std::vector<bool> composite(limit, false);
  std::vector<uint32_t> out;
  for (uint32_t i = 3; i < limit; i += 2) {
    if (composite[i]) continue;
    out.push_back(i);
    for (uint64_t j = uint64_t{i} * i; j < limit; j += 2 * i) composite[j] = true;
  }
  return out;
}

// Knuth-Schroeppel: the small odd squarefree k for which kN has the most
// small primes as quadratic residues, weighed by how often each divides a
// sieve value.
uint32_t choose_multiplier(const BigInt& n, const std::vector<uint32_t>& primes) {
  static constexpr std::array<uint32_t, 22> kCandidates{1,  3,  5,  7,  11, 13, 15, 17, 19, 21, 23,
                                                        29, 31, 33, 35, 37, 39, 41, 43, 47, 51, 53};
  uint32_t best = 1;
  double best_score = -1e300;
  const uint64_t n8 = mpz_fdiv_ui(n.get(), 8);
  std::vector<int> n_symbols;
  for (size_t i = 0; i < primes.size() && primes[i] < 1000; ++i) n_symbols.push_back(jacobi(mpz_fdiv_ui(n.get(), primes[i]), primes[i]));
  for (uint32_t k : kCandidates) {
    double score = -0.5 * std::log(static_cast<double>(k));
    switch ((n8 * k) % 8) {
      case 1: score += 2 * std::log(2.0); break;
      case 5: score += std::log(2.0); break;
      default: score += 0.5 * std::log(2.0); break;
    }
    for (size_t i = 0; i < n_symbols.size(); ++i) {
      const uint32_t p = primes[i];
      const double lp = std::log(static_cast<double>(p));
      if (k % p == 0) {
        score += lp / p;
      } else if (n_symbols[i] * jacobi(k, p) == 1) {
        score += 2 * lp / (p - 1);
      }
    }
    if (score > best_score) {
      best_score = score;
      best = k;
    }
  }
  return best;
}

// A relation Y^2 = (product of base primes) L (mod N): `factors` lists base
// indices with multiplicity (0 stands for -1), `large` is 1 or a prime beyond
// the base.
struct Relation {
  BigInt y;
  std::vector<uint32_t> factors;
  uint64_t large;
};

class Sieve {
 public:
  Sieve(const BigInt& n, Budget* budget) : n_(n), budget_(budget) {}

  std::optional<BigInt> run() {
    if (mpz_perfect_square_p(n_.get()) != 0) {
      BigInt root;
      mpz_sqrt(root.get_mutable(), n_.get());
      return root;
    }
    if (mpz_perfect_power_p(n_.get()) != 0) return std::nullopt;
    const Params& base_params = params_for(n_.bit_length() + 4);
    const std::vector<uint32_t> primes = odd_primes_below(std::max<uint32_t>(base_params.primes * 40, 2000));
    const uint32_t k = choose_multiplier(n_, primes);
    kn_ = n_;
    kn_ *= BigInt(static_cast<int64_t>(k));
    const Params& params = params_for(kn_.bit_length());
    half_width_ = params.half_width;
    // The base: -1, 2, then the odd primes p with kN a square mod p.
    base_ = {1, 2};
    roots_ = {0, 0};
    for (size_t i = 0; base_.size() < params.primes; ++i) {
      if (i == primes.size()) return std::nullopt;  // not reached: the table holds enough primes
      const uint32_t p = primes[i];
      const uint64_t np = mpz_fdiv_ui(n_.get(), p);
      if (np == 0) return BigInt::from_u64(p);
      const uint64_t knp = mpz_fdiv_ui(kn_.get(), p);
      if (jacobi(knp, p) == -1) continue;
      base_.push_back(p);
      roots_.push_back(sqrt_mod_prime(knp, p));
    }
    const uint32_t largest = base_.back();
    large_bound_ = uint64_t{largest} * params.large_mult;
    logs_.resize(base_.size());
    // floor(2^32 / p): for a position below 2^32, (index * this) >> 32 is
    // index / p or one less.
    reciprocals_.resize(base_.size());
    for (size_t j = 1; j < base_.size(); ++j) reciprocals_[j] = static_cast<uint32_t>((uint64_t{1} << 32) / base_[j]);
    first_sieved_ = base_.size();
    for (size_t j = 0; j < base_.size(); ++j) {
      logs_[j] = static_cast<uint8_t>(std::lround(std::log2(static_cast<double>(base_[j]))));
      if (j >= 2 && base_[j] >= kFirstSieved && first_sieved_ == base_.size()) first_sieved_ = j;
    }
    // Sieve values reach about M sqrt(kN / 2); a candidate may keep a large
    // prime and the unsieved small primes' share.
    const double top = std::log2(static_cast<double>(half_width_)) + 0.5 * (mpz_sizeinbase(kn_.get(), 2) - 1);
    const double threshold = top - std::log2(static_cast<double>(large_bound_)) - 8;
    threshold_ = static_cast<uint8_t>(std::clamp(threshold, 20.0, 120.0));

    const size_t wanted = base_.size() + 32;
    sieve_.assign(2 * size_t{half_width_}, 0);
    for (uint64_t polynomials = 0; fulls_.size() < wanted;) {
      if (!choose_a()) return std::nullopt;
      const uint32_t count = uint32_t{1} << (a_primes_.size() - 1);
      for (uint32_t i = 0; i < count && fulls_.size() < wanted; ++i) {
        if (i > 0) next_b(i);
        sieve_and_collect();
        if (++polynomials > kMaxPolynomials) return std::nullopt;
      }
    }
    return combine();
  }

 private:
  // A = a product of base primes near sqrt(2 kN) / M, a set not used before.
  bool choose_a() {
    const double target = 0.5 * (std::log2(2.0) + mpz_sizeinbase(kn_.get(), 2)) -
                          std::log2(static_cast<double>(half_width_));
    // Factors of about 2^11 when the base reaches that far.
    const size_t top_index = base_.size() - 1;
    size_t s = 2;
    while (target / s > std::min(11.0, std::log2(static_cast<double>(base_[top_index * 9 / 10])))) ++s;
    const double each = std::exp2(target / s);
    // Candidates: base primes within a factor 2 of `each` (widened if few).
    size_t lo = first_sieved_, hi = base_.size();
    auto first_at_least = [&](double v) {
      return static_cast<size_t>(std::lower_bound(base_.begin() + first_sieved_, base_.end(), v) - base_.begin());
    };
    lo = first_at_least(each / 2);
    hi = first_at_least(each * 2);
    while (hi - lo < s + 8 && (lo > first_sieved_ || hi < base_.size())) {
      if (lo > first_sieved_) --lo;
      if (hi < base_.size()) ++hi;
    }
    if (hi - lo < s + 1) return false;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::vector<uint32_t> chosen;
      double logs = 0;
      while (chosen.size() + 1 < s) {
        const uint32_t j = static_cast<uint32_t>(lo + next_random() % (hi - lo));
        if (std::find(chosen.begin(), chosen.end(), j) != chosen.end()) continue;
        chosen.push_back(j);
        logs += std::log2(static_cast<double>(base_[j]));
      }
      // The last factor brings the product closest to the target.
      const double want = std::exp2(target - logs);
      size_t j = first_at_least(want);
      if (j == base_.size()) --j;
      if (j > first_sieved_ && want - base_[j - 1] < base_[j] - want) --j;
      while (std::find(chosen.begin(), chosen.end(), j) != chosen.end() && j + 1 < base_.size()) ++j;
      if (std::find(chosen.begin(), chosen.end(), j) != chosen.end()) continue;
      chosen.push_back(static_cast<uint32_t>(j));
      std::sort(chosen.begin(), chosen.end());
      if (!used_.insert(chosen).second) continue;
      a_primes_ = std::move(chosen);
      start_polynomial_family();
      return true;
    }
    return false;
  }

  uint64_t next_random() {
    // splitmix64 from a fixed seed: the run depends on n alone.
    uint64_t z = (random_state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  void start_polynomial_family() {
    const size_t s = a_primes_.size();
    a_ = BigInt(1);
    for (uint32_t j : a_primes_) a_ *= BigInt::from_u64(base_[j]);
    // B_l = (A / q_l) gamma_l with B_l^2 = kN (mod q_l) and 0 mod the other
    // q's, so B = sum B_l has B^2 = kN (mod A).
    b_parts_.assign(s, BigInt());
    b_ = BigInt(0);
    for (size_t l = 0; l < s; ++l) {
      const uint64_t q = base_[a_primes_[l]];
      BigInt cofactor;
      mpz_divexact_ui(cofactor.get_mutable(), a_.get(), q);
      const uint64_t inverse = inv_mod(mpz_fdiv_ui(cofactor.get(), q), q);
      uint64_t gamma = mul_mod(roots_[a_primes_[l]], inverse, q);
      if (gamma > q / 2) gamma = q - gamma;
      mpz_mul_ui(b_parts_[l].get_mutable(), cofactor.get(), gamma);
      b_ += b_parts_[l];
    }
    negated_ = 0;
    set_c();
    const size_t size = base_.size();
    in_a_.assign(size, 0);
    for (uint32_t j : a_primes_) in_a_[j] = 1;
    root1_.assign(size, 0);
    root2_.assign(size, 0);
    steps_.assign(s, std::vector<uint32_t>(size, 0));
    for (size_t j = 2; j < size; ++j) {
      if (in_a_[j]) continue;
      const uint64_t p = base_[j];
      const uint64_t ainv = inv_mod(mpz_fdiv_ui(a_.get(), p), p);
      const uint64_t bp = mpz_fdiv_ui(b_.get(), p), t = roots_[j], shift = half_width_ % p;
      root1_[j] = static_cast<uint32_t>((mul_mod(ainv, (t + p - bp) % p, p) + shift) % p);
      root2_[j] = static_cast<uint32_t>((mul_mod(ainv, (2 * p - t - bp) % p, p) + shift) % p);
      for (size_t l = 0; l < s; ++l) {
        steps_[l][j] = static_cast<uint32_t>(mul_mod(2 * ainv, mpz_fdiv_ui(b_parts_[l].get(), p), p));
      }
    }
  }

  // C = (B^2 - kN) / A, exact by the choice of B.
  void set_c() {
    mpz_mul(c_.get_mutable(), b_.get(), b_.get());
    mpz_sub(c_.get_mutable(), c_.get(), kn_.get());
    if (mpz_divisible_p(c_.get(), a_.get()) == 0) contract_fail("quadratic sieve: B^2 - kN is not a multiple of A");
    mpz_divexact(c_.get_mutable(), c_.get(), a_.get());
  }

  // Polynomial i of the family from polynomial i - 1 (Gray code: one B_v
  // changes sign).
  void next_b(uint32_t i) {
    const unsigned v = static_cast<unsigned>(__builtin_ctz(i));
    const bool to_negative = ((negated_ >> v) & 1) == 0;
    negated_ ^= uint32_t{1} << v;
    BigInt twice = b_parts_[v];
    twice *= BigInt(2);
    if (to_negative) {
      b_ -= twice;
    } else {
      b_ += twice;
    }
    set_c();
    const std::vector<uint32_t>& step = steps_[v];
    for (size_t j = 2; j < base_.size(); ++j) {
      if (in_a_[j]) continue;
      const uint32_t p = base_[j];
      // root = A^-1 (+-t - B) + M: B - 2 B_v raises it by 2 B_v / A.
      const uint32_t d = to_negative ? step[j] : (step[j] == 0 ? 0 : p - step[j]);
      root1_[j] = root1_[j] + d >= p ? root1_[j] + d - p : root1_[j] + d;
      root2_[j] = root2_[j] + d >= p ? root2_[j] + d - p : root2_[j] + d;
    }
  }

  void sieve_and_collect() {
    const uint32_t width = static_cast<uint32_t>(sieve_.size());
    // Bytes start at 128 - threshold: a candidate's byte reaches 128.
    std::memset(sieve_.data(), 128 - threshold_, width);
    uint8_t* s = sieve_.data();
    for (size_t j = first_sieved_; j < base_.size(); ++j) {
      if (in_a_[j]) continue;
      const uint32_t p = base_[j];
      const uint8_t lg = logs_[j];
      uint32_t lo = std::min(root1_[j], root2_[j]), hi = std::max(root1_[j], root2_[j]);
      if (lo == hi) {
        for (uint32_t x = lo; x < width; x += p) s[x] += lg;
        continue;
      }
      // Both roots in one loop: hi - lo stays fixed.
      for (; hi < width; lo += p, hi += p) {
        s[lo] += lg;
        s[hi] += lg;
      }
      if (lo < width) s[lo] += lg;
    }
    charge(budget_, width / 1024 + 1);
    for (size_t w = 0; w < width / 8; ++w) {
      uint64_t word;
      std::memcpy(&word, s + 8 * w, sizeof word);
      uint64_t hits = word & 0x8080808080808080ULL;
      while (hits != 0) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(hits));
        hits &= hits - 1;
        check_candidate(static_cast<uint32_t>(w * 8 + bit / 8));
      }
    }
  }

  void check_candidate(uint32_t index) {
    const int64_t x = static_cast<int64_t>(index) - half_width_;
    // g = (A x + 2B) x + C, Y = A x + B; Y^2 - kN = A g.
    mpz_mul_si(value_.get_mutable(), a_.get(), x);
    mpz_add(y_.get_mutable(), value_.get(), b_.get());
    mpz_add(value_.get_mutable(), y_.get(), b_.get());
    mpz_mul_si(value_.get_mutable(), value_.get(), x);
    mpz_add(value_.get_mutable(), value_.get(), c_.get());
    if (value_.is_zero()) return;
    factors_.clear();
    if (value_.sign() < 0) {
      factors_.push_back(0);
      mpz_neg(value_.get_mutable(), value_.get());
    }
    const mp_bitcnt_t twos = mpz_scan1(value_.get(), 0);
    if (twos > 0) {
      mpz_tdiv_q_2exp(value_.get_mutable(), value_.get(), twos);
      factors_.insert(factors_.end(), twos, 1);
    }
    // A's primes divide Q = A g once each; g's base primes are those whose
    // roots match the position.
    for (uint32_t j : a_primes_) {
      factors_.push_back(j);
      divide_out(j);
    }
    for (size_t j = 2; j < base_.size(); ++j) {
      const uint32_t p = base_[j];
      uint32_t r = index - static_cast<uint32_t>((uint64_t{index} * reciprocals_[j]) >> 32) * p;
      if (r >= p) r -= p;
      if ((r == root1_[j] || r == root2_[j]) && in_a_[j] == 0) divide_out(j);
    }
    uint64_t large = 1;
    if (mpz_cmp_ui(value_.get(), 1) != 0) {
      // What is left has no prime below the base's largest (a prime dividing
      // it is a base prime or divides A), so below the bound it is prime.
      if (!value_.fits_u64() || value_.to_u64() > large_bound_) return;
      large = value_.to_u64();
    }
    Relation relation{y_, factors_, large};
    if (large == 1) {
      fulls_.push_back({relations_.size(), kNone});
      relations_.push_back(std::move(relation));
      return;
    }
    auto [it, fresh] = partials_.try_emplace(large, relations_.size());
    if (!fresh) {
      // Two relations with one large prime make one with L^2, unless they
      // are the same relation.
      const Relation& other = relations_[it->second];
      if (other.y == relation.y || BigInt(0) == relation.y + other.y) return;
      fulls_.push_back({it->second, relations_.size()});
    }
    relations_.push_back(std::move(relation));
  }

  void divide_out(size_t j) {
    const uint32_t p = base_[j];
    while (mpz_divisible_ui_p(value_.get(), p) != 0) {
      mpz_divexact_ui(value_.get_mutable(), value_.get(), p);
      factors_.push_back(static_cast<uint32_t>(j));
    }
  }

  // Dependencies among the rows by Gaussian elimination over F_2 (each row
  // carries the identity part that records which rows were added), then
  // gcd(X - Z, N) for each until one splits N.
  std::optional<BigInt> combine() {
    const size_t cols = base_.size(), rows = fulls_.size();
    const size_t words = (cols + rows + 63) / 64;
    std::vector<uint64_t> matrix(rows * words, 0);
    auto flip = [&](size_t r, size_t bit) { matrix[r * words + bit / 64] ^= uint64_t{1} << (bit % 64); };
    for (size_t r = 0; r < rows; ++r) {
      for (size_t rel : {fulls_[r].first, fulls_[r].second}) {
        if (rel == kNone) continue;
        for (uint32_t j : relations_[rel].factors) flip(r, j);
      }
      flip(r, cols + r);
    }
    auto bit_of = [&](size_t r, size_t bit) { return (matrix[r * words + bit / 64] >> (bit % 64)) & 1; };
    std::vector<bool> pivot(rows, false);
    for (size_t c = 0; c < cols; ++c) {
      size_t p = 0;
      while (p < rows && (pivot[p] || bit_of(p, c) == 0)) ++p;
      if (p == rows) continue;
      pivot[p] = true;
      const uint64_t* prow = &matrix[p * words];
      for (size_t r = 0; r < rows; ++r) {
        if (r == p || bit_of(r, c) == 0) continue;
        uint64_t* row = &matrix[r * words];
        for (size_t w = c / 64; w < words; ++w) row[w] ^= prow[w];
      }
      charge(budget_, rows * words / 4096 + 1);
    }
    std::vector<uint32_t> exponents(cols);
    BigInt x, z, factor, power;
    for (size_t r = 0; r < rows; ++r) {
      if (pivot[r]) continue;
      std::fill(exponents.begin(), exponents.end(), 0);
      mpz_set_ui(x.get_mutable(), 1);
      mpz_set_ui(z.get_mutable(), 1);
      for (size_t d = 0; d < rows; ++d) {
        if (bit_of(r, cols + d) == 0) continue;
        for (size_t rel : {fulls_[d].first, fulls_[d].second}) {
          if (rel == kNone) continue;
          const Relation& relation = relations_[rel];
          for (uint32_t j : relation.factors) ++exponents[j];
          mpz_mul(x.get_mutable(), x.get(), relation.y.get());
          mpz_mod(x.get_mutable(), x.get(), n_.get());
        }
        if (fulls_[d].second != kNone) {
          // L^2 from the pair: its root is L.
          mpz_mul_ui(z.get_mutable(), z.get(), relations_[fulls_[d].first].large);
          mpz_mod(z.get_mutable(), z.get(), n_.get());
        }
      }
      for (size_t j = 1; j < cols; ++j) {
        if (exponents[j] % 2 != 0) contract_fail("quadratic sieve: a dependency with an odd exponent");
        if (exponents[j] == 0) continue;
        mpz_set_ui(power.get_mutable(), base_[j]);
        mpz_powm_ui(power.get_mutable(), power.get(), exponents[j] / 2, n_.get());
        mpz_mul(z.get_mutable(), z.get(), power.get());
        mpz_mod(z.get_mutable(), z.get(), n_.get());
      }
      mpz_sub(factor.get_mutable(), x.get(), z.get());
      mpz_gcd(factor.get_mutable(), factor.get(), n_.get());
      if (mpz_cmp_ui(factor.get(), 1) != 0 && factor != n_) return factor;
    }
    return std::nullopt;
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  const BigInt& n_;
  Budget* budget_;
  BigInt kn_;
  uint32_t half_width_ = 0;
  std::vector<uint32_t> base_, roots_;
  std::vector<uint8_t> logs_;
  std::vector<uint32_t> reciprocals_;
  size_t first_sieved_ = 0;
  uint64_t large_bound_ = 0;
  uint8_t threshold_ = 0;
  std::vector<uint8_t> sieve_;
  uint64_t random_state_ = 0x51e7e5eedULL;
  std::set<std::vector<uint32_t>> used_;
  // The current family: A's base indices, A, the B_l, B, C and which B_l are
  // negated; the roots of the current polynomial and the per-B_l root steps.
  std::vector<uint32_t> a_primes_;
  BigInt a_, b_, c_;
  std::vector<BigInt> b_parts_;
  uint32_t negated_ = 0;
  std::vector<uint8_t> in_a_;
  std::vector<uint32_t> root1_, root2_;
  std::vector<std::vector<uint32_t>> steps_;
  // Scratch for candidates.
  BigInt value_, y_;
  std::vector<uint32_t> factors_;
  // Relations; the matrix rows (a full relation, or a pair sharing a large
  // prime); partial relations by large prime.
  std::vector<Relation> relations_;
  std::vector<std::pair<size_t, size_t>> fulls_;
  std::unordered_map<uint64_t, size_t> partials_;
};

}  // namespace

std::optional<BigInt> quadratic_sieve_factor(const BigInt& n, Budget* budget) {
  if (n.sign() <= 0 || n.is_even() || n.bit_length() < 40) contract_fail("quadratic_sieve_factor: n out of range");
  Sieve sieve(n, budget);
  return sieve.run();
}

}  // namespace quorvane
