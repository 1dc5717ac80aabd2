#include "core/ball/extended_interval.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/ball/rounding.hpp"

namespace quorvane {

namespace {

using ball_detail::MpfrUnary;

BigFloat new_float(uint32_t prec) { return BigFloat(static_cast<mpfr_prec_t>(prec)); }

// One end of a result: its value and whether no value reaches it.
struct End {
  BigFloat value;
  bool open;
};

std::optional<ExtendedInterval> ordered(End lo, End hi, uint32_t prec) {
  if (lo.value.is_nan() || hi.value.is_nan() || mpfr_greater_p(lo.value.get(), hi.value.get())) return std::nullopt;
  // Ends that met hold that one value (an open end there would leave none).
  const bool point = mpfr_equal_p(lo.value.get(), hi.value.get()) != 0;
  return ExtendedInterval{std::move(lo.value), std::move(hi.value), prec, lo.open && !point, hi.open && !point};
}

// The least (or largest) of candidate ends, rounded down for a lower end
// and up for an upper one; open only where every candidate at that value
// is.
class Bound {
 public:
  enum Pick : bool { Least = true, Largest = false };
  enum Side : bool { LowerEnd = true, UpperEnd = false };

  Bound(uint32_t prec, Pick pick, Side side) : value_(new_float(prec)), least_(pick), lower_end_(side) {}
  // The usual ends: the least of lower ends, the largest of upper ones.
  Bound(uint32_t prec, Side side) : Bound(prec, side == LowerEnd ? Least : Largest, side) {}

  void offer(mpfr_srcptr v, bool open) {
    if (mpfr_nan_p(v)) {
      nan_ = true;
      return;
    }
    if (first_ || (least_ ? mpfr_less_p(v, value_.get()) : mpfr_greater_p(v, value_.get()))) {
      const int t = mpfr_set(value_.get_mutable(), v, lower_end_ ? MPFR_RNDD : MPFR_RNDU);
      open_ = open || t != 0;
      first_ = false;
    } else if (mpfr_equal_p(v, value_.get())) {
      open_ = open_ && open;
    }
  }
  bool nan() const noexcept { return nan_; }
  End end() { return End{std::move(value_), open_}; }

 private:
  BigFloat value_;
  bool least_;
  bool lower_end_;
  bool first_ = true;
  bool open_ = false;
  bool nan_ = false;
};

std::optional<ExtendedInterval> bounded(Bound& lower, Bound& upper, uint32_t prec) {
  if (lower.nan() || upper.nan()) return std::nullopt;
  return ordered(lower.end(), upper.end(), prec);
}

// f over the interval for f monotone (strictly where `strict`, so an open
// end stays open).
std::optional<ExtendedInterval> monotone(const ExtendedInterval& x, MpfrUnary f, bool increasing, bool strict) {
  BigFloat lower = new_float(x.prec), upper = new_float(x.prec);
  const BigFloat& from_lower = increasing ? x.lo : x.hi;
  const BigFloat& from_upper = increasing ? x.hi : x.lo;
  const bool lower_input_open = increasing ? x.lo_open : x.hi_open;
  const bool upper_input_open = increasing ? x.hi_open : x.lo_open;
  const int tl = f(lower.get_mutable(), from_lower.get(), MPFR_RNDD);
  const int tu = f(upper.get_mutable(), from_upper.get(), MPFR_RNDU);
  return ordered(End{std::move(lower), tl != 0 || (strict && lower_input_open)},
                 End{std::move(upper), tu != 0 || (strict && upper_input_open)}, x.prec);
}

// The one argument of a function of one argument.
const ExtendedInterval* single(std::span<const ExtendedInterval> args) { return args.size() == 1 ? &args[0] : nullptr; }

bool below(const BigFloat& v, long bound) { return mpfr_cmp_si(v.get(), bound) < 0; }
bool above(const BigFloat& v, long bound) { return mpfr_cmp_si(v.get(), bound) > 0; }

// Whether the interval holds 0 (as a value some point takes).
bool holds_zero(const ExtendedInterval& x) {
  const int l = mpfr_sgn(x.lo.get()), h = mpfr_sgn(x.hi.get());
  return (l < 0 || (l == 0 && !x.lo_open)) && (h > 0 || (h == 0 && !x.hi_open));
}

// The product of two ends rounded in `rnd`, with its ternary value; 0 times
// an infinite end is 0 (the half-line stands for finite values), except
// between two points, where it is IEEE's NaN (0 times a pole's infinity).
int end_product(mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr b, bool points, mpfr_rnd_t rnd) {
  if ((mpfr_zero_p(a) && mpfr_inf_p(b)) || (mpfr_inf_p(a) && mpfr_zero_p(b))) {
    if (points) {
      mpfr_set_nan(out);
    } else {
      mpfr_set_zero(out, 1);
    }
    return 0;
  }
  return mpfr_mul(out, a, b, rnd);
}

// The least and largest of the four corners corner(a end, b end, rnd),
// which returns the ternary value and says through `strict_in_a` and
// `strict_in_b` whether it moves strictly with each operand there (an open
// operand end then leaves the corner open).
template <class Corner>
std::optional<ExtendedInterval> corners(const ExtendedInterval& a, const ExtendedInterval& b, uint32_t prec,
                                        Corner&& corner) {
  const mpfr_srcptr as[2] = {a.lo.get(), a.hi.get()};
  const bool a_open[2] = {a.lo_open, a.hi_open};
  const mpfr_srcptr bs[2] = {b.lo.get(), b.hi.get()};
  const bool b_open[2] = {b.lo_open, b.hi_open};
  Bound lower(prec, Bound::LowerEnd), upper(prec, Bound::UpperEnd);
  BigFloat t = new_float(prec);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (const mpfr_rnd_t rnd : {MPFR_RNDD, MPFR_RNDU}) {
        bool strict_in_a = true, strict_in_b = true;
        const int ternary = corner(t.get_mutable(), as[i], bs[j], rnd, strict_in_a, strict_in_b);
        const bool open = ternary != 0 || (strict_in_a && a_open[i]) || (strict_in_b && b_open[j]);
        (rnd == MPFR_RNDD ? lower : upper).offer(t.get(), open);
      }
    }
  }
  return bounded(lower, upper, prec);
}

}  // namespace

