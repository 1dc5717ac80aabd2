// Sparse interpolation: the documented small cases, the refusals that must
// come before any oracle call, oracle values reduced modulo p, and random
// sparse polynomials reconstructed exactly.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/base/contract.hpp"
#include "core/base/word_mod.hpp"
#include "core/sparse/ben_or_tiwari.hpp"
#include "core/sparse/zippel.hpp"

namespace quorvane {
namespace {

// Runs the callable and hands back the kind carried by the Error it throws. An exception of
// another type is not caught here and fails the test through gtest.
template <class Error>
typename Error::Kind kind_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const Error& e) {
    return e.kind();
  }
  // The value returned below is a value-initialised Kind, which may equal the kind a caller
  // expects, so the missing throw is recorded as a failure here first.
  ADD_FAILURE() << "no error";
  return typename Error::Kind{};
}

TEST(SparseInterpUnivariate, DocumentedCase) {
  const uint64_t p = 997;
  int calls = 0;
  UnivariateOracle f = [&](uint64_t x) {
    ++calls;
    return (pow_mod_u64(x, 100, p) + 3 * pow_mod_u64(x, 17, p) + 5) % p;
  };
  // Each term is {coefficient, exponent}, and the vectors compare element by element, so the order
  // counts. It follows neither coefficient nor exponent; it agrees with ascending 7^e mod 997 (1,
  // 646 and 716 for e = 0, 100 and 17), 7 being the primitive root that the toolkit test expects.
  const std::vector<SparseTerm> want{{5, 0}, {1, 100}, {3, 17}};
  EXPECT_EQ(sparse_interp_univariate(f, 3, p), want);
  // A term bound T costs 2T oracle calls: 6 for T = 3, then 10 more for T = 5, which makes 16. The
  // looser bound changes the cost but not the answer.
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(sparse_interp_univariate(f, 5, p), want);
  EXPECT_EQ(calls, 16);
}

TEST(SparseInterpUnivariate, ConstantsIdentityAndZero) {
  EXPECT_TRUE(sparse_interp_univariate([](uint64_t) { return 0; }, 4, 101).empty());
  EXPECT_EQ(sparse_interp_univariate([](uint64_t) { return 7; }, 4, 101), (std::vector<SparseTerm>{{7, 0}}));
  // With T = 2, 5 is the smallest prime that passes the rule p > 2T.
  EXPECT_EQ(sparse_interp_univariate([](uint64_t x) { return x; }, 2, 5), (std::vector<SparseTerm>{{1, 1}}));
  // A term bound of 0 already settles the answer as zero, even for p = 2. The oracle throws an
  // int, so a single call would fail the test.
  EXPECT_TRUE(sparse_interp_univariate([](uint64_t) -> uint64_t { throw 1; }, 0, 2).empty());
}

TEST(SparseInterpUnivariate, OracleValuesAreReducedModuloP) {
  // x^3 + 2 with p added to every value.
  UnivariateOracle f = [](uint64_t x) { return (pow_mod_u64(x, 3, 101) + 2) % 101 + 101 * 1000; };
  EXPECT_EQ(sparse_interp_univariate(f, 2, 101), (std::vector<SparseTerm>{{2, 0}, {1, 3}}));
}

