#include "core/ntheory/quadratic_cf.hpp"

#include <algorithm>

#include "core/base/contract.hpp"

namespace quorvane {

namespace {

// Word arithmetic holds states below this bound: then a·Q, P' and P'² stay
// far inside 128 bits.
constexpr int64_t kWordBound = int64_t{1} << 60;

bool fits_word(const BigInt& v) { return BigInt::compare_abs(v, BigInt(kWordBound)) < 0; }

// Floor division of 128-bit integers (d ≠ 0).
__int128 floor_div(__int128 n, __int128 d) {
  __int128 q = n / d;
  if (n % d != 0 && ((n < 0) != (d < 0))) --q;
  return q;
}

bool word_in_range(__int128 v) { return v > -kWordBound && v < kWordBound; }

BigInt from_i128(__int128 v) {
  BigInt hi(static_cast<int64_t>(v >> 64));
  hi.mul_2exp(64);
  return hi + BigInt::from_u64(static_cast<uint64_t>(v));
}

// Ranges at most this long are multiplied term by term.
constexpr uint64_t kLeafRange = 48;

}  // namespace

IntMatrix2 IntMatrix2::identity() { return {BigInt(1), BigInt(0), BigInt(0), BigInt(1)}; }

IntMatrix2 operator*(const IntMatrix2& x, const IntMatrix2& y) {
  IntMatrix2 r;
  r.a.assign_product(x.a, y.a).add_mul(x.b, y.c);
  r.b.assign_product(x.a, y.b).add_mul(x.b, y.d);
  r.c.assign_product(x.c, y.a).add_mul(x.d, y.c);
  r.d.assign_product(x.c, y.b).add_mul(x.d, y.d);
  return r;
}

IntMatrix2 IntMatrix2::transposed() const { return {a, c, b, d}; }

QuadraticExpansion::QuadraticExpansion(BigInt d, const BigInt& p0, const BigInt& q0)
    : d_(std::move(d)), big_p_(p0), big_q_(q0) {
  if (d_.sign() <= 0 || q0.is_zero()) contract_fail("QuadraticExpansion: D must be positive and Q nonzero");
  a0_ = BigInt::isqrt(d_);
  if (a0_ * a0_ == d_) contract_fail("QuadraticExpansion: D is a perfect square");
  if (!(d_ - p0 * p0).divisible_by(q0)) contract_fail("QuadraticExpansion: Q does not divide D - P^2");
  to_words_if_small();
}

void QuadraticExpansion::to_words_if_small() {
  if (!fits_word(d_) || !fits_word(big_p_) || !fits_word(big_q_)) return;
  word_ = true;
  p_ = big_p_.to_i64();
  q_ = big_q_.to_i64();
  wd_ = d_.to_i64();
  wa0_ = a0_.to_i64();
}

BigInt QuadraticExpansion::p() const { return word_ ? BigInt(static_cast<int64_t>(p_)) : big_p_; }
BigInt QuadraticExpansion::q() const { return word_ ? BigInt(static_cast<int64_t>(q_)) : big_q_; }

bool QuadraticExpansion::word_state(int64_t& p, int64_t& q) const noexcept {
  if (!word_) return false;
  p = static_cast<int64_t>(p_);
  q = static_cast<int64_t>(q_);
  return true;
}

bool QuadraticExpansion::q_is_unit() const noexcept {
  if (word_) return q_ == 1 || q_ == -1;
  return big_q_ == int64_t{1} || big_q_ == int64_t{-1};
}

bool QuadraticExpansion::is_reduced() const {
  // Q > 0, P < √D, Q − P < √D and P + Q > √D, with √D irrational.
  if (word_) return q_ > 0 && p_ <= wa0_ && q_ - p_ <= wa0_ && p_ + q_ > wa0_;
  return big_q_.sign() > 0 && big_p_ <= a0_ && big_q_ - big_p_ <= a0_ && big_p_ + big_q_ > a0_;
}

void QuadraticExpansion::mark() {
  mark_p_ = p();
  mark_q_ = q();
  marked_ = true;
}

bool QuadraticExpansion::at_mark() const {
  if (!marked_) return false;
  if (word_) return mark_p_ == static_cast<int64_t>(p_) && mark_q_ == static_cast<int64_t>(q_);
  return mark_p_ == big_p_ && mark_q_ == big_q_;
}

void QuadraticExpansion::record(const BigInt& a) {
  if (index_ == 0) {
    first_term_ = a;
  } else if (a.fits_u64()) {
    terms_.push_back(a.to_u64());
  } else {
    terms_.push_back(0);
    big_terms_.emplace_back(index_, a);
  }
  ++index_;
}

void QuadraticExpansion::record(uint64_t a) {
  if (index_ == 0) {
    first_term_ = BigInt::from_u64(a);
  } else {
    terms_.push_back(a);
  }
  ++index_;
}

void QuadraticExpansion::step_words() {
  const __int128 a = floor_div(p_ + wa0_ + (q_ < 0 ? 1 : 0), q_);
  const __int128 next_p = a * q_ - p_;
  const __int128 numerator = wd_ - next_p * next_p;
  if (numerator % q_ != 0) contract_fail("QuadraticExpansion: inexact step");
  const __int128 next_q = numerator / q_;
  if (index_ == 0 || a < 0) {
    record(BigInt(static_cast<int64_t>(a)));
  } else {
    record(static_cast<uint64_t>(a));
  }
  p_repeated_ = next_p == p_;
  q_repeated_ = next_q == q_;
  p_ = next_p;
  q_ = next_q;
  if (!word_in_range(p_) || !word_in_range(q_)) {
    // |P'| < √D + |Q|: a state near the bound may step just past it.
    big_p_ = from_i128(p_);
    big_q_ = from_i128(q_);
    word_ = false;
  }
}

void QuadraticExpansion::step_big() {
  BigInt numerator = big_p_ + a0_;
  if (big_q_.sign() < 0) numerator += BigInt(1);
  BigInt a = BigInt::fdiv(numerator, big_q_);
  BigInt next_p = a * big_q_ - big_p_;
  BigInt rest = d_ - next_p * next_p;
  if (!rest.divisible_by(big_q_)) contract_fail("QuadraticExpansion: inexact step");
  BigInt next_q = BigInt::divexact(rest, big_q_);
  record(a);
  p_repeated_ = next_p == big_p_;
  q_repeated_ = next_q == big_q_;
  big_p_ = std::move(next_p);
  big_q_ = std::move(next_q);
  to_words_if_small();
}

void QuadraticExpansion::advance() {
  if (word_) {
    step_words();
  } else {
    step_big();
  }
}

BigInt QuadraticExpansion::term(uint64_t i) const {
  if (i == 0) return first_term_;
  const uint64_t t = terms_[i - 1];
  if (t != 0) return BigInt::from_u64(t);
  auto it = std::lower_bound(big_terms_.begin(), big_terms_.end(), i,
                             [](const std::pair<uint64_t, BigInt>& e, uint64_t k) { return e.first < k; });
  return it->second;
}

IntMatrix2 QuadraticExpansion::product(uint64_t first, uint64_t last) const {
  if (last - first > kLeafRange) {
    const uint64_t mid = first + (last - first) / 2;
    return product(first, mid) * product(mid, last);
  }
  // [[a, b], [c, d]]·[[t, 1], [1, 0]] = [[a·t + b, a], [c·t + d, c]], in
  // place: b += a·t, then a and b trade places (no allocation per term).
  IntMatrix2 m = IntMatrix2::identity();
  for (uint64_t i = first; i < last; ++i) {
    const uint64_t word = i == 0 ? 0 : terms_[i - 1];
    if (word != 0) {
      m.b.add_mul(m.a, word);
      m.d.add_mul(m.c, word);
    } else {
      const BigInt t = term(i);
      m.b.add_mul(m.a, t);
      m.d.add_mul(m.c, t);
    }
    m.a.swap(m.b);
    m.c.swap(m.d);
  }
  return m;
}

IntMatrix2 QuadraticExpansion::convergent_matrix(uint64_t first, uint64_t last) const {
  if (first > last || last > index_) contract_fail("QuadraticExpansion: convergent range out of bounds");
  if (first == last) return IntMatrix2::identity();
  return product(first, last);
}

}  // namespace quorvane