namespace {

// log |v| from below over the interval, where it keeps off 0: its
// log_floor, or the log of its end nearest 0, whichever is larger.
std::optional<BigFloat> magnitude_floor(const ExtendedInterval& x) {
  const int l = mpfr_sgn(x.lo.get()), h = mpfr_sgn(x.hi.get());
  const bool positive = l > 0 || (l == 0 && x.lo_open && h > 0);
  const bool negative = h < 0 || (h == 0 && x.hi_open && l < 0);
  if (!positive && !negative) return std::nullopt;
  BigFloat nearest(static_cast<mpfr_prec_t>(x.prec));
  mpfr_abs(nearest.get_mutable(), positive ? x.lo.get() : x.hi.get(), MPFR_RNDN);
  BigFloat floor(static_cast<mpfr_prec_t>(x.prec));
  mpfr_log(floor.get_mutable(), nearest.get(), MPFR_RNDD);  // log(0) = −∞ for an open 0
  if (x.log_floor && mpfr_greater_p(x.log_floor->get(), floor.get())) mpfr_set(floor.get_mutable(), x.log_floor->get(), MPFR_RNDD);
  return floor;
}

// log |v| from above over the interval: its log_ceiling, or the log of
// its end farthest from 0, whichever is smaller; absent past the range
// without a ceiling.
std::optional<BigFloat> magnitude_ceiling(const ExtendedInterval& x) {
  std::optional<BigFloat> ceiling = x.log_ceiling;
  if (!x.is_finite()) return ceiling;
  BigFloat far(static_cast<mpfr_prec_t>(x.prec)), other(static_cast<mpfr_prec_t>(x.prec));
  mpfr_abs(far.get_mutable(), x.lo.get(), MPFR_RNDU);
  mpfr_abs(other.get_mutable(), x.hi.get(), MPFR_RNDU);
  mpfr_max(far.get_mutable(), far.get(), other.get(), MPFR_RNDU);
  mpfr_log(far.get_mutable(), far.get(), MPFR_RNDU);  // log(0) = −∞ for a zero interval
  if (!ceiling || mpfr_less_p(far.get(), ceiling->get())) ceiling = std::move(far);
  return ceiling;
}

// λ − log k, rounded down.
BigFloat floor_minus_log(const BigFloat& lambda, unsigned long k) {
  BigFloat log_k(lambda.precision());
  mpfr_set_ui(log_k.get_mutable(), k, MPFR_RNDN);
  mpfr_log(log_k.get_mutable(), log_k.get(), MPFR_RNDU);
  BigFloat out(lambda.precision());
  mpfr_sub(out.get_mutable(), lambda.get(), log_k.get(), MPFR_RNDD);
  return out;
}

// The interval with λ as its log_floor, where λ is finite.
std::optional<ExtendedInterval> with_floor(std::optional<ExtendedInterval> x, std::optional<BigFloat> lambda) {
  if (x && lambda && lambda->is_finite()) x->log_floor = std::move(*lambda);
  return x;
}

// Whether a product's or a power's ends lost its values' size where its
// operands' ends kept theirs: an infinite end (an overflow), or an open 0
// that no operand's 0 explains (an underflow, MPFR's 0 rounded from values
// that are not 0): a value past the exponent range, whose size only λ and
// μ keep. Such a result takes its operands' sizes, read off their ends
// where they have none (magnitude_floor, magnitude_ceiling); one whose
// ends keep its size needs none, nor the logarithms at the working
// precision that computing them takes (exp(x)·exp(−x) − 1 at 2048 bits
// took 1.7 ms so, a tenth of that without). A sum of values its ends hold
// loses its size only by an overflow: a cancellation rounded to an open 0
// is no value past the range that the terms' sizes would bound.
bool has_zero_end(const ExtendedInterval& x) { return x.lo.is_zero() || x.hi.is_zero(); }
bool left_range(const ExtendedInterval& result, const ExtendedInterval& a, const ExtendedInterval& b) {
  if (!result.is_finite()) return true;
  const bool open_zero = (result.lo.is_zero() && result.lo_open) || (result.hi.is_zero() && result.hi_open);
  return open_zero && !has_zero_end(a) && !has_zero_end(b);
}

// 1 where every value is ≥ 0, −1 where every value is ≤ 0, else 0.
int sign_of(const ExtendedInterval& x) {
  if (mpfr_sgn(x.lo.get()) >= 0) return 1;
  return mpfr_sgn(x.hi.get()) <= 0 ? -1 : 0;
}

// log(e^p + e^q), rounded toward `rnd`: the size of a sum from above (the
// terms' ceilings, rounded up), or of a sum of terms of one sign from below
// (their floors, rounded down).
BigFloat log_sum_exp(const BigFloat& p, const BigFloat& q, mpfr_rnd_t rnd) {
  const BigFloat& larger = mpfr_greaterequal_p(p.get(), q.get()) ? p : q;
  const BigFloat& smaller = &larger == &p ? q : p;
  BigFloat out(std::max(p.precision(), q.precision()));
  if (!larger.is_finite() || !smaller.is_finite()) {
    mpfr_set(out.get_mutable(), larger.get(), rnd);
    return out;
  }
  // log(e^p + e^q) = p + log1p(e^(q − p)) for p ≥ q; MPFR's exp rounded up
  // stops at its least positive value where e^(q − p) is below it, rounded
  // down at 0.
  mpfr_sub(out.get_mutable(), smaller.get(), larger.get(), rnd);
  mpfr_exp(out.get_mutable(), out.get(), rnd);
  mpfr_log1p(out.get_mutable(), out.get(), rnd);
  mpfr_add(out.get_mutable(), out.get(), larger.get(), rnd);
  return out;
}

// log(e^p − e^q), rounded down, where q < p by enough that e^(q − p) rounded
// up is below 1: the size of a difference from below. Absent otherwise.
std::optional<BigFloat> log_difference_exp(const BigFloat& p, const BigFloat& q) {
  if (!p.is_finite() || mpfr_nan_p(q.get()) || mpfr_inf_p(q.get()) > 0) return std::nullopt;
  BigFloat out(std::max(p.precision(), q.precision()));
  mpfr_sub(out.get_mutable(), q.get(), p.get(), MPFR_RNDU);
  mpfr_exp(out.get_mutable(), out.get(), MPFR_RNDU);
  if (mpfr_cmp_ui(out.get(), 1) >= 0) return std::nullopt;
  mpfr_neg(out.get_mutable(), out.get(), MPFR_RNDN);
  mpfr_log1p(out.get_mutable(), out.get(), MPFR_RNDD);
  mpfr_add(out.get_mutable(), out.get(), p.get(), MPFR_RNDD);
  return out;
}

// The interval's ends drawn in to its sizes, e^λ ≤ |v| ≤ e^μ, where they
// lie inside: a value whose ends a sum or a quotient past the exponent
// range lost (exp(x)/(1 + exp(x)) at 10^9 is [0, +∞] by its ends, and
// within a rounding of 1 by its sizes). The bound e^λ is its value's
// where its sign is known; e^μ bounds both sides.
std::optional<ExtendedInterval> ends_within_sizes(std::optional<ExtendedInterval> x) {
  if (!x) return x;
  const int sign = sign_of(*x);
  BigFloat bound = new_float(x->prec);
  // A lower end raised to `v` (rounded down), an upper end lowered to it
  // (rounded up); closed, as a value may reach the bound.
  const auto raise = [&](BigFloat& end, bool& open, int ternary) {
    if (mpfr_greater_p(bound.get(), end.get())) {
      mpfr_set(end.get_mutable(), bound.get(), MPFR_RNDD);
      open = ternary != 0;
    }
  };
  const auto lower = [&](BigFloat& end, bool& open, int ternary) {
    if (mpfr_less_p(bound.get(), end.get())) {
      mpfr_set(end.get_mutable(), bound.get(), MPFR_RNDU);
      open = ternary != 0;
    }
  };
  if (x->log_floor && sign != 0) {
    // |v| ≥ e^λ: v ≥ e^λ above 0, v ≤ −e^λ below it.
    const int t = mpfr_exp(bound.get_mutable(), x->log_floor->get(), MPFR_RNDD);
    if (sign > 0) {
      raise(x->lo, x->lo_open, t);
    } else {
      mpfr_neg(bound.get_mutable(), bound.get(), MPFR_RNDN);
      lower(x->hi, x->hi_open, t);
    }
  }
  if (x->log_ceiling) {
    // −e^μ ≤ v ≤ e^μ.
    const int t = mpfr_exp(bound.get_mutable(), x->log_ceiling->get(), MPFR_RNDU);
    lower(x->hi, x->hi_open, t);
    mpfr_neg(bound.get_mutable(), bound.get(), MPFR_RNDN);
    raise(x->lo, x->lo_open, t);
  }
  if (mpfr_greater_p(x->lo.get(), x->hi.get())) return std::nullopt;
  if (mpfr_equal_p(x->lo.get(), x->hi.get())) x->lo_open = x->hi_open = false;
  return x;
}

// m − log 2 + s/m, rounded toward `rnd`: for m ≥ 1, log sinh m lies in
// [m − log 2 − 1/m, m − log 2] and log cosh m in [m − log 2, m − log 2 +
// 1/m] (|log(1 ± e^(−2m))| ≤ 2e^(−2m) ≤ 1/m), so a value past the range
// keeps its size to the last bit.
BigFloat log_half_exp(const BigFloat& m, int s, mpfr_rnd_t rnd) {
  const mpfr_rnd_t against = rnd == MPFR_RNDU ? MPFR_RNDD : MPFR_RNDU;
  BigFloat out(m.precision()), t(m.precision());
  mpfr_const_log2(t.get_mutable(), against);
  mpfr_sub(out.get_mutable(), m.get(), t.get(), rnd);
  if (s != 0) {
    mpfr_ui_div(t.get_mutable(), 1, m.get(), s > 0 ? rnd : against);
    if (s > 0) mpfr_add(out.get_mutable(), out.get(), t.get(), rnd);
    else mpfr_sub(out.get_mutable(), out.get(), t.get(), rnd);
  }
  return out;
}

// The interval with log_ceiling log_half_exp(M, s) for the largest |v| = M
// over `x`, where finite and at least 1 (cosh: s = 1, sinh: s = 0).
std::optional<ExtendedInterval> with_ceiling_of_magnitude(std::optional<ExtendedInterval> r, const ExtendedInterval& x,
                                                          int s) {
  if (!r || !x.is_finite()) return r;
  BigFloat m = new_float(x.prec), other = new_float(x.prec);
  mpfr_abs(m.get_mutable(), x.lo.get(), MPFR_RNDU);
  mpfr_abs(other.get_mutable(), x.hi.get(), MPFR_RNDU);
  mpfr_max(m.get_mutable(), m.get(), other.get(), MPFR_RNDU);
  if (mpfr_cmp_ui(m.get(), 1) < 0) return r;
  r->log_ceiling = log_half_exp(m, s, MPFR_RNDU);
  return r;
}

// The least |v| over the interval, 0 where it holds 0.
BigFloat least_magnitude(const ExtendedInterval& x) {
  BigFloat m(static_cast<mpfr_prec_t>(x.prec));
  if (mpfr_sgn(x.lo.get()) > 0) {
    mpfr_set(m.get_mutable(), x.lo.get(), MPFR_RNDD);
  } else if (mpfr_sgn(x.hi.get()) < 0) {
    mpfr_neg(m.get_mutable(), x.hi.get(), MPFR_RNDD);
  } else {
    mpfr_set_zero(m.get_mutable(), 1);
  }
  return m;
}

// The products and powers by their ends alone, without log_floor.
std::optional<ExtendedInterval> extended_mul_ends(const ExtendedInterval& a, const ExtendedInterval& b);
std::optional<ExtendedInterval> extended_pow_integer_ends(const ExtendedInterval& base, const BigInt& n);

}  // namespace

