// Factorisation over number fields and the extension by a root: products of
// known irreducible factors split back into exactly those factors (a
// rational non-square that becomes a square, a cubic that keeps a quadratic
// factor, linear factors with multiplicities); the extension's α and β
// satisfy their polynomials there; the embedding is a ring map.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/algebra/number_field_factor.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;

std::string nf_text(const NfPoly& p) {
  std::string s = "{";
  for (size_t i = 0; i < p.size(); ++i) s += (i ? ", " : "") + qpoly_text(p[i]);
  return s + "}";
}

std::vector<std::string> factor_texts(const NumberField& k, const NfPoly& p) {
  std::vector<std::string> out;
  for (const NfIrreducibleFactor& f : nf_poly_factor(k, p)) out.push_back(nf_text(f.factor));
  std::sort(out.begin(), out.end());
  return out;
}

NfPoly product(const NumberField& k, const std::vector<NfPoly>& ps) {
  NfPoly r{k.one()};
  for (const NfPoly& p : ps) r = nf_poly_mul(k, r, p);
  return r;
}

TEST(NumberFieldFactor, KnownFactorisations) {
  const NumberField k2(qp_int({-2, 0, 1}));     // Q(√2)
  const NumberField k3(qp_int({-2, 0, 0, 1}));  // Q(2^(1/3))
  const QPoly a = qp_int({0, 1}), one = qp_int({1});
  struct Case {
    const char* what;
    const NumberField& k;
    NfPoly p;
    std::vector<NfPoly> factors;
  };
  const std::vector<Case> cases = {
      {"z^2 - 8 = (z - 2√2)(z + 2√2)", k2, NfPoly{qp_int({-8}), {}, one},
       {NfPoly{qp_int({0, -2}), one}, NfPoly{qp_int({0, 2}), one}}},
      {"z^2 - 3 stays", k2, NfPoly{qp_int({-3}), {}, one}, {NfPoly{qp_int({-3}), {}, one}}},
      {"z^2 - 6 stays", k2, NfPoly{qp_int({-6}), {}, one}, {NfPoly{qp_int({-6}), {}, one}}},
      {"z^2 - √2 stays (2^(1/4) has degree 4)", k2, NfPoly{qp_int({0, -1}), {}, one}, {NfPoly{qp_int({0, -1}), {}, one}}},
      {"3(z - √2)^2 (z^2 + 1)^3: multiplicities and content dropped", k2,
       nf_poly_scale(k2, product(k2, {NfPoly{qp_int({0, -1}), one}, NfPoly{qp_int({0, -1}), one},
                                      NfPoly{one, {}, one}, NfPoly{one, {}, one}, NfPoly{one, {}, one}}),
                     qp_int({3})),
       {NfPoly{qp_int({0, -1}), one}, NfPoly{one, {}, one}}},
      {"z^3 - 2 = (z - α)(z^2 + αz + α^2)", k3, NfPoly{qp_int({-2}), {}, {}, one},
       {NfPoly{qp_int({0, -1}), one}, NfPoly{qp_int({0, 0, 1}), a, one}}},
      {"z^6 - 4: z^3 - 2 and z^3 + 2 split alike", k3, NfPoly{qp_int({-4}), {}, {}, {}, {}, {}, one},
       {NfPoly{qp_int({0, -1}), one}, NfPoly{qp_int({0, 1}), one}, NfPoly{qp_int({0, 0, 1}), a, one},
        NfPoly{qp_int({0, 0, 1}), qp_int({0, -1}), one}}},
      {"a constant", k2, NfPoly{qp_int({5, 1})}, {}},
      {"zero", k2, NfPoly{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> expected;
    for (const NfPoly& f : c.factors) expected.push_back(nf_text(f));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(factor_texts(c.k, c.p), expected);
  }
}

// Random products of linear factors z − a_i (distinct a_i in Q(√2) or in a
// cubic field, multiplicities 1 to 3) and of z^2 − q for a rational q that
// stays a non-square there: the factors come back, each once; each factor's
// norm is the minimal polynomial of its shifted root.
TEST(NumberFieldFactor, RandomProductsSplitBack) {
  RandomRationals r(4430);
  for (const QPoly& m : {qp_int({-2, 0, 1}), qp_int({-3, 1, 0, 1})}) {
    const NumberField k(m);
    for (int trial = 0; trial < 6; ++trial) {
      SCOPED_TRACE("seed 4430, trial " + std::to_string(trial));
      std::vector<NfPoly> distinct, all;
      for (int i = 0; i < 3; ++i) {
        const NfPoly linear{k.neg(k.reduce(r.poly(static_cast<int>(k.degree()) - 1, 3))), k.one()};
        if (std::find(distinct.begin(), distinct.end(), linear) != distinct.end()) continue;
        distinct.push_back(linear);
        for (uint64_t e = 0; e <= r.rng()() % 3; ++e) all.push_back(linear);
      }
      if (trial % 2) {
        const NfPoly quadratic{qp_int({-5}), {}, k.one()};  // √5 lies in neither field
        distinct.push_back(quadratic);
        all.push_back(quadratic);
      }
      const NfPoly p = product(k, all);
      std::vector<std::string> expected;
      for (const NfPoly& f : distinct) expected.push_back(nf_text(f));
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(factor_texts(k, p), expected);
      for (const NfIrreducibleFactor& f : nf_poly_factor(k, p)) {
        EXPECT_EQ(qpoly_degree(f.norm), k.degree() * nf_poly_degree(k, f.factor));
        // The norm vanishes at β + s·α: the factor, shifted, divides it.
        const NfPoly shifted = nf_poly_shift(k, f.factor, k.neg(k.mul(k.from_i64(f.shift), qp_int({0, 1}))));
        NfPoly norm;
        for (const BigRat& c : f.norm) norm.push_back(k.from_base(c));
        EXPECT_TRUE(nf_poly_exquo(k, norm, shifted).has_value());
      }
    }
  }
}

// K(β) for β a root of z^2 + αz + α^2 over Q(2^(1/3)) and of z^2 − 3 over
// Q(√2): in the extension α and β satisfy their polynomials, β is not α, and
// the embedding of K keeps sums and products.
TEST(NumberFieldFactor, ExtensionByARoot) {
  struct Case {
    const char* what;
    QPoly m;
    NfPoly factor;
    int64_t degree;
  };
  const std::vector<Case> cases = {
      {"Q(2^(1/3))(ω·2^(1/3))", qp_int({-2, 0, 0, 1}), NfPoly{qp_int({0, 0, 1}), qp_int({0, 1}), qp_int({1})}, 6},
      {"Q(√2)(√3)", qp_int({-2, 0, 1}), NfPoly{qp_int({-3}), {}, qp_int({1})}, 4},
  };
  RandomRationals r(4431);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NumberField k(c.m);
    const std::vector<NfIrreducibleFactor> factors = nf_poly_factor(k, c.factor);
    ASSERT_EQ(factors.size(), 1u);
    const NfExtension ext = nf_extension_by_root(k, factors[0]);
    const NumberField& l = ext.field;
    EXPECT_EQ(l.degree(), c.degree);
    QPoly m_at_alpha;
    for (size_t i = c.m.size(); i-- > 0;) m_at_alpha = l.add(l.mul(m_at_alpha, ext.alpha), l.from_base(c.m[i]));
    EXPECT_TRUE(m_at_alpha.empty());
    QPoly f_at_beta;
    for (size_t i = c.factor.size(); i-- > 0;) {
      f_at_beta = l.add(l.mul(f_at_beta, ext.beta), nf_embed(l, ext.alpha, c.factor[i]));
    }
    EXPECT_TRUE(f_at_beta.empty());
    EXPECT_NE(ext.alpha, ext.beta);
    for (int trial = 0; trial < 5; ++trial) {
      const QPoly a = k.reduce(r.poly(static_cast<int>(k.degree()) - 1, 6));
      const QPoly b = k.reduce(r.poly(static_cast<int>(k.degree()) - 1, 6));
      EXPECT_EQ(nf_embed(l, ext.alpha, k.mul(a, b)), l.mul(nf_embed(l, ext.alpha, a), nf_embed(l, ext.alpha, b)));
      EXPECT_EQ(nf_embed(l, ext.alpha, k.add(a, b)), l.add(nf_embed(l, ext.alpha, a), nf_embed(l, ext.alpha, b)));
    }
  }
}

TEST(NumberFieldFactor, ShiftAndBudget) {
  const NumberField k(qp_int({-2, 0, 1}));
  const NfPoly p{qp_int({1, 2}), qp_int({-3}), qp_int({0, 1}), qp_int({1})};
  const QPoly c = qp({"1/2", "-3"});
  EXPECT_TRUE(nf_poly_eq(k, nf_poly_shift(k, nf_poly_shift(k, p, c), k.neg(c)), p));
  // z^2 − 8 over Q(√2) at z = 1: p(1) by the shift's constant term.
  EXPECT_EQ(nf_poly_shift(k, NfPoly{qp_int({-8}), {}, qp_int({1})}, qp_int({1}))[0], qp_int({-7}));
  Budget counted;
  nf_poly_factor(k, NfPoly{qp_int({-8}), {}, qp_int({1})}, &counted);
  EXPECT_GT(counted.used(), 0u);
  Budget small(1);
  EXPECT_THROW(nf_poly_factor(k, NfPoly{qp_int({-2}), {}, qp_int({1})}, &small), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