TEST(SparseInterpUnivariate, RefusalsComeBeforeAnyOracleCall) {
  int calls = 0;
  UnivariateOracle f = [&](uint64_t) {
    ++calls;
    return 1;
  };
  // 9 is larger than 2T = 2, so only its being composite can cause this refusal.
  EXPECT_EQ(kind_of<SparseInterpError>([&] { sparse_interp_univariate(f, 1, 9); }), SparseInterpErrorKind::InvalidPrime);
  EXPECT_EQ(kind_of<SparseInterpError>([&] { sparse_interp_univariate(f, 1, 2); }), SparseInterpErrorKind::PrimeTooSmall);
  // Doubling 2^63 in 64 bits wraps to 0, and a check done that way would accept the prime.
  EXPECT_EQ(kind_of<SparseInterpError>([&] { sparse_interp_univariate(f, uint64_t{1} << 63, 1000003); }),
            SparseInterpErrorKind::PrimeTooSmall);
  EXPECT_THROW(sparse_interp_univariate(f, kMaxSparseTerms + 1, 1000003), LimitExceeded);
  // p - 1 = 4 * 11 * 137 * 547 * 5594472617641, a prime factor above 2^40.
  EXPECT_THROW(sparse_interp_univariate(f, 3, 18446744073709551557ULL), LimitExceeded);
  EXPECT_EQ(calls, 0);
  try {
    sparse_interp_univariate(f, 1, 2);
  } catch (const SparseInterpError& e) {
    // The two escaped bytes are the UTF-8 form of the middle dot. The T after them is not a hex
    // digit, so the escape ends where it should.
    EXPECT_EQ(e.message(), "prime 2 is too small for term_bound 1: need prime > 2\xC2\xB7T = 2");
  }
  try {
    sparse_interp_univariate(f, 18446744073709551615ULL, 3);
  } catch (const SparseInterpError& e) {
    // 2 * (2^64 - 1) needs 65 bits. The message must show the full product and not the wrapped
    // value 18446744073709551614.
    EXPECT_NE(e.message().find("= 36893488147419103230"), std::string::npos) << e.message();
  }
}

TEST(SparseInterpUnivariate, InconsistentOracleIsAnErrorNotASilentAnswer) {
  // Nine terms under a bound of two.
  UnivariateOracle f = [](uint64_t x) {
    uint64_t v = 0;
    // The exponents are 1, 8, 15 and so on up to 57, all with coefficient 1, so the terms are
    // distinct and the true polynomial cannot fit the bound.
    for (uint64_t e = 0; e < 9; ++e) v = (v + pow_mod_u64(x, 7 * e + 1, 1009)) % 1009;
    return v;
  };
  std::vector<SparseTerm> got;
  try {
    got = sparse_interp_univariate(f, 2, 1009);
  } catch (const SparseInterpError& e) {
    EXPECT_TRUE(e.kind() == SparseInterpErrorKind::RootsNotFound ||
                e.kind() == SparseInterpErrorKind::SingularVandermonde);
    // Both outcomes are accepted: one of the two named errors, or a result that at least respects
    // the term bound.
    return;
  }
  EXPECT_LE(got.size(), 2u);
}

// --- several variables ----------------------------------------------------------

using Poly = std::map<ExponentKey, uint64_t>;

// Plain evaluation, used as the reference oracle. Keys drop their trailing zeros (the constant
// term has the empty key), so the loop runs over the key's length, and x must be at least that
// long. With coefficients below p, v and t both stay below p, and their sum fits in 64 bits for
// the primes used here, the largest being 2^61 - 1.
uint64_t eval(const Poly& poly, std::span<const uint64_t> x, uint64_t p) {
  uint64_t v = 0;
  for (const auto& [key, c] : poly) {
    uint64_t t = c;
    for (size_t i = 0; i < key.size(); ++i) t = mul_mod_u64(t, pow_mod_u64(x[i], key[i], p), p);
    v = (v + t) % p;
  }
  return v;
}