ExtendedInterval ExtendedInterval::of(const ArbBall& ball) { return ExtendedInterval{ball.lo(), ball.hi(), ball.prec()}; }

bool ExtendedInterval::is_point() const noexcept { return !lo_open && !hi_open && mpfr_equal_p(lo.get(), hi.get()) != 0; }

std::optional<ArbBall> ExtendedInterval::to_ball() const {
  if (!is_finite()) return std::nullopt;
  return ArbBall::from_endpoints(lo, hi, prec);
}

std::optional<ExtendedInterval> extended_add(const ExtendedInterval& a, const ExtendedInterval& b) {
  const uint32_t prec = std::max(a.prec, b.prec);
  BigFloat lower = new_float(prec), upper = new_float(prec);
  const int tl = mpfr_add(lower.get_mutable(), a.lo.get(), b.lo.get(), MPFR_RNDD);
  const int tu = mpfr_add(upper.get_mutable(), a.hi.get(), b.hi.get(), MPFR_RNDU);
  std::optional<ExtendedInterval> sum = ordered(End{std::move(lower), tl != 0 || a.lo_open || b.lo_open},
                                                End{std::move(upper), tu != 0 || a.hi_open || b.hi_open}, prec);
  // The ends say all there is unless a term keeps a size they lost, or the
  // sum overflowed.
  if (!sum || (!a.log_floor && !a.log_ceiling && !b.log_floor && !b.log_ceiling && sum->is_finite())) return sum;
  const std::optional<BigFloat> fa = magnitude_floor(a), fb = magnitude_floor(b);
  const std::optional<BigFloat> ca = magnitude_ceiling(a), cb = magnitude_ceiling(b);
  // |a + b| ≤ |a| + |b| ≤ e^μa + e^μb.
  if (ca && cb) {
    BigFloat mu = log_sum_exp(*ca, *cb, MPFR_RNDU);
    if (mu.is_finite()) sum->log_ceiling = std::move(mu);
  }
  // Terms of one sign: |a + b| = |a| + |b| ≥ e^λa + e^λb (either alone
  // where the other has no floor). Otherwise |a + b| ≥ |a| − |b| ≥ e^λa −
  // e^μb where the larger term keeps clear of the smaller.
  std::optional<BigFloat> floor;
  const auto offer = [&](std::optional<BigFloat> f) {
    if (f && f->is_finite() && (!floor || mpfr_greater_p(f->get(), floor->get()))) floor = std::move(f);
  };
  // The sign a term far larger than the other gives the sum, which its ends
  // lose where both terms are past the range (exp(10^9) − exp(9·10^8) is
  // [−∞, +∞] by its ends).
  int dominant = 0;
  if (sign_of(a) * sign_of(b) > 0) {
    if (fa && fb) offer(log_sum_exp(*fa, *fb, MPFR_RNDD));
    offer(fa);
    offer(fb);
  } else {
    for (const auto& [large, f, c] : {std::tuple{&a, &fa, &cb}, std::tuple{&b, &fb, &ca}}) {
      if (!*f || !*c) continue;
      std::optional<BigFloat> difference = log_difference_exp(**f, **c);
      if (difference) dominant = sign_of(*large);
      offer(std::move(difference));
    }
  }
  if (floor) sum->log_floor = std::move(*floor);
  if (dominant > 0 && mpfr_sgn(sum->lo.get()) < 0) {
    mpfr_set_zero(sum->lo.get_mutable(), 1);
    sum->lo_open = true;
  } else if (dominant < 0 && mpfr_sgn(sum->hi.get()) > 0) {
    mpfr_set_zero(sum->hi.get_mutable(), -1);
    sum->hi_open = true;
  }
  return ends_within_sizes(std::move(sum));
}

