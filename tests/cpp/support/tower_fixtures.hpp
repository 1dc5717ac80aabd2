// Random elements of tower levels Q(x)(t) and the two levels the tower tests
// share: t = exp(x^2) and t = log(x^2 + 1).
#pragma once

#include <ostream>
#include <random>
#include <string>

#include "core/risch/tower_field.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace test {

// A polynomial in t of degree below `terms` with small random coefficients.
inline TPoly random_tpoly(RandomRationals& r, int terms, int x_degree = 2) {
  TPoly p;
  const int n = static_cast<int>(r.rng()() % static_cast<uint64_t>(terms)) + 1;
  for (int i = 0; i < n; ++i) p.push_back(random_ratfn(r, x_degree, 6));
  return p;
}

inline TExpr random_texpr(RandomRationals& r, int terms = 3, int x_degree = 2) {
  if (r.rng()() % 7 == 0) return TExpr();
  TPoly den = random_tpoly(r, terms, x_degree);
  while (poly_degree(RatFnField{}, den) < 0) den = random_tpoly(r, terms, x_degree);
  return TExpr(random_tpoly(r, terms, x_degree), std::move(den));
}

// η′ = 2x for t = exp(x^2); u′/u = 2x/(x^2 + 1) for t = log(x^2 + 1).
inline ExpTowerField exp_x_squared() { return ExpTowerField(RatFn::from_poly(qp_int({0, 2}))); }
inline LogTowerField log_x_squared_plus_one() { return LogTowerField(RatFn(qp_int({0, 2}), qp_int({1, 0, 1}))); }

struct ExpTowerInstance {
  static constexpr const char* kName = "Q(x)(exp(x^2))";
  ExpTowerField field = exp_x_squared();
  TExpr random(RandomRationals& r) { return random_texpr(r, 3, 1); }
};
struct LogTowerInstance {
  static constexpr const char* kName = "Q(x)(log(x^2 + 1))";
  LogTowerField field = log_x_squared_plus_one();
  TExpr random(RandomRationals& r) { return random_texpr(r, 3, 1); }
};

inline std::string tpoly_text(const TPoly& p) {
  std::string s = "[";
  for (size_t i = 0; i < p.size(); ++i) {
    if (i) s += ", ";
    s += "(" + qpoly_text(p[i].numerator()) + ")/(" + qpoly_text(p[i].denominator()) + ")";
  }
  return s + "]";
}

inline std::string texpr_text(const TExpr& a) {
  return tpoly_text(a.numerator()) + " / " + tpoly_text(a.denominator());
}

}  // namespace test

inline void PrintTo(const RatFn& r, std::ostream* os) {
  *os << "(" << test::qpoly_text(r.numerator()) << ")/(" << test::qpoly_text(r.denominator()) << ")";
}
inline void PrintTo(const TExpr& a, std::ostream* os) { *os << test::texpr_text(a); }

}  // namespace quorvane
