// Puiseux expansions over number fields: the fixed cases, the edges followed
// inside a field, the depth limits, and random curves whose branches need
// quadratic and cubic fields: substituting each record into the curve over
// its field leaves only terms at or above its truncation, and the records
// stand for as many branches (field degrees added up) as the degree in y.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "core/puiseux/algebraic_puiseux.hpp"
#include "tests/cpp/puiseux/puiseux_fixture.hpp"

namespace quorvane {
namespace {

using namespace test;

TEST(AlgebraicPuiseux, Table) {
  struct Case {
    std::vector<BivariateTerm> f;
    uint32_t n;
    std::vector<std::string> records;
  };
  const std::vector<Case> cases = {
      {{}, 3, {}},
      {curve({{0, 2, "1"}, {0, 0, "-2"}}), 3, {"[(0, [0, 1])] m=[-2, 0, 1] d=2 e=1 exact"}},
      {curve({{0, 2, "1"}, {1, 0, "-2"}}), 3, {"[(1/2, [0, 1])] m=[-2, 0, 1] d=2 e=2 exact"}},
      {curve({{0, 2, "1"}, {1, 0, "-1"}}), 3, {"[(1/2, [1])] d=1 e=2 exact", "[(1/2, [-1])] d=1 e=2 exact"}},
      // (y − 1)(y² − 3x): the rational branch y = 1, then z² − 3 at y(0) = 0.
      {curve({{0, 3, "1"}, {0, 2, "-1"}, {1, 1, "-3"}, {1, 0, "3"}}),
       2,
       {"[(0, [1])] d=1 e=1 exact", "[(1/2, [0, 1])] m=[-3, 0, 1] d=2 e=2 exact"}},
      // y² − 3x − x²: y = z·x^(1/2)·√(1 + x/3), cut at n = 2.
      {curve({{0, 2, "1"}, {1, 0, "-3"}, {2, 0, "-1"}}),
       2,
       {"[(1/2, [0, 1]), (3/2, [0, 1/6])] m=[-3, 0, 1] d=2 e=2 n=2"}},
      // y = 1 + x^(1/2)·z with z² = 2 after the rational term at x^0.
      {curve({{0, 2, "1"}, {0, 1, "-2"}, {0, 0, "1"}, {1, 0, "-2"}}),
       3,
       {"[(0, [1]), (1/2, [0, 1])] m=[-2, 0, 1] d=2 e=2 exact"}},
      // (y² − x³)² − 4x^5·y − x^7: the two branches over Q(i) beside the
      // rational ones.
      {curve({{0, 4, "1"}, {3, 2, "-2"}, {6, 0, "1"}, {5, 1, "-4"}, {7, 0, "-1"}}),
       2,
       {"[(3/2, [1]), (7/4, [1])] d=1 e=4 exact", "[(3/2, [1]), (7/4, [-1])] d=1 e=4 exact",
        "[(3/2, [-1]), (7/4, [0, 1])] m=[1, 0, 1] d=2 e=4 exact"}},
      // n = 0: the branch opened at x^0 keeps its exact term.
      {curve({{0, 2, "1"}, {0, 0, "-2"}}), 0, {"[(0, [0, 1])] m=[-2, 0, 1] d=2 e=1 exact"}},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_all(newton_puiseux_algebraic(c.f, c.n)), c.records);
}

TEST(AlgebraicPuiseux, FactoringRecursionEmitsOnlyFieldBranches) {
  const std::optional<CurveAtOrigin> parabola = curve_at_origin(curve({{0, 2, "1"}, {1, 0, "-1"}}));
  EXPECT_TRUE(newton_recursion_factoring(parabola->f, rat(3), {}, 3).empty());
  const std::optional<CurveAtOrigin> scaled = curve_at_origin(curve({{0, 2, "1"}, {1, 0, "-2"}}));
  EXPECT_EQ(describe_all(newton_recursion_factoring(scaled->f, rat(3), {}, 3)),
            (std::vector<std::string>{"[(1/2, [0, 1])] m=[-2, 0, 1] d=2 e=2 exact"}));
  // The budget spent at the opening term: one cut record, kept below the
  // order, and nothing below an order of 0.
  EXPECT_EQ(describe_all(newton_recursion_factoring(scaled->f, rat(1, 2), {}, 3)),
            (std::vector<std::string>{"[(1/2, [0, 1])] m=[-2, 0, 1] d=2 e=2 n=3"}));
  EXPECT_EQ(describe_all(newton_recursion_factoring(scaled->f, rat(1, 2), {}, 0)),
            (std::vector<std::string>{"[] m=[-2, 0, 1] d=2 e=1 n=0"}));
  // A prefix carries its exponents into the record.
  EXPECT_EQ(describe_all(newton_recursion_factoring(scaled->f, rat(3), {PuiseuxTerm{rat(0), rat(5)}}, 3)),
            (std::vector<std::string>{"[(0, [5]), (1/2, [0, 1])] m=[-2, 0, 1] d=2 e=2 exact"}));
}

NfPuiseuxPoly nf_poly(const NumberField& k, std::initializer_list<std::tuple<const char*, uint32_t, QPoly>> terms) {
  std::vector<NfPuiseuxPoly::Entry> entries;
  for (const auto& [v, j, c] : terms) entries.push_back({SupportPoint{rat(v), j}, k.reduce(c)});
  return NfPuiseuxPoly::collect(k, std::move(entries));
}

std::vector<std::string> describe_branches(const std::vector<NfBranch>& branches) {
  std::vector<std::string> out;
  for (const NfBranch& b : branches) out.push_back(text(b.terms) + (b.exact ? " exact" : " cut") + " m=" + text(b.modulus));
  std::sort(out.begin(), out.end());
  return out;
}

// Inside a field every edge is followed: its polynomial is factored over the
// field, a linear factor continues there, and a factor of higher degree
// carries the branch into the extension it opens.
TEST(AlgebraicPuiseux, EveryEdgeIsFollowedInsideAField) {
  const NumberField k(qp_int({-2, 0, 1}));
  const QPoly z = qp_int({0, 1});
  const std::string m = " m=[-2, 0, 1]";
  // y² + 2z·y − 2x: the edge 2z·y − 2x, root 1/z = z/2.
  EXPECT_EQ(describe_branches(nf_newton_recursion(
                k, nf_poly(k, {{"0", 2, qp_int({1})}, {"0", 1, qp_int({0, 2})}, {"1", 0, qp_int({-2})}}), rat(1), 0)),
            (std::vector<std::string>{"[(1, [0, 1/2])] cut" + m}));
  // y² − 2x: two entries with a gap in degree, z² − 2 = (z − √2)(z + √2).
  EXPECT_EQ(describe_branches(
                nf_newton_recursion(k, nf_poly(k, {{"0", 2, qp_int({1})}, {"1", 0, qp_int({-2})}}), rat(3), 0)),
            (std::vector<std::string>{"[(1/2, [0, -1])] exact" + m, "[(1/2, [0, 1])] exact" + m}));
  // y² + 3x·y + 2x²: three entries on one edge, z² + 3z + 2 = (z + 1)(z + 2).
  EXPECT_EQ(describe_branches(nf_newton_recursion(
                k, nf_poly(k, {{"0", 2, qp_int({1})}, {"1", 1, qp_int({3})}, {"2", 0, qp_int({2})}}), rat(3), 0)),
            (std::vector<std::string>{"[(1, [-1])] exact" + m, "[(1, [-2])] exact" + m}));
  // y·(y + z): the exact branch y = 0, then y + z has no edge of positive slope.
  EXPECT_EQ(describe_branches(nf_newton_recursion(k, nf_poly(k, {{"0", 2, qp_int({1})}, {"0", 1, z}}), rat(3), 0)),
            (std::vector<std::string>{"[] exact" + m}));
  EXPECT_EQ(describe_branches(nf_newton_recursion(k, NfPuiseuxPoly(), rat(3), 0)),
            (std::vector<std::string>{"[] exact" + m}));
  // y² − 3x: z² − 3 stays irreducible over Q(√2); the branch moves to
  // Q(√2 + √3) = Q[w]/(w⁴ − 10w² + 1), carrying the head term z·x^0 with it.
  const std::vector<NfBranch> moved = nf_newton_recursion(
      k, nf_poly(k, {{"0", 2, qp_int({1})}, {"1", 0, qp_int({-3})}}), rat(3), 0, {NfTerm{rat(0), z}});
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(moved[0].exact);
  EXPECT_EQ(moved[0].modulus, qp_int({1, 0, -10, 0, 1}));
  ASSERT_EQ(moved[0].terms.size(), 2u);
  const NumberField l(moved[0].modulus);
  EXPECT_EQ(moved[0].terms[0].exponent, rat(0));
  EXPECT_EQ(l.mul(moved[0].terms[0].coefficient, moved[0].terms[0].coefficient), qp_int({2}));
  EXPECT_EQ(moved[0].terms[1].exponent, rat(1, 2));
  EXPECT_EQ(l.mul(moved[0].terms[1].coefficient, moved[0].terms[1].coefficient), qp_int({3}));
  // nf_puiseux_substitute at s = 0 is the shift y → y + z: (y + z)² − 2 = y² + 2z·y.
  const NfPuiseuxPoly shifted = nf_puiseux_substitute(k, nf_poly(k, {{"0", 2, qp_int({1})}, {"0", 0, qp_int({-2})}}),
                                                      BigRat(), z);
  EXPECT_EQ(shifted, nf_poly(k, {{"0", 2, qp_int({1})}, {"0", 1, qp_int({0, 2})}}));
}

// The number of branches of f with y(0) finite, from its Newton polygon: with
// v_j the lowest power of x beside y^j, the roots of valuation ≥ 0 are those
// of the edges of slope ≤ 0, the largest j at which v_j is least. It is
// deg_y f when the leading coefficient in y does not vanish at x = 0.
uint64_t finite_branch_count(const std::vector<BivariateTerm>& f) {
  std::map<std::pair<uint32_t, uint32_t>, BigRat> sum;  // (y-degree, x-degree), like terms added
  for (const BivariateTerm& t : f) sum[{t.y_degree, t.x_degree}] += t.coefficient;
  std::map<uint32_t, uint32_t> lowest;  // y-degree → v_j
  for (const auto& [key, c] : sum) {
    if (!c.is_zero()) lowest.try_emplace(key.first, key.second);  // x-degrees ascend within one y-degree
  }
  uint32_t least = UINT32_MAX, count = 0;
  for (const auto& [j, v] : lowest) {
    if (v <= least) least = v, count = j;
  }
  return count;
}

// Every record substituted into its curve leaves only terms at or above its
// truncation, the records stand for as many branches as f has with y(0)
// finite (all deg_y f of them when the leading coefficient in y is
// constant), read as places they have ramification indices adding up to that
// number, and no branch is reported twice. Returns the sum of the field
// degrees.
uint64_t check_records(const std::vector<BivariateTerm>& f, uint32_t n) {
  const std::vector<AlgebraicPuiseuxExpansion> records = newton_puiseux_algebraic(f, n);
  uint64_t branches = 0;
  std::map<uint64_t, uint64_t> per_index;  // ramification → series, each record counting its field degree
  for (const AlgebraicPuiseuxExpansion& r : records) {
    const std::string what = describe(r);
    const NumberField k(r.modulus ? *r.modulus : qp_int({0, 1}));
    expect_residual_order(curve_at_series(k, f, BigRat(), r.terms, [&](const BigRat& q) { return k.from_base(q); }),
                          r.truncation, what);
    EXPECT_EQ(r.field_degree, r.modulus ? r.modulus->size() - 1 : 1) << what;
    EXPECT_EQ(r.ramification, ramification_index(r.terms)) << what;
    for (const NfTerm& t : r.terms) EXPECT_FALSE(t.coefficient.empty()) << what;
    branches += r.field_degree;
    per_index[r.ramification] += r.field_degree;
  }
  EXPECT_EQ(branches, finite_branch_count(f));
  // x^(1/e) → ζ·x^(1/e) permutes the series of ramification e in orbits of
  // e, one place each, so the places' indices add up to the branches only
  // when every count is a multiple of its e.
  for (const auto& [e, count] : per_index) EXPECT_EQ(count % e, 0u) << "series of ramification " << e;
  expect_distinct_series(records);
  return branches;
}

// Curves whose edge polynomials over the first field are not squarefree or
// stay irreducible: ((y − √2x)² − x⁴)·((y + √2x)² − x⁴), whose four branches
// y = ±√2·x ± x² were all missed, the same with 3x⁴ (Q(√2, √3)), and the
// norms over Q(2^(1/3)) of (y − z·x)² − x³ and (y − z·x)² − 3x³.
TEST(AlgebraicPuiseux, NonLinearEdgesInsideAField) {
  struct Case {
    const char* what;
    std::vector<BivariateTerm> f;
    std::vector<std::string> shapes;  // "d=… e=… exact|n=…" per record, sorted
  };
  const std::vector<Case> cases = {
      {"((y - √2x)² - x⁴)((y + √2x)² - x⁴)",
       curve({{8, 0, "1"}, {6, 0, "-4"}, {4, 2, "-2"}, {4, 0, "4"}, {2, 2, "-4"}, {0, 4, "1"}}),
       {"d=2 e=1 exact", "d=2 e=1 exact"}},
      {"((y - √2x)² - 3x⁴)((y + √2x)² - 3x⁴)",
       curve({{8, 0, "9"}, {6, 0, "-12"}, {4, 2, "-6"}, {4, 0, "4"}, {2, 2, "-4"}, {0, 4, "1"}}),
       {"d=4 e=1 exact"}},
      {"N((y - z·x)² - x³), z³ = 2",
       curve({{9, 0, "-1"}, {6, 2, "3"}, {6, 1, "-12"}, {6, 0, "4"}, {3, 4, "-3"}, {3, 3, "-4"}, {0, 6, "1"}}),
       {"d=3 e=2 exact", "d=3 e=2 exact"}},
      {"N((y - z·x)² - 3x³), z³ = 2",
       curve({{9, 0, "-27"}, {6, 2, "27"}, {6, 1, "-36"}, {6, 0, "4"}, {3, 4, "-9"}, {3, 3, "-4"}, {0, 6, "1"}}),
       {"d=6 e=2 exact"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check_records(c.f, 6);
    std::vector<std::string> shapes;
    for (const AlgebraicPuiseuxExpansion& r : newton_puiseux_algebraic(c.f, 6)) {
      shapes.push_back("d=" + std::to_string(r.field_degree) + " e=" + std::to_string(r.ramification) +
                       (r.truncation ? " n=" + text(*r.truncation) : std::string(" exact")));
    }
    std::sort(shapes.begin(), shapes.end());
    EXPECT_EQ(shapes, c.shapes);
  }
}

TEST(AlgebraicPuiseux, TruncateTerms) {
  std::vector<NfTerm> terms{{rat(0), qp_int({0, 1})}, {rat(1), QPoly{}}, {rat(2), qp_int({3})}, {rat(3), qp_int({1})}};
  std::vector<NfTerm> exact = terms;
  truncate_terms(exact, true, rat(1));
  EXPECT_EQ(text(exact), "[(0, [0, 1]), (2, [3]), (3, [1])]");
  truncate_terms(terms, false, rat(3));
  EXPECT_EQ(text(terms), "[(0, [0, 1]), (2, [3])]");
}

// y² − 2(1 + x): y = z·√(1 + x), an edge at every level inside Q(z).
TEST(AlgebraicPuiseux, DepthLimitInsideAField) {
  const std::vector<BivariateTerm> f = curve({{0, 2, "1"}, {0, 0, "-2"}, {1, 0, "-2"}});
  const std::vector<AlgebraicPuiseuxExpansion> records = newton_puiseux_algebraic(f, 1000);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].truncation, std::optional<BigRat>(rat(1000)));
  // The opening term, then one term for each of the depths 0 … 48.
  ASSERT_EQ(records[0].terms.size(), 50u);
  EXPECT_EQ(records[0].terms.back().exponent, rat(49));
  const NumberField k(qp_int({-2, 0, 1}));
  const NfPuiseuxPoly g = nf_poly(k, {{"0", 2, qp_int({1})}, {"0", 1, qp_int({0, 2})}, {"1", 0, qp_int({-2})}});
  EXPECT_EQ(nf_newton_recursion(k, g, rat(1000), 48)[0].terms.size(), 1u);
  EXPECT_EQ(describe_branches(nf_newton_recursion(k, g, rat(1000), 49)),
            (std::vector<std::string>{"[] cut m=[-2, 0, 1]"}));
}

// y·(1 − x) − 1, y = 1 + x + x² + …, at the largest order: the rational stage
// of the factoring recursion stops at the rational recursion's depth limit
// instead of following the series for 2^32 levels.
TEST(AlgebraicPuiseux, RationalStageStopsAtTheDepthLimit) {
  const std::vector<BivariateTerm> f = curve({{0, 1, "1"}, {1, 1, "-1"}, {0, 0, "-1"}});
  const std::vector<AlgebraicPuiseuxExpansion> records = newton_puiseux_algebraic(f, 4294967295u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].modulus.has_value());
  EXPECT_EQ(records[0].terms.size(), 66u);
}

// Π (y^e − c·x^k) over factors of distinct slopes k/e, e ≤ 3, with c a
// square, a cube or neither, at most one factor with k = 0; plus x^K·g with K
// above the Newton polygon and deg_y g below deg_y f. Every edge polynomial
// is squarefree apart from its power of z, so every branch is found.
TEST(AlgebraicPuiseux, RandomCurvesOverNumberFields) {
  std::mt19937_64 rng(124);
  std::uniform_int_distribution<int> factors(1, 3), e_dist(1, 3), k_dist(0, 3), small(1, 3), sign(0, 1), coeff(-3, 3),
      g_terms(0, 3);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("seed 124, trial " + std::to_string(trial));
    std::vector<BivariateTerm> f = curve({{0, 0, "1"}});
    std::set<BigRat> slopes;
    uint32_t k_sum = 0, degree = 0, max_k = 0;
    for (int i = 0, n = factors(rng); i < n; ++i) {
      const uint32_t e = static_cast<uint32_t>(e_dist(rng)), k = static_cast<uint32_t>(k_dist(rng));
      if (!slopes.insert(BigRat(BigInt(k), BigInt(e))).second) continue;
      BigRat c = BigRat::from_i64(sign(rng) ? small(rng) : -small(rng));
      if (sign(rng)) c = BigRat::pow(c, e);  // a rational root besides the others
      f = curve_product(f, {{0, e, BigRat::from_i64(1)}, {k, 0, -c}});
      k_sum += k;
      degree += e;
      max_k = std::max(max_k, k);
    }
    for (int i = 0, n = g_terms(rng); i < n; ++i) {
      f.push_back(BivariateTerm{k_sum + 1 + static_cast<uint32_t>(k_dist(rng)),
                                static_cast<uint32_t>(k_dist(rng)) % degree, BigRat::from_i64(coeff(rng))});
    }
    EXPECT_EQ(check_records(f, max_k + 2), degree);
  }
}