std::optional<ExtendedInterval> extended_mul(const ExtendedInterval& a, const ExtendedInterval& b) {
  std::optional<ExtendedInterval> product = extended_mul_ends(a, b);
  const bool lost = product && left_range(*product, a, b);
  // |a·b| ≤ e^(μa + μb).
  if (product && (a.log_ceiling || b.log_ceiling || lost)) {
    std::optional<BigFloat> ca = magnitude_ceiling(a), cb = magnitude_ceiling(b);
    if (ca && cb) {
      mpfr_add(ca->get_mutable(), ca->get(), cb->get(), MPFR_RNDU);
      product->log_ceiling = std::move(ca);
    }
  }
  if (!a.log_floor && !b.log_floor && !lost) return ends_within_sizes(std::move(product));
  // |a·b| ≥ e^(λa + λb).
  std::optional<BigFloat> fa = magnitude_floor(a), fb = magnitude_floor(b);
  if (fa && fb) {
    mpfr_add(fa->get_mutable(), fa->get(), fb->get(), MPFR_RNDD);
    product = with_floor(std::move(product), std::move(fa));
  }
  return ends_within_sizes(std::move(product));
}

namespace {

std::optional<ExtendedInterval> extended_mul_ends(const ExtendedInterval& a, const ExtendedInterval& b) {
  const bool points = a.is_point() && b.is_point();
  const uint32_t prec = std::max(a.prec, b.prec);
  // One end of the product from one end of each factor: x·y moves with x
  // only where y is not 0, and the other way round.
  const auto end = [&](bool a_hi, bool b_hi, mpfr_rnd_t rnd) {
    const BigFloat& x = a_hi ? a.hi : a.lo;
    const BigFloat& y = b_hi ? b.hi : b.lo;
    const bool x_open = a_hi ? a.hi_open : a.lo_open, y_open = b_hi ? b.hi_open : b.lo_open;
    BigFloat out = new_float(prec);
    const int t = end_product(out.get_mutable(), x.get(), y.get(), points, rnd);
    const bool open = t != 0 || (x_open && !y.is_zero()) || (y_open && !x.is_zero());
    return End{std::move(out), open};
  };
  // Factors of one sign each: the product's ends are two known corners.
  const int a_sign = mpfr_sgn(a.lo.get()) >= 0 ? 1 : (mpfr_sgn(a.hi.get()) <= 0 ? -1 : 0);
  const int b_sign = mpfr_sgn(b.lo.get()) >= 0 ? 1 : (mpfr_sgn(b.hi.get()) <= 0 ? -1 : 0);
  if (a_sign != 0 && b_sign != 0) {
    // The lower end: the factors' ends nearest 0 when the product is
    // positive, else the positive factor's far end times the negative one's
    // far end; the upper end the other way round.
    const bool positive = a_sign == b_sign;
    const bool lower_a_hi = positive ? a_sign < 0 : a_sign > 0;
    const bool lower_b_hi = positive ? b_sign < 0 : b_sign > 0;
    End lower = end(lower_a_hi, lower_b_hi, MPFR_RNDD), upper = end(!lower_a_hi, !lower_b_hi, MPFR_RNDU);
    if (lower.value.is_nan() || upper.value.is_nan()) return std::nullopt;
    return ordered(std::move(lower), std::move(upper), prec);
  }
  return corners(a, b, prec,
                 [points](mpfr_ptr out, mpfr_srcptr x, mpfr_srcptr y, mpfr_rnd_t rnd, bool& in_x, bool& in_y) {
                   in_x = !mpfr_zero_p(y);
                   in_y = !mpfr_zero_p(x);
                   return end_product(out, x, y, points, rnd);
                 });
}

}  // namespace

