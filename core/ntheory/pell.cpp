#include "core/ntheory/pell.hpp"

#include <algorithm>
#include <compare>

#include "core/base/contract.hpp"
#include "core/ntheory/quadratic_cf.hpp"
#include "core/ntheory/square_roots_mod.hpp"

namespace quorvane {

namespace {

void require_non_square(const BigInt& d) {
  if (d.sign() <= 0 || BigInt::exact_sqrt(d)) contract_fail("pell: D must be positive and not a perfect square");
}

// (x + y√D)·(u + v√D).
IntegerPair times(const IntegerPair& a, const IntegerPair& b, const BigInt& d) {
  IntegerPair r;
  r.x.assign_product(a.x, b.x).add_mul(d * a.y, b.y);
  r.y.assign_product(a.x, b.y).add_mul(a.y, b.x);
  return r;
}

// The work of one product or multiplication of numbers as long as the unit,
// in continued-fraction steps: GMP multiplies such numbers in about a
// sixteenth of the time the period's steps take, and in about the same time
// at the largest periods allowed.
uint64_t multiplication_cost(uint64_t period) { return period / 16 + 1; }

// The work of one continued-fraction step: 1 for D below 2^256, more as the
// states (about √D) outgrow words.
uint64_t step_cost(const BigInt& d) { return 1 + d.bit_length() / 256; }

// The work of a step that squares and divides numbers of `bits` bits, in
// steps on words: linear up to a few thousand bits, then growing as the
// products do (a step on 170,000 bits costs some 30,000 word steps).
uint64_t size_cost(uint64_t bits) {
  const uint64_t words = 1 + bits / 256;
  return words * (1 + words / 16);
}

// The work of one step of the expansion of (z + √D)/|m|: its first states
// are as long as m, which may be far longer than √D, and there are about as
// many of them as m has digits.
uint64_t step_cost(const BigInt& d, const BigInt& m) { return size_cost(std::max(d.bit_length(), m.bit_length())); }

// The work of forming f and N/f² and the roots of D modulo N/f²: powers,
// quotients and Newton steps on numbers as long as N.
uint64_t divisor_cost(const BigInt& n) { return 4 * size_cost(n.bit_length()); }

// Takes `cost` from `steps_left`; false when it is not there.
bool spend(uint64_t& steps_left, uint64_t cost) {
  if (steps_left < cost) return false;
  steps_left -= cost;
  return true;
}

// The periodic part of every expansion that meets Q = 1 is the cycle of √D:
// its reduced states (P_j, Q_j), j = 1 … ℓ, with (P_ℓ, Q_ℓ) = (⌊√D⌋, 1).
// Another expansion that reaches a reduced state outside it never meets
// Q = ±1; one that reaches (P_j, Q_j) meets Q = 1 after ℓ − j more steps,
// whose partial quotients are a_j … a_{ℓ−1} of √D. Kept for D below 2^60,
// where the states are words.
class PrincipalCycle {
 public:
  PrincipalCycle(const BigInt& d, uint64_t period) : sqrt_d_(d, BigInt(0), BigInt(1)), period_(period) {
    sqrt_d_.advance();
    for (uint64_t j = 1; j <= period; ++j) {
      int64_t p = 0, q = 0;
      if (!sqrt_d_.word_state(p, q)) contract_fail("PrincipalCycle: D must be below 2^60");
      states_.push_back({p, q, j});
      if (j < period) sqrt_d_.advance();
    }
    std::sort(states_.begin(), states_.end());
  }
  uint64_t period() const noexcept { return period_; }
  // j with (P_j, Q_j) = (p, q), absent when the state is not in the cycle.
  std::optional<uint64_t> position(int64_t p, int64_t q) const {
    auto it = std::lower_bound(states_.begin(), states_.end(), State{p, q, 0});
    if (it == states_.end() || it->p != p || it->q != q) return std::nullopt;
    return it->j;
  }
  // T_j … T_{ℓ−1} of √D.
  IntMatrix2 to_end(uint64_t j) const { return sqrt_d_.convergent_matrix(j, period_); }

