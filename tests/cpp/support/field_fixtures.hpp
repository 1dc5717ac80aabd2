// Builders and random elements shared by the field tests: every field instance
// joins the generic checks through a small "instance" struct with a field
// value and a random element generator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/number_field.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/algebra/quadratic_tower.hpp"
#include "core/algebra/ratfn.hpp"

namespace quorvane {

inline void PrintTo(const BigRat& q, std::ostream* os) {
  *os << q.numerator().to_string();
  if (!q.is_integer()) *os << "/" << q.denominator().to_string();
}

namespace test {

// "n" or "n/d" texts, lowest degree first.
inline BigRat rat(int64_t n, int64_t d = 1) { return BigRat(BigInt(n), BigInt(d)); }
inline BigRat rat(const std::string& text) {
  size_t slash = text.find('/');
  if (slash == std::string::npos) return BigRat(*BigInt::from_string(text));
  return BigRat(*BigInt::from_string(text.substr(0, slash)), *BigInt::from_string(text.substr(slash + 1)));
}
inline QPoly qp(std::vector<std::string> coeffs) {
  QPoly p;
  for (const auto& c : coeffs) p.push_back(rat(c));
  return p;
}
inline QPoly qp_int(std::vector<int64_t> coeffs) {
  QPoly p;
  for (int64_t c : coeffs) p.push_back(BigRat::from_i64(c));
  return p;
}

// p(at), by Horner's rule.
inline BigRat qpoly_value(const QPoly& p, const BigRat& at) {
  BigRat v;
  for (size_t i = p.size(); i-- > 0;) v = v * at + p[i];
  return v;
}

inline std::string qpoly_text(const QPoly& p) {
  std::string s = "[";
  for (size_t i = 0; i < p.size(); ++i) {
    if (i) s += ", ";
    s += p[i].numerator().to_string();
    if (!p[i].is_integer()) s += "/" + p[i].denominator().to_string();
  }
  return s + "]";
}

// scale·Π f_i^(e_i) with 1 to 3 factors f_i of degree 1 to max_degree, their
// lower coefficients integers in [−bound, bound], their leading coefficient
// 1 (lead = 1) or drawn from 1 … lead, each raised to a power 1 to 3: the
// products the factorisation tests take apart again.
inline QPoly random_factor_product(std::mt19937_64& rng, const QPoly& scale, int64_t bound, int64_t max_degree,
                                   int64_t lead = 1) {
  std::uniform_int_distribution<int64_t> c(-bound, bound), degree(0, max_degree - 1), count(1, 3), power(1, 3);
  QPoly p = scale;
  for (int64_t i = 0, n = count(rng); i < n; ++i) {
    QPoly f;
    for (int64_t k = 0, d = degree(rng); k <= d; ++k) f.push_back(BigRat::from_i64(c(rng)));
    f.push_back(BigRat::from_i64(lead == 1 ? 1 : 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(lead))));
    for (int64_t e = power(rng); e > 0; --e) p = qpoly_mul(p, f);
  }
  return p;
}

class RandomRationals {
 public:
  explicit RandomRationals(uint64_t seed) : rng_(seed) {}
  std::mt19937_64& rng() { return rng_; }
  // A rational with numerator and denominator below 2^bits; zero now and then.
  BigRat next(int bits = 20) {
    if (rng_() % 8 == 0) return BigRat();
    return nonzero(bits);
  }
  BigRat nonzero(int bits = 20) {
    const int64_t bound = int64_t(1) << bits;
    std::uniform_int_distribution<int64_t> num(-bound, bound), den(1, bound);
    int64_t n = num(rng_);
    if (n == 0) n = 1;
    // Integers half the time: many algorithms branch on them.
    return rng_() % 2 ? BigRat::from_i64(n) : BigRat(BigInt(n), BigInt(den(rng_)));
  }
  // A polynomial of exactly this degree (−1: zero).
  QPoly poly(int degree, int bits = 20) {
    QPoly p;
    for (int i = 0; i < degree; ++i) p.push_back(next(bits));
    if (degree >= 0) p.push_back(nonzero(bits));
    return p;
  }