std::optional<ExtendedInterval> extended_pow_integer(const ExtendedInterval& base, const BigInt& n) {
  std::optional<ExtendedInterval> power = extended_pow_integer_ends(base, n);
  if (!power || n.sign() == 0 || (!base.log_floor && !base.log_ceiling && !left_range(*power, base, base))) return power;
  // |b^n| = |b|^n lies between e^(n·λ) and e^(n·μ), the other way round for
  // n < 0 (1/(1 + exp(10^9)) is at most e^(−10^9)).
  const std::optional<BigFloat> f = magnitude_floor(base), c = magnitude_ceiling(base);
  const std::optional<BigFloat>& to_floor = n.sign() > 0 ? f : c;
  const std::optional<BigFloat>& to_ceiling = n.sign() > 0 ? c : f;
  const auto times_n = [&](const BigFloat& size, mpfr_rnd_t rnd) {
    BigFloat out(size.precision());
    mpfr_mul_z(out.get_mutable(), size.get(), n.get(), rnd);
    return out;
  };
  if (to_floor) power = with_floor(std::move(power), times_n(*to_floor, MPFR_RNDD));
  if (to_ceiling) {
    BigFloat mu = times_n(*to_ceiling, MPFR_RNDU);
    if (mu.is_finite()) power->log_ceiling = std::move(mu);
  }
  return ends_within_sizes(std::move(power));
}

namespace {

std::optional<ExtendedInterval> extended_pow_integer_ends(const ExtendedInterval& base, const BigInt& n) {
  const uint32_t prec = base.prec;
  if (n.sign() == 0) return ExtendedInterval::of(ArbBall::from_f64(1.0, prec));
  // A negative power of an interval holding 0 has a pole there: only the
  // exact point 0 of one sign has a value, IEEE's infinity of that sign
  // (a 0 whose sign is unknown, [−0, +0], has none).
  if (n.sign() < 0 && holds_zero(base) &&
      !(base.is_point() && base.lo.sign_bit() == base.hi.sign_bit())) {
    return std::nullopt;
  }
  // x^n moves strictly on each side of 0: on one side its ends map to the
  // result's, increasing for x > 0 and n > 0, or x < 0 and n odd and
  // positive or even and negative.
  const int side = mpfr_sgn(base.lo.get()) >= 0 ? 1 : (mpfr_sgn(base.hi.get()) <= 0 ? -1 : 0);
  if (side != 0) {
    const bool even = mpz_even_p(n.get()) != 0;
    const bool increasing = side > 0 ? n.sign() > 0 : (even ? n.sign() < 0 : n.sign() > 0);
    const bool lower_open = increasing ? base.lo_open : base.hi_open;
    const bool upper_open = increasing ? base.hi_open : base.lo_open;
    // An open zero end is the zero of the interval's side (0 + exp(−10^300)
    // rounds its lower end down to −0, whose reciprocal would be −∞); a
    // closed one is IEEE's signed zero (1/(−0) is −∞).
    const auto on_side = [&](const BigFloat& end, bool open) {
      BigFloat v(end);
      if (open && v.is_zero()) mpfr_setsign(v.get_mutable(), v.get(), side < 0, MPFR_RNDN);
      return v;
    };
    const BigFloat from_lower = on_side(increasing ? base.lo : base.hi, lower_open);
    const BigFloat from_upper = on_side(increasing ? base.hi : base.lo, upper_open);
    BigFloat lo = new_float(prec), hi = new_float(prec);
    const int tl = mpfr_pow_z(lo.get_mutable(), from_lower.get(), n.get(), MPFR_RNDD);
    const int tu = mpfr_pow_z(hi.get_mutable(), from_upper.get(), n.get(), MPFR_RNDU);
    return ordered(End{std::move(lo), tl != 0 || lower_open}, End{std::move(hi), tu != 0 || upper_open}, prec);
  }
  // Across 0: the larger of the ends' powers above, and 0 below for an even
  // power (a negative power across 0 was refused above).
  Bound lower(prec, Bound::LowerEnd), upper(prec, Bound::UpperEnd);
  BigFloat t = new_float(prec);
  const mpfr_srcptr ends[2] = {base.lo.get(), base.hi.get()};
  const bool open[2] = {base.lo_open, base.hi_open};
  for (int i = 0; i < 2; ++i) {
    const bool rounded_down = mpfr_pow_z(t.get_mutable(), ends[i], n.get(), MPFR_RNDD) != 0;
    lower.offer(t.get(), rounded_down || open[i]);
    const bool rounded_up = mpfr_pow_z(t.get_mutable(), ends[i], n.get(), MPFR_RNDU) != 0;
    upper.offer(t.get(), rounded_up || open[i]);
  }
  if (n.sign() > 0 && mpz_even_p(n.get()) && mpfr_sgn(base.lo.get()) < 0 && mpfr_sgn(base.hi.get()) > 0) {
    mpfr_set_zero(t.get_mutable(), 1);
    lower.offer(t.get(), false);
  }
  return bounded(lower, upper, prec);
}

}  // namespace

std::optional<ExtendedInterval> extended_pow(const ExtendedInterval& base, const ExtendedInterval& exponent) {
  if (exponent.is_point() && mpfr_integer_p(exponent.lo.get())) {
    BigInt n;
    mpfr_get_z(n.get_mutable(), exponent.lo.get(), MPFR_RNDN);
    return extended_pow_integer(base, n);
  }
  if (mpfr_sgn(base.lo.get()) < 0) return std::nullopt;  // a negative base to a fraction: not real
  // 0 to a power reaching below 0 is a pole.
  if (holds_zero(base) && mpfr_sgn(exponent.lo.get()) < 0) return std::nullopt;
  return corners(base, exponent, base.prec,
                 [](mpfr_ptr out, mpfr_srcptr b, mpfr_srcptr e, mpfr_rnd_t rnd, bool& in_b, bool& in_e) {
                   // b^e moves with b where e is not 0, with e where b is neither 0 nor 1.
                   in_b = !mpfr_zero_p(e);
                   in_e = !mpfr_zero_p(b) && mpfr_cmp_ui(b, 1) != 0;
                   return mpfr_pow(out, b, e, rnd);
                 });
}