 private:
  struct State {
    int64_t p, q;
    uint64_t j;
    // The return type is spelled out: the constructor above sorts by it, and
    // clang refuses a deduced one used there, before its definition.
    friend std::strong_ordering operator<=>(const State& a, const State& b) {
      if (a.p != b.p) return a.p <=> b.p;
      return a.q <=> b.q;
    }
  };
  QuadraticExpansion sqrt_d_;
  uint64_t period_;
  std::vector<State> states_;
};

// The solution the Lagrange–Matthews–Mollin step finds for the root z of D
// modulo |m| (−|m|/2 < z ≤ |m|/2), or absent when its class is empty; false
// when the steps run out first. With the cycle of √D at hand the expansion
// stops at its first reduced state; without it, after a whole period.
bool lmm_class(const BigInt& d, const BigInt& m, const BigInt& z, const PellUnit& unit,
               const PrincipalCycle* cycle, uint64_t& steps_left, Budget* budget, std::optional<IntegerPair>& found) {
  const BigInt q0 = m.abs();
  QuadraticExpansion e(d, z, q0);
  bool marked = false;
  IntMatrix2 rest = IntMatrix2::identity();  // the quotients after the expansion's own
  const uint64_t cost = step_cost(d, m);
  while (true) {
    if (!spend(steps_left, cost)) return false;
    charge(budget);
    e.advance();
    if (e.q_is_unit()) break;
    if (!e.is_reduced()) continue;
    if (cycle != nullptr) {
      int64_t p = 0, q = 0;
      const std::optional<uint64_t> j = e.word_state(p, q) ? cycle->position(p, q) : std::nullopt;
      if (!j) return true;
      if (!spend(steps_left, multiplication_cost(cycle->period()))) return false;
      rest = cycle->to_end(*j);
      break;
    }
    if (e.at_mark()) return true;  // a whole period without Q = ±1
    // The first reduced state recurs after one period.
    if (!marked) {
      e.mark();
      marked = true;
    }
  }
  if (!spend(steps_left, multiplication_cost(unit.period))) return false;
  // G_{i−1}² − D·B_{i−1}² = (−1)^i·Q_i·Q_0 with G = Q_0·A − P_0·B.
  const IntMatrix2 c = e.convergent_matrix(0, e.index()) * rest;
  IntegerPair r{q0 * c.a - z * c.c, c.c};
  const BigInt norm = r.x * r.x - d * r.y * r.y;
  if (norm == m) {
    found = std::move(r);
  } else if (norm != -m) {
    contract_fail("pell_classes: a convergent of the wrong norm");
  } else if (unit.negative) {
    found = times(r, *unit.negative, d);
  }
  return true;
}

// x ≥ 0, and y ≥ 0 when x = 0.
IntegerPair signed_representative(IntegerPair p) {
  if (p.x.sign() < 0 || (p.x.is_zero() && p.y.sign() < 0)) {
    p.x.negate();
    p.y.negate();
  }
  return p;
}

// The element of least |y| in the class of s, signed as listed; each
// multiplication by the unit is charged to `steps_left`, and the answer is
// absent when they run out.
std::optional<IntegerPair> least_in_class(IntegerPair s, const BigInt& d, const PellUnit& unit,
                                          uint64_t& steps_left) {
  const IntegerPair inverse{unit.unit.x, -unit.unit.y};
  const uint64_t cost = multiplication_cost(unit.period);
  // |y| along the orbit s·ε^k is unimodal in k: descend to its least value.
  while (true) {
    if (!spend(steps_left, cost)) return std::nullopt;
    IntegerPair down = times(s, inverse, d);
    if (BigInt::compare_abs(down.y, s.y) < 0) {
      s = std::move(down);
      continue;
    }
    if (!spend(steps_left, cost)) return std::nullopt;
    IntegerPair up = times(s, unit.unit, d);
    if (BigInt::compare_abs(up.y, s.y) < 0) {
      s = std::move(up);
      continue;
    }
    // A neighbour with the same |y| is the other candidate of the class.
    IntegerPair best = signed_representative(std::move(s));
    for (IntegerPair* other : {&down, &up}) {
      if (BigInt::compare_abs(other->y, best.y) != 0) continue;
      IntegerPair candidate = signed_representative(std::move(*other));
      if (candidate.y > best.y) best = std::move(candidate);
    }
    return best;
  }
}

}  // namespace

std::optional<PellUnit> pell_unit(const BigInt& d, uint64_t max_steps, Budget* budget) {
  require_non_square(d);
  QuadraticExpansion e(d, BigInt(0), BigInt(1));
  // The period a_1 … a_ℓ of √D is a palindrome followed by 2·a_0, and
  // Q_i = Q_{ℓ−i}, P_{i+1} = P_{ℓ−i}: the middle shows as Q_{i+1} = Q_i
  // (ℓ = 2i + 1) or P_{i+1} = P_i (ℓ = 2i), and half the period suffices.
  uint64_t period = 0;
  while (period == 0) {
    if (e.index() >= max_steps / step_cost(d)) return std::nullopt;
    charge(budget);
    e.advance();
    const uint64_t i = e.index() - 1;
    if (e.q_repeated()) {
      period = 2 * i + 1;
    } else if (i >= 1 && e.p_repeated()) {
      period = 2 * i;
    }
  }
  // T_1 … T_{ℓ−1} = K·Kᵀ (ℓ odd) or K·T_{ℓ/2}·Kᵀ (ℓ even), K = T_1 … T_h.
  const uint64_t h = (period - 1) / 2;
  const IntMatrix2 k = e.convergent_matrix(1, h + 1);
  IntMatrix2 middle = period % 2 == 1 ? k : k * e.convergent_matrix(h + 1, h + 2);
  const IntMatrix2 full = e.convergent_matrix(0, 1) * (middle * k.transposed());
  PellUnit out;
  out.period = period;
  IntegerPair least{full.a, full.c};  // norm (−1)^ℓ
  if (period % 2 == 1) {
    out.unit = times(least, least, d);
    out.negative = std::move(least);
  } else {
    out.unit = std::move(least);
  }
  return out;
}

IntegerPair pell_class_representative(IntegerPair s, const BigInt& d, const PellUnit& unit) {
  uint64_t unlimited = ~uint64_t{0};
  return *least_in_class(std::move(s), d, unit, unlimited);
}

std::optional<std::vector<IntegerPair>> pell_classes(const BigInt& d, const BigInt& n, const PellUnit& unit,
                                                     const PellLimits& limits, Budget* budget) {
  require_non_square(d);
  if (n.is_zero()) contract_fail("pell_classes: N must be nonzero");
  std::optional<std::vector<PrimePowerFactor>> factors = factor_integer_within(n, limits.factor, budget);
  if (!factors) return std::nullopt;
  std::vector<IntegerPair> found;
  uint64_t steps_left = limits.max_steps;
  size_t classes_left = limits.max_classes;
  std::optional<PrincipalCycle> cycle;
  // f runs over the divisors with f² | N, as exponent vectors.
  std::vector<uint64_t> f_exponents(factors->size(), 0);
  const uint64_t per_divisor = divisor_cost(n);
  while (true) {
    if (!spend(steps_left, per_divisor)) return std::nullopt;
    charge(budget);
    BigInt f(1);
    std::vector<PrimePowerFactor> m_factors;
    for (size_t i = 0; i < factors->size(); ++i) {
      const PrimePowerFactor& pf = (*factors)[i];
      f *= BigInt::pow(pf.prime, f_exponents[i]);
      const uint64_t rest = pf.exponent - 2 * f_exponents[i];
      if (rest > 0) m_factors.push_back({pf.prime, rest});
    }
    const BigInt m = BigInt::divexact(n, f * f);
    if (classes_left == 0) return std::nullopt;
    if (m == int64_t{1}) {
      --classes_left;
      found.push_back({f, BigInt(0)});
    } else if (m == int64_t{-1}) {
      --classes_left;
      if (unit.negative) found.push_back({f * unit.negative->x, f * unit.negative->y});
    } else {
      std::optional<std::vector<BigInt>> roots = square_roots_mod(d, m_factors, classes_left, budget);
      if (!roots) return std::nullopt;
      classes_left -= roots->size();
      if (!roots->empty() && !cycle && d.bit_length() < 60) {
        if (!spend(steps_left, unit.period)) return std::nullopt;
        charge(budget, unit.period);
        cycle.emplace(d, unit.period);
      }
      const BigInt modulus = m.abs();
      for (BigInt& z : *roots) {
        // −|m|/2 < z ≤ |m|/2.
        if (z * BigInt(2) > modulus) z -= modulus;
        std::optional<IntegerPair> solution;
        if (!lmm_class(d, m, z, unit, cycle ? &*cycle : nullptr, steps_left, budget, solution)) return std::nullopt;
        if (solution) found.push_back({f * solution->x, f * solution->y});
      }
    }
    // The next exponent vector.
    size_t i = 0;
    while (i < factors->size() && f_exponents[i] == (*factors)[i].exponent / 2) f_exponents[i++] = 0;
    if (i == factors->size()) break;
    ++f_exponents[i];
  }
  for (IntegerPair& s : found) {
    if (s.x * s.x - d * s.y * s.y != n) contract_fail("pell_classes: a class solution does not solve the equation");
    std::optional<IntegerPair> least = least_in_class(std::move(s), d, unit, steps_left);
    if (!least) return std::nullopt;
    s = std::move(*least);
  }
  std::sort(found.begin(), found.end(), [](const IntegerPair& a, const IntegerPair& b) {
    const int c = BigInt::compare_abs(a.y, b.y);
    return c != 0 ? c < 0 : a.y < b.y;
  });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace quorvane