// Π (y^e − c·x^k) as above times factors x^a·y^e − c (a ≥ 1), whose branches
// y = (c·x^(−a))^(1/e) leave every neighbourhood of x = 0: the leading
// coefficient in y vanishes there, and exactly the branches of the first
// factors are returned, places and all.
TEST(AlgebraicPuiseux, BranchesThroughInfinityAreNotReturned) {
  std::mt19937_64 rng(4406);
  std::uniform_int_distribution<int> factors(1, 2), e_dist(1, 3), k_dist(0, 3), a_dist(1, 3), small(1, 3), sign(0, 1);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("seed 4406, trial " + std::to_string(trial));
    std::vector<BivariateTerm> f = curve({{0, 0, "1"}});
    std::set<BigRat> slopes;
    uint64_t finite = 0;
    uint32_t max_k = 0;
    auto coefficient = [&] { return BigRat::from_i64(sign(rng) ? small(rng) : -small(rng)); };
    for (int i = 0, n = factors(rng); i < n; ++i) {
      const uint32_t e = static_cast<uint32_t>(e_dist(rng)), k = static_cast<uint32_t>(k_dist(rng));
      if (!slopes.insert(BigRat(BigInt(k), BigInt(e))).second) continue;
      f = curve_product(f, {{0, e, BigRat::from_i64(1)}, {k, 0, -coefficient()}});
      finite += e;
      max_k = std::max(max_k, k);
    }
    for (int i = 0, n = factors(rng); i < n; ++i) {
      const uint32_t e = static_cast<uint32_t>(e_dist(rng)), a = static_cast<uint32_t>(a_dist(rng));
      f = curve_product(f, {{a, e, BigRat::from_i64(1)}, {0, 0, -coefficient()}});
    }
    ASSERT_LT(finite, y_degree_of(f));
    EXPECT_EQ(check_records(f, max_k + 2), finite);
  }
}