ExtendedInterval extended_hull(std::span<const ExtendedInterval* const> parts) {
  uint32_t prec = 0;
  for (const ExtendedInterval* p : parts) prec = std::max(prec, p->prec);
  Bound lower(prec, Bound::LowerEnd), upper(prec, Bound::UpperEnd);
  for (const ExtendedInterval* p : parts) {
    lower.offer(p->lo.get(), p->lo_open);
    upper.offer(p->hi.get(), p->hi_open);
  }
  End lo = lower.end(), hi = upper.end();
  return ExtendedInterval{std::move(lo.value), std::move(hi.value), prec, lo.open, hi.open};
}

std::optional<bool> extended_less(const ExtendedInterval& a, const ExtendedInterval& b, bool or_equal) {
  const bool meet = mpfr_equal_p(a.hi.get(), b.lo.get()) != 0 && (a.hi_open || b.lo_open);
  if (mpfr_less_p(a.hi.get(), b.lo.get()) || (or_equal ? mpfr_equal_p(a.hi.get(), b.lo.get()) != 0 : meet)) return true;
  if (or_equal ? mpfr_greater_p(a.lo.get(), b.hi.get()) : mpfr_greaterequal_p(a.lo.get(), b.hi.get())) return false;
  return std::nullopt;
}

std::optional<double> settled_double(const ExtendedInterval& x) { return settled_ends(x.lo.to_double(), x.hi.to_double()); }