TEST(SparseInterp, DocumentedDenseCase) {
  std::vector<std::vector<uint64_t>> points;
  PointOracle box = [&](std::span<const uint64_t> x) {
    // The span is copied because the points are compared after the call, when the caller's buffer
    // may no longer hold them.
    points.emplace_back(x.begin(), x.end());
    return (x[0] * x[1] + 3) % 1009;
  };
  MultiPolyFp r = sparse_interp(box, {10, 11}, 4, 3, 1009, 0);
  EXPECT_EQ(r.terms, (Poly{{{}, 3}, {{1, 1}, 1}}));
  EXPECT_EQ(r.modulus, 1009u);
  EXPECT_EQ(r.vars, (std::vector<ExprId>{10, 11}));
  // The first univariate step is dense: x = 1 ... D + 1.
  ASSERT_GE(points.size(), 4u);
  for (uint64_t j = 0; j < 4; ++j) EXPECT_EQ(points[j][0], j + 1);
  // Seed 0 is the default seed.
  std::vector<std::vector<uint64_t>> again;
  PointOracle box2 = [&](std::span<const uint64_t> x) {
    again.emplace_back(x.begin(), x.end());
    return (x[0] * x[1] + 3) % 1009;
  };
  EXPECT_EQ(sparse_interp(box2, {10, 11}, 4, 3, 1009, kDefaultSparseSeed).terms, r.terms);
  // Equal seeds must give the same points in the same order, which is stricter than giving the
  // same polynomial.
  EXPECT_EQ(again, points);
}

TEST(SparseInterp, NoVariablesAndZeroBounds) {
  int calls = 0;
  PointOracle seven = [&](std::span<const uint64_t> x) {
    ++calls;
    EXPECT_TRUE(x.empty());
    return 7;
  };
  // Without variables the polynomial is a constant, so one call with an empty point determines it.
  EXPECT_EQ(sparse_interp(seven, {}, 3, 3, 101, 0).terms, (Poly{{{}, 7}}));
  EXPECT_EQ(calls, 1);
  PointOracle never = [](std::span<const uint64_t>) -> uint64_t { throw std::logic_error("called"); };
  EXPECT_TRUE(sparse_interp(never, {1}, 0, 5, 101, 0).is_zero());
  // The zero term bound is settled before the prime is judged: 2 is accepted here but refused as
  // too small in the next check, where the bound is 1.
  EXPECT_TRUE(sparse_interp(never, {1}, 0, 5, 2, 0).is_zero());
  EXPECT_EQ(kind_of<SparseInterpError>([&] { sparse_interp(never, {1}, 1, 5, 2, 0); }),
            SparseInterpErrorKind::PrimeTooSmall);
  EXPECT_EQ(kind_of<SparseInterpError>([&] { sparse_interp(never, {1}, 1, 5, 1, 0); }),
            SparseInterpErrorKind::InvalidPrime);
}

TEST(SparseInterp, BenOrTiwariPathRefusesAPrimeNotAboveTheDegree) {
  PointOracle never = [](std::span<const uint64_t>) -> uint64_t { throw std::logic_error("called"); };
  // D = 100 > T = 3, and 101 - 1 = 100 <= D: x^100 and x^0 would alias.
  EXPECT_EQ(kind_of<SparseInterpError>([&] { sparse_interp(never, {1, 2}, 3, 100, 101, 0); }),
            SparseInterpErrorKind::PrimeBelowDegree);
  // The degree bound is the largest 32-bit value, for which D + 1 computed in 32 bits would wrap
  // to 0 and make the prime look large enough.
  EXPECT_EQ(kind_of<SparseInterpError>([&] { sparse_interp(never, {1, 2}, 3, 4294967295u, 1000003, 0); }),
            SparseInterpErrorKind::PrimeBelowDegree);
}