 private:
  std::mt19937_64 rng_;
};

// --- one struct per field instance ----------------------------------------------

struct RationalInstance {
  static constexpr const char* kName = "Q";
  RationalField field;
  BigRat random(RandomRationals& r) { return r.next(); }
};

// Q(sqrt 2), Q(2^(1/3)) and a quartic field with a non-monic modulus.
struct QuadraticInstance {
  static constexpr const char* kName = "Q(sqrt 2)";
  NumberField field{qp_int({-2, 0, 1})};
  QPoly random(RandomRationals& r) { return field.reduce(r.poly(static_cast<int>(r.rng()() % 3) - 1, 12)); }
};
struct CubicInstance {
  static constexpr const char* kName = "Q(2^(1/3))";
  NumberField field{qp_int({-2, 0, 0, 1})};
  QPoly random(RandomRationals& r) { return field.reduce(r.poly(static_cast<int>(r.rng()() % 4) - 1, 12)); }
};
struct QuarticInstance {
  static constexpr const char* kName = "Q[y]/(3y^4 - 2y + 5)";
  NumberField field{qp_int({5, -2, 0, 0, 3})};
  QPoly random(RandomRationals& r) { return field.reduce(r.poly(static_cast<int>(r.rng()() % 6) - 1, 10)); }
};

// Q(√2)(√3)(√(1 + √2)): three levels, the last radicand irrational.
struct QuadraticTowerInstance {
  static constexpr const char* kName = "Q(sqrt 2, sqrt 3, sqrt(1 + sqrt 2))";
  QuadraticTower field = QuadraticTower()
                             .adjoin({BigRat::from_i64(2)})
                             .adjoin({BigRat::from_i64(3)})
                             .adjoin({BigRat::from_i64(1), BigRat::from_i64(1)});
  QuadraticTower::Element random(RandomRationals& r) {
    QuadraticTower::Element coordinates(size_t(1) << (r.rng()() % 4));
    for (BigRat& c : coordinates) c = r.next(10);
    return field.add(field.zero(), coordinates);  // canonical
  }
};

inline RatFn random_ratfn(RandomRationals& r, int max_degree = 3, int bits = 8) {
  if (r.rng()() % 6 == 0) return RatFn();
  QPoly d = r.poly(static_cast<int>(r.rng()() % (max_degree + 1)), bits);
  return RatFn(r.poly(static_cast<int>(r.rng()() % (max_degree + 1)), bits), d);
}

struct RatFnInstance {
  static constexpr const char* kName = "Q(x)";
  RatFnField field;
  RatFn random(RandomRationals& r) { return random_ratfn(r); }
};

inline AlgField::Element random_alg_element(const AlgField& k, RandomRationals& r, int max_degree = 2) {
  AlgField::Element e;
  const int64_t n = k.extension().degree();
  for (int64_t i = 0; i < n; ++i) e.push_back(random_ratfn(r, max_degree, 6));
  return k.reduce(std::move(e));
}

// y^2 = x and the plane curve y^3 + x·y + x^2 − 1 = 0.
struct RadicalInstance {
  static constexpr const char* kName = "Q(x)[y]/(y^2 - x)";
  AlgField field = AlgField::radical(2, qp_int({0, 1}));
  AlgField::Element random(RandomRationals& r) { return random_alg_element(field, r); }
};
struct CurveInstance {
  static constexpr const char* kName = "Q(x)[y]/(y^3 + xy + x^2 - 1)";
  AlgField field{{qp_int({-1, 0, 1}), qp_int({0, 1}), {}, qp_int({1})}};
  AlgField::Element random(RandomRationals& r) { return random_alg_element(field, r, 1); }
};

}  // namespace test
}  // namespace quorvane