// Bivariate polynomials over a quadratic field, keyed (x-degree, y-degree).
using KCurve = std::map<std::pair<uint32_t, uint32_t>, QPoly>;

KCurve kcurve_product(const NumberField& k, const KCurve& a, const KCurve& b) {
  KCurve out;
  for (const auto& [ka, ca] : a) {
    for (const auto& [kb, cb] : b) {
      QPoly& c = out[{ka.first + kb.first, ka.second + kb.second}];
      c = k.add(c, k.mul(ca, cb));
    }
  }
  std::erase_if(out, [](const auto& e) { return e.second.empty(); });
  return out;
}

// F·F̄ for F over Q(√d), z ↦ −z: a curve over Q.
std::vector<BivariateTerm> times_conjugate(const NumberField& k, const KCurve& f) {
  KCurve conjugate;
  for (const auto& [key, c] : f) conjugate[key] = k.reduce(QPoly{qpoly_coeff(c, 0), -qpoly_coeff(c, 1)});
  std::vector<BivariateTerm> out;
  for (const auto& [key, c] : kcurve_product(k, f, conjugate)) {
    EXPECT_LE(c.size(), 1u) << "the norm has rational coefficients";
    out.push_back(BivariateTerm{key.first, key.second, c.empty() ? BigRat() : c[0]});
  }
  return out;
}