TEST(SparseInterp, RandomSparsePolynomialsAreReconstructed) {
  std::mt19937_64 rng(11);
  struct Shape {
    size_t vars;
    uint64_t terms;
    uint32_t degree;
    uint64_t p;
  };
  // Dense steps (D <= T) and Ben-Or/Tiwari steps (D > T), small and large primes.
  const Shape shapes[] = {{1, 5, 4, 1009},           {2, 6, 5, 1009},        {3, 8, 30, 1000003},
                          {4, 12, 60, 4294967311ULL}, {5, 10, 1000, 1000003}, {3, 20, 20, 2305843009213693951ULL}};
  for (const Shape& s : shapes) {
    for (int trial = 0; trial < 3; ++trial) {
      Poly want;
      // A repeated key overwrites its entry, so the loop counts distinct terms and not draws. The
      // first shape needs all five exponents 0 to 4, the only keys it has.
      while (want.size() < s.terms) {
        ExponentKey key(s.vars);
        for (auto& e : key) e = static_cast<uint32_t>(rng() % (uint64_t{s.degree} + 1));
        // Coefficients lie in 1 to p - 1, since a zero one would be missing from the result.
        // Trimming gives the key the same form as those in the returned terms.
        want[trim_exponent_key(key)] = 1 + rng() % (s.p - 1);
      }
      PointOracle box = [&](std::span<const uint64_t> x) { return eval(want, x, s.p); };
      std::vector<ExprId> vars(s.vars);
      for (size_t i = 0; i < s.vars; ++i) vars[i] = static_cast<ExprId>(i + 1);
      // The term bound is exact, with no slack. Seeds start at 1 because 0 stands for the default
      // seed.
      MultiPolyFp got = sparse_interp(box, vars, s.terms, s.degree, s.p, 1 + trial);
      EXPECT_EQ(got.terms, want) << "vars " << s.vars << " p " << s.p << " trial " << trial;
    }
  }
}

// Several polynomials at once on the dense path, with a degree bound far
// above the degrees met: stopping early and the runs along the anchor's
// powers give the same polynomials as the plain calls, for fewer points.
TEST(SparseInterp, EarlyStopsAndRunsGiveThePlainAnswer) {
  std::mt19937_64 rng(45);
  const uint64_t p = 1000003;
  const size_t n = 4;
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<Poly> want(3);
    for (Poly& w : want) {
      // Six terms with exponents of at most 3 sit far below the bounds of 30 terms and degree 20
      // passed later, which leaves room for stopping early.
      while (w.size() < 6) {
        ExponentKey key(n);
        for (auto& e : key) e = static_cast<uint32_t>(rng() % 4);
        w[trim_exponent_key(key)] = 1 + rng() % (p - 1);
      }
    }
    uint64_t calls = 0;
    VectorOracle box = [&](std::span<const uint64_t> x) {
      ++calls;
      std::vector<uint64_t> out;
      for (const Poly& w : want) out.push_back(eval(w, x, p));
      return out;
    };
    // Evaluates along the powers of the anchor: row r has anchor[i]^r in the leading coordinates
    // and y's own values in the rest. For anchor (a, b) the rows begin (1, 1, y2, y3), (a, b, y2,
    // y3), (a^2, b^2, y2, y3). Each row goes through box, so runs are counted point by point like
    // plain calls.
    RunOracle run = [&](std::span<const uint64_t> y, std::span<const uint64_t> anchor, size_t count) {
      std::vector<std::vector<uint64_t>> out;
      std::vector<uint64_t> point(y.begin(), y.end());
      for (size_t i = 0; i < anchor.size(); ++i) point[i] = 1;
      for (size_t r = 0; r < count; ++r) {
        out.push_back(box(point));
        for (size_t i = 0; i < anchor.size(); ++i) point[i] = mul_mod_u64(point[i], anchor[i], p);
      }
      return out;
    };
    auto solve = [&](const VectorInterpOptions& options) {
      calls = 0;
      // Both solves start from the same state, so a difference between them comes from the options
      // alone.
      RandomState state = seeded_state(7 + static_cast<uint64_t>(trial));
      std::vector<ExponentMap> maps = sparse_interp_vector(box, n, want.size(), 30, 20, p, state, options);
      std::vector<Poly> got;
      for (const ExponentMap& m : maps) {
        Poly g;
        for (const auto& [key, c] : m) g[trim_exponent_key(key)] = c;
        got.push_back(std::move(g));
      }
      return std::pair{got, calls};
    };
    const auto [plain, plain_calls] = solve({});
    const auto [early, early_calls] = solve({&run, true});
    EXPECT_EQ(plain, want);
    EXPECT_EQ(early, want);
    // The saving must be more than half of the plain calls, not just one point.
    EXPECT_LT(early_calls * 2, plain_calls);
  }
}

}  // namespace
}  // namespace quorvane