namespace extended_enclosures {

namespace {

std::optional<ExtendedInterval> unary(std::span<const ExtendedInterval> args, MpfrUnary f, bool increasing) {
  const ExtendedInterval* x = single(args);
  if (x == nullptr) return std::nullopt;
  return monotone(*x, f, increasing, true);
}

// f strictly monotone on [−1, 1], its real domain.
std::optional<ExtendedInterval> inside_one(std::span<const ExtendedInterval> args, MpfrUnary f, bool increasing) {
  const ExtendedInterval* x = single(args);
  if (x == nullptr || below(x->lo, -1) || above(x->hi, 1)) return std::nullopt;
  return monotone(*x, f, increasing, true);
}

// f strictly increasing on [0, +∞], its real domain (log at an exact 0 is −∞).
std::optional<ExtendedInterval> non_negative(std::span<const ExtendedInterval> args, MpfrUnary f) {
  const ExtendedInterval* x = single(args);
  if (x == nullptr || mpfr_sgn(x->lo.get()) < 0) return std::nullopt;
  return monotone(*x, f, true, true);
}

// The value of a non-decreasing step function just beside a step v, from
// above (side +1) or below (−1); absent where v is no step of it.
using BesideStep = bool (*)(mpfr_ptr out, mpfr_srcptr v, int side);

// A non-decreasing step function: its value at each end, or at an open end
// on a step the value beside it (ceil of (0, 1] is 1). Its values are
// reached, so the ends are closed, except an infinite one.
std::optional<ExtendedInterval> step(std::span<const ExtendedInterval> args, MpfrUnary f, BesideStep beside) {
  const ExtendedInterval* x = single(args);
  if (x == nullptr) return std::nullopt;
  BigFloat lower = new_float(x->prec), upper = new_float(x->prec);
  int tl = 0, tu = 0;
  if (!(x->lo_open && x->lo.is_finite() && beside(lower.get_mutable(), x->lo.get(), 1))) {
    tl = f(lower.get_mutable(), x->lo.get(), MPFR_RNDD);
  }
  if (!(x->hi_open && x->hi.is_finite() && beside(upper.get_mutable(), x->hi.get(), -1))) {
    tu = f(upper.get_mutable(), x->hi.get(), MPFR_RNDU);
  }
  const bool lower_open = tl != 0 || (lower.is_inf() && x->lo_open);
  const bool upper_open = tu != 0 || (upper.is_inf() && x->hi_open);
  return ordered(End{std::move(lower), lower_open}, End{std::move(upper), upper_open}, x->prec);
}

// An integer within 1 of v keeps |v|/2 once |v| ≥ 2: λ − log 2.
std::optional<ExtendedInterval> rounded_to_integer(std::span<const ExtendedInterval> args, MpfrUnary f, BesideStep beside) {
  std::optional<ExtendedInterval> r = step(args, f, beside);
  if (!r || args.size() != 1 || !args[0].log_floor || mpfr_cmp_ui(args[0].log_floor->get(), 1) < 0) return r;
  return with_floor(std::move(r), floor_minus_log(*args[0].log_floor, 2));
}

bool set_integer_beside(mpfr_ptr out, mpfr_srcptr v, long offset) {
  if (!mpfr_integer_p(v)) return false;
  mpfr_add_si(out, v, offset, MPFR_RNDN);
  return true;
}

// floor is v − 1 just below an integer v; ceil is v + 1 just above one.
bool floor_beside(mpfr_ptr out, mpfr_srcptr v, int side) { return side < 0 && set_integer_beside(out, v, -1); }
bool ceil_beside(mpfr_ptr out, mpfr_srcptr v, int side) { return side > 0 && set_integer_beside(out, v, 1); }

// round (half away from 0) steps at n + 1/2: just below one above 0 it is n,
// just above one below 0 it is −n.
bool round_beside(mpfr_ptr out, mpfr_srcptr v, int side) {
  BigFloat twice(mpfr_get_prec(v) + 1);
  mpfr_mul_2ui(twice.get_mutable(), v, 1, MPFR_RNDN);
  if (mpfr_integer_p(v) || !mpfr_integer_p(twice.get())) return false;
  if (side < 0 && mpfr_sgn(v) > 0) {
    mpfr_rint_floor(out, v, MPFR_RNDN);
    return true;
  }
  if (side > 0 && mpfr_sgn(v) < 0) {
    mpfr_rint_ceil(out, v, MPFR_RNDN);
    return true;
  }
  return false;
}

// sign is 1 just above 0 and −1 just below.
bool sign_beside(mpfr_ptr out, mpfr_srcptr v, int side) {
  if (!mpfr_zero_p(v)) return false;
  mpfr_set_si(out, side, MPFR_RNDN);
  return true;
}

// min or max of two intervals, end by end.
std::optional<ExtendedInterval> pair(std::span<const ExtendedInterval> args, bool smaller) {
  if (args.size() != 2) return std::nullopt;
  const uint32_t prec = std::max(args[0].prec, args[1].prec);
  // min's lower end is the least of the lower ends, its upper end the least
  // of the upper ends; max the largest of each.
  const Bound::Pick pick = smaller ? Bound::Least : Bound::Largest;
  Bound lower(prec, pick, Bound::LowerEnd), upper(prec, pick, Bound::UpperEnd);
  for (const ExtendedInterval& a : args) {
    lower.offer(a.lo.get(), a.lo_open);
    upper.offer(a.hi.get(), a.hi_open);
  }
  return bounded(lower, upper, prec);
}

}  // namespace

// A value past the exponent range keeps its size as log_floor: exp(v) ≥
// e^lo, cosh(v) ≥ e^|v|/2, |sinh(v)| ≥ e^|v|/4 for |v| ≥ 1.
std::optional<ExtendedInterval> exp(std::span<const ExtendedInterval> args) {
  std::optional<ExtendedInterval> r = unary(args, mpfr_exp, true);
  // exp v ≤ e^hi: the size of a value past the exponent range (below it,
  // MPFR's 0 rounded down). A value its ends keep needs none: the
  // operations that take it past the range read its size off its ends.
  if (r && args[0].hi.is_finite() && (!r->is_finite() || r->lo.is_zero())) r->log_ceiling = args[0].hi;
  // exp v ≥ e^lo: the size of a value past the range on either side (the
  // lower end of exp(−10^300) is MPFR's 0).
  if (!r || (r->is_finite() && !mpfr_zero_p(r->lo.get())) || !args[0].lo.is_finite()) return r;
  return with_floor(std::move(r), args[0].lo);
}

std::optional<ExtendedInterval> log(std::span<const ExtendedInterval> args) {
  std::optional<ExtendedInterval> r = non_negative(args, mpfr_log);
  // log v ≥ λ where v ≥ e^λ: the lower end of a logarithm past the range.
  if (r && args[0].log_floor && mpfr_greater_p(args[0].log_floor->get(), r->lo.get())) {
    mpfr_set(r->lo.get_mutable(), args[0].log_floor->get(), MPFR_RNDD);
    r->lo_open = false;
  }
  // log v ≤ μ where v ≤ e^μ: the upper end of a logarithm of a value that
  // underflowed.
  if (r && args[0].log_ceiling && mpfr_less_p(args[0].log_ceiling->get(), r->hi.get())) {
    mpfr_set(r->hi.get_mutable(), args[0].log_ceiling->get(), MPFR_RNDU);
    r->hi_open = false;
  }
  return r;
}

std::optional<ExtendedInterval> sqrt(std::span<const ExtendedInterval> args) {
  std::optional<ExtendedInterval> r = non_negative(args, mpfr_sqrt);
  if (!r) return r;
  // √v keeps half of each size (halving is exact).
  if (args[0].log_ceiling) {
    r->log_ceiling = *args[0].log_ceiling;
    mpfr_div_2ui(r->log_ceiling->get_mutable(), r->log_ceiling->get(), 1, MPFR_RNDU);
  }
  if (!args[0].log_floor) return r;
  BigFloat half(*args[0].log_floor);
  mpfr_div_2ui(half.get_mutable(), half.get(), 1, MPFR_RNDD);
  return with_floor(std::move(r), std::move(half));
}

std::optional<ExtendedInterval> sinh(std::span<const ExtendedInterval> args) {
  std::optional<ExtendedInterval> r = unary(args, mpfr_sinh, true);
  if (!r || r->is_finite()) return r;
  r = with_ceiling_of_magnitude(std::move(r), args[0], 0);
  BigFloat m = least_magnitude(args[0]);
  if (!m.is_finite() || mpfr_cmp_ui(m.get(), 1) < 0) return r;
  return with_floor(std::move(r), log_half_exp(m, -1, MPFR_RNDD));
}
std::optional<ExtendedInterval> tanh(std::span<const ExtendedInterval> args) { return unary(args, mpfr_tanh, true); }
std::optional<ExtendedInterval> asin(std::span<const ExtendedInterval> args) { return inside_one(args, mpfr_asin, true); }
std::optional<ExtendedInterval> acos(std::span<const ExtendedInterval> args) { return inside_one(args, mpfr_acos, false); }
std::optional<ExtendedInterval> atan(std::span<const ExtendedInterval> args) { return unary(args, mpfr_atan, true); }
std::optional<ExtendedInterval> erf(std::span<const ExtendedInterval> args) { return unary(args, mpfr_erf, true); }
std::optional<ExtendedInterval> erfc(std::span<const ExtendedInterval> args) {
  std::optional<ExtendedInterval> r = unary(args, mpfr_erfc, false);
  // e^(−u²)/(3u) < erfc u ≤ e^(−u²) for u ≥ 1 (erfc u > (2/√π)·e^(−u²)/(u +
  // √(u² + 2))): the size of erfc of a value past the range, which
  // decreases with u.
  const ExtendedInterval& u = args[0];
  if (!r || mpfr_cmp_ui(u.lo.get(), 1) < 0 || !u.lo.is_finite()) return r;
  BigFloat mu = new_float(r->prec);
  mpfr_sqr(mu.get_mutable(), u.lo.get(), MPFR_RNDD);
  mpfr_neg(mu.get_mutable(), mu.get(), MPFR_RNDU);
  r->log_ceiling = std::move(mu);
  if (!u.hi.is_finite()) return r;
  BigFloat lambda = new_float(r->prec), log_3u = new_float(r->prec);
  mpfr_sqr(lambda.get_mutable(), u.hi.get(), MPFR_RNDU);
  mpfr_mul_ui(log_3u.get_mutable(), u.hi.get(), 3, MPFR_RNDU);
  mpfr_log(log_3u.get_mutable(), log_3u.get(), MPFR_RNDU);
  mpfr_add(lambda.get_mutable(), lambda.get(), log_3u.get(), MPFR_RNDU);
  mpfr_neg(lambda.get_mutable(), lambda.get(), MPFR_RNDD);
  return with_floor(std::move(r), std::move(lambda));
}
std::optional<ExtendedInterval> sign(std::span<const ExtendedInterval> args) {
  return step(args, ball_detail::sign_of, sign_beside);
}
std::optional<ExtendedInterval> floor(std::span<const ExtendedInterval> args) {
  return rounded_to_integer(args, ball_detail::floor_rounded, floor_beside);
}
std::optional<ExtendedInterval> ceil(std::span<const ExtendedInterval> args) {
  return rounded_to_integer(args, ball_detail::ceil_rounded, ceil_beside);
}
std::optional<ExtendedInterval> round(std::span<const ExtendedInterval> args) {
  return rounded_to_integer(args, ball_detail::round_rounded, round_beside);
}

std::optional<ExtendedInterval> cosh(std::span<const ExtendedInterval> args) {
  const ExtendedInterval* x = single(args);
  if (x == nullptr) return std::nullopt;
  // On one side of 0 cosh moves strictly, so an end stays open (cosh of
  // (0, ε] is above 1).
  if (!holds_zero(*x)) {
    std::optional<ExtendedInterval> r = monotone(*x, mpfr_cosh, mpfr_sgn(x->hi.get()) > 0, true);
    const BigFloat m = least_magnitude(*x);
    if (!r || r->is_finite() || !m.is_finite()) return r;
    return with_floor(with_ceiling_of_magnitude(std::move(r), *x, 1), floor_minus_log(m, 2));
  }
  BigFloat lower = new_float(x->prec), upper = new_float(x->prec);
  ball_detail::cosh_ends(lower.get_mutable(), upper.get_mutable(), x->lo.get(), x->hi.get());
  // An infinite upper end is reached only from a closed infinite end (a
  // pole's value); otherwise it is cosh past the exponent range.
  const bool closed_infinity = (x->lo.is_inf() && !x->lo_open) || (x->hi.is_inf() && !x->hi_open);
  const bool upper_open = upper.is_inf() && !closed_infinity;
  return ordered(End{std::move(lower), false}, End{std::move(upper), upper_open}, x->prec);
}

std::optional<ExtendedInterval> abs(std::span<const ExtendedInterval> args) {
  const ExtendedInterval* x = single(args);
  if (x == nullptr) return std::nullopt;
  // |x| is exact; its extremes are at the ends, or 0 for an interval across 0.
  BigFloat a = new_float(x->prec), b = new_float(x->prec);
  mpfr_abs(a.get_mutable(), x->lo.get(), MPFR_RNDN);
  mpfr_abs(b.get_mutable(), x->hi.get(), MPFR_RNDN);
  Bound lower(x->prec, Bound::LowerEnd), upper(x->prec, Bound::UpperEnd);
  lower.offer(a.get(), x->lo_open);
  lower.offer(b.get(), x->hi_open);
  upper.offer(a.get(), x->lo_open);
  upper.offer(b.get(), x->hi_open);
  if (mpfr_sgn(x->lo.get()) < 0 && mpfr_sgn(x->hi.get()) > 0) {
    mpfr_set_zero(a.get_mutable(), 1);
    lower.offer(a.get(), false);
  }
  std::optional<ExtendedInterval> r = with_floor(bounded(lower, upper, x->prec), x->log_floor);
  if (r) r->log_ceiling = x->log_ceiling;
  return r;
}

std::optional<ExtendedInterval> tan(std::span<const ExtendedInterval> args) {
  const ExtendedInterval* x = single(args);
  if (x == nullptr) return std::nullopt;
  BigFloat lower = new_float(x->prec), upper = new_float(x->prec);
  // Only a pole the interval may hold refuses it: tan(atan(10^1000)) lies
  // 10^-1000 from π/2.
  if (!ball_detail::tan_ends(lower.get_mutable(), upper.get_mutable(), x->lo, x->hi, x->prec, false)) {
    return std::nullopt;
  }
  return ordered(End{std::move(lower), false}, End{std::move(upper), false}, x->prec);
}

// The angle over a box that neither holds the origin nor crosses the cut
// (the negative x-axis, where atan2 jumps from −π to π; y ≥ 0 there takes
// π) lies between the angles of its corners.
std::optional<ExtendedInterval> atan2(std::span<const ExtendedInterval> args) {
  if (args.size() != 2) return std::nullopt;
  const ExtendedInterval &y = args[0], &x = args[1];
  const bool y_holds_zero = mpfr_sgn(y.lo.get()) <= 0 && mpfr_sgn(y.hi.get()) >= 0;
  if (y_holds_zero && mpfr_sgn(x.lo.get()) <= 0 && (mpfr_sgn(x.hi.get()) >= 0 || mpfr_sgn(y.lo.get()) < 0)) {
    return std::nullopt;
  }
  ExtendedInterval upper_half{y.lo, y.hi, y.prec, y.lo_open, y.hi_open};
  if (mpfr_zero_p(upper_half.lo.get())) mpfr_set_zero(upper_half.lo.get_mutable(), 1);  // the side of the cut y ≥ 0 takes
  // The angle moves strictly with y where x is not 0, and with x where y
  // is not 0 (also toward an infinite end): an open end there leaves the
  // corner open (atan2 of (0, ε] and x > 0 is above 0).
  return corners(upper_half, x, std::max(x.prec, y.prec),
                 [](mpfr_ptr out, mpfr_srcptr b, mpfr_srcptr a, mpfr_rnd_t rnd, bool& in_b, bool& in_a) {
                   in_b = !mpfr_zero_p(a);
                   in_a = !mpfr_zero_p(b);
                   return mpfr_atan2(out, b, a, rnd);
                 });
}

std::optional<ExtendedInterval> min(std::span<const ExtendedInterval> args) { return pair(args, true); }
std::optional<ExtendedInterval> max(std::span<const ExtendedInterval> args) { return pair(args, false); }

}  // namespace extended_enclosures

}  // namespace quorvane