// Norms over Q(√d) of Π ((y − P_i)^e_i − c_i·x^k_i), P_i = u·√d·x + r_i·x²
// with one u for all factors and distinct r_i: every factor's branches start
// with u·√d·x, so the edge polynomial over Q(√d) at slope 1 is a power of
// z − u·√d, and one level down the edges are (z − r_i)^e_i-like products
// with c_i a square, a non-square or irrational over Q(√d) (a quartic field
// then). Every branch is found, once.
TEST(AlgebraicPuiseux, RandomCurvesWithRepeatedEdgeFactors) {
  std::mt19937_64 rng(4420);
  std::uniform_int_distribution<int> d_dist(0, 3), count(1, 3), e_dist(1, 2), k_extra(2, 4), small(1, 4), sign(0, 1);
  const int64_t ds[] = {2, 3, 5, -1};
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE("seed 4420, trial " + std::to_string(trial));
    const int64_t d = ds[d_dist(rng)];
    const NumberField k(qp_int({-d, 0, 1}));
    const BigRat u = rat(small(rng), small(rng));
    KCurve f{{{0, 0}, qp_int({1})}};
    std::set<BigRat> used_r;
    uint32_t max_k = 0;
    for (int i = 0, n = count(rng); i < n; ++i) {
      const BigRat r = rat(sign(rng) ? small(rng) : -small(rng), small(rng));
      if (!used_r.insert(r).second) continue;
      const uint32_t e = static_cast<uint32_t>(e_dist(rng)), kk = e + static_cast<uint32_t>(k_extra(rng));
      max_k = std::max(max_k, kk);
      // c: rational, or rational plus a multiple of √d.
      QPoly c{rat(sign(rng) ? small(rng) : -small(rng))};
      if (sign(rng)) c.push_back(rat(small(rng)));
      const KCurve y_minus_p{{{0, 1}, qp_int({1})}, {{1, 0}, QPoly{BigRat(), -u}}, {{2, 0}, QPoly{-r}}};
      KCurve factor{{{0, 0}, qp_int({1})}};
      for (uint32_t j = 0; j < e; ++j) factor = kcurve_product(k, factor, y_minus_p);
      QPoly& low = factor[{kk, 0}];
      low = k.sub(low, k.reduce(c));
      f = kcurve_product(k, f, factor);
    }
    check_records(times_conjugate(k, f), max_k + 3);
  }
}


// f with like terms added and zero ones dropped, so that powers stay small.
std::vector<BivariateTerm> collected(const std::vector<BivariateTerm>& f) {
  std::map<std::pair<uint32_t, uint32_t>, BigRat> sum;
  for (const BivariateTerm& t : f) sum[{t.x_degree, t.y_degree}] += t.coefficient;
  std::vector<BivariateTerm> out;
  for (const auto& [key, c] : sum) {
    if (!c.is_zero()) out.push_back(BivariateTerm{key.first, key.second, c});
  }
  return out;
}

// Π (((y − r·x)^q − d·x^q)^e − c·x^m) with m > e·q, every other factor
// squared once more minus c₂·x^m₂ beyond: the edge at slope 1 is a power of
// z^q − d over Q, so the branches y = r·x + d^(1/q)·x + … go on inside
// Q(d^(1/q)) through edges that are powers of one factor or irreducible there,
// often ramified, and into extensions of it. r and d come from small pools so
// that factors share their first edge. (Curves of degree beyond 6 take
// seconds to check and are skipped.)
TEST(AlgebraicPuiseux, RandomNestedRadicalCurves) {
  std::mt19937_64 rng(4433);
  const int64_t ds[] = {2, 3};
  std::uniform_int_distribution<int> count(1, 2), q_dist(2, 3), e_dist(1, 2), m_extra(1, 3), small(1, 3), sign(0, 1);
  int checked = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("seed 4433, trial " + std::to_string(trial));
    std::vector<BivariateTerm> f = curve({{0, 0, "1"}});
    uint32_t degree = 0, max_m = 0;
    for (int i = 0, n = count(rng); i < n; ++i) {
      const uint32_t q = uint32_t(q_dist(rng)), e = uint32_t(e_dist(rng));
      const uint32_t m = e * q + uint32_t(m_extra(rng));
      const BigRat r = rat(int(rng() % 2));
      const int64_t d = ds[rng() % 2] * (trial % 3 == 0 ? -1 : 1);
      // (y − r·x)^q − d·x^q
      std::vector<BivariateTerm> inner;
      BigRat power = BigRat::from_i64(1);
      for (uint32_t j = q + 1; j-- > 0;) {
        inner.push_back(BivariateTerm{q - j, j, BigRat(BigInt::binomial(q, j)) * power});
        power *= -r;
      }
      inner.push_back(BivariateTerm{q, 0, BigRat::from_i64(-d)});
      std::vector<BivariateTerm> factor = curve({{0, 0, "1"}});
      for (uint32_t k = 0; k < e; ++k) factor = collected(curve_product(factor, inner));
      factor.push_back(BivariateTerm{m, 0, BigRat::from_i64(sign(rng) ? -small(rng) : small(rng))});
      uint32_t outer = 1;
      if (trial % 2) {
        // one more level: (factor)^2 − c2·x^m2 beyond the last slope
        const uint32_t m2 = 2 * m + 1 + uint32_t(m_extra(rng));
        factor = collected(curve_product(factor, factor));
        factor.push_back(BivariateTerm{m2, 0, BigRat::from_i64(sign(rng) ? -small(rng) : small(rng))});
        max_m = std::max(max_m, m2);
        outer = 2;
      }
      f = collected(curve_product(f, factor));
      degree += q * e * outer;
      max_m = std::max(max_m, m);
    }
    if (degree > 6) continue;  // larger ones take seconds to check
    ++checked;
    EXPECT_EQ(check_records(f, max_m + 1), degree);
  }
  EXPECT_GE(checked, 12);
}

}  // namespace
}  // namespace quorvane
