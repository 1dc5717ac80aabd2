// Deciding one-quantifier sentences: the fixed cases and refusals, the
// sections every decision must test (a polynomial's sign at its own
// irrational roots, equations that hold only there), exact witnesses, and
// random sentences against an oracle on Calcium's exact real roots and against
// sampling at random rational points.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/poly/unipoly.hpp"
#include "core/kernel/queries.hpp"
#include "core/real/decide.hpp"
#include "tests/cpp/support/error_text.hpp"
#include "tests/cpp/support/formula_fixture.hpp"
#include "tests/cpp/support/real_algebraic_reference.hpp"

namespace quorvane {
namespace {

using test::RealAlgebraic;

class DecideTest : public test::FormulaFixture {
 protected:
  // "true", "false", "true x=-2" or "true x=root of <poly> in [lo, hi]" (the
  // polynomial in the plain printer's form).
  std::string decided(ExprId sentence) {
    const Decision d = decide_sentence(pool, sentence);
    std::string out = d.truth ? "true" : "false";
    if (d.witness) out += " " + *symbol_name(pool, d.witness->var) + "=" + real_witness_text(pool, *d.witness);
    return out;
  }
  std::string error(ExprId sentence) {
    return test::error_text<CadError>([&] { decide_sentence(pool, sentence); });
  }
};

TEST_F(DecideTest, FixedSentences) {
  struct Case {
    const char* name;
    ExprId sentence;
    const char* expected;
  };
  const Case cases[] = {
      // The lower root of x^2 - 2 holds the equation: returned exactly.
      {"Exists x. x^2 - 2 = 0", some("x", eq("x^2 - 2", "0")), "true x=root of (x^2 + -2) in [-2, -1]"},
      {"Exists x. x^2 - 4 = 0", some("x", eq("x^2 - 4", "0")), "true x=-2"},
      {"Forall x. x^2 + 1 > 0", all("x", gt("x^2 + 1", "0")), "true"},
      {"Forall x. x > 0", all("x", gt("x", "0")), "false"},
      {"Forall x. x^2 >= 0", all("x", ge("x^2", "0")), "true"},
      {"(Exists x. x > 0) and True", both(some("x", gt("x", "0")), pool.pred_true()), "true x=1"},
      {"1 < 2", lt("1", "2"), "true"},
      {"2 < 1", lt("2", "1"), "false"},
      {"Exists x. not x^2 = 2", some("x", no(eq("x^2", "2"))), "true x=-3"},
      {"Exists x. x > 3", some("x", gt("x", "3")), "true x=4"},
      {"Exists x. x < x", some("x", lt("x", "x")), "false"},
      {"Exists x. 0 = 0", some("x", eq("0", "0")), "true x=0"},
      // A right side is not read once the left settles the answer.
      {"1 < 2 or 1/2 < 1", either(lt("1", "2"), rel(PredicateKind::Lt, q(1, 2), e("1"))), "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(decided(c.sentence), c.expected) << c.name;
}

TEST_F(DecideTest, EverySectionIsTested) {
  // (x^2 - 2)^2 vanishes at +-sqrt 2 only: a sampler of sectors misses it.
  EXPECT_EQ(decided(all("x", gt("(x^2 - 2)^2", "0"))), "false");
  EXPECT_EQ(decided(some("x", le("(x^2 - 2)^2", "0"))), "true x=root of (x^2 + -2) in [-2, -1]");
  // Two inequalities that meet only at the irrational roots.
  EXPECT_EQ(decided(some("x", both(le("x^2 - 2", "0"), ge("x^2 - 2", "0")))), "true x=root of (x^2 + -2) in [-2, -1]");
  // An equation and an inequality at the same root: the sign of x there.
  EXPECT_EQ(decided(some("x", both(eq("x^2 - 2", "0"), gt("x", "0")))), "true x=root of (x^2 + -2) in [1, 2]");
  EXPECT_EQ(decided(some("x", both(eq("x^2 - 2", "0"), gt("x", "2")))), "false");
  // The same root reached by two different polynomials.
  EXPECT_EQ(decided(some("x", both(eq("x^2 - 2", "0"), eq("x^4 - 4", "0")))), "true x=root of (x^2 + -2) in [-2, -1]");
  EXPECT_EQ(decided(some("x", both(eq("x^2 - 2", "0"), eq("x^2 - 3", "0")))), "false");
  // A rational cell wins over an irrational root when both hold.
  EXPECT_EQ(decided(some("x", ge("x^2 - 2", "0"))), "true x=-3");
  // A rational root that isolation leaves inside an interval is a rational
  // witness, here before the irrational one below it.
  EXPECT_EQ(decided(some("x", eq("3*x - 1", "0"))), "true x=1/3");
  EXPECT_EQ(decided(some("x", eq("(99*x - 70)*(x^2 - 2)", "0"))), "true x=70/99");
}

TEST_F(DecideTest, RefusalsWithTheirCodes) {
  struct Case {
    const char* name;
    ExprId sentence;
    const char* expected;
  };
  const Case cases[] = {
      {"a rational coefficient", some("x", rel(PredicateKind::Gt, e("x"), q(1, 2))), "E-POLY-002: "},
      {"another symbol", some("x", lt("x", "y")),
       "E-CAD-001: CAD: quantifier-free body may only reference the bound variable (constants allowed)"},
      {"nested", some("x", some("y", lt("x", "y"))), "E-CAD-001: CAD: nested quantifiers are not implemented"},
      {"quantifier under a connective", both(some("x", gt("x", "0")), lt("1", "2")),
       "E-CAD-001: CAD: sentence must begin with forall/exists after quantifiers are outermost"},
      {"free symbol", lt("x", "1"), "E-CAD-001: CAD: closed formula unexpectedly contains free symbols"},
      {"not a formula", e("x"), "E-LOGIC-001: expression is not a predicate or quantified formula"},
      {"relation arity", pool.predicate(PredicateKind::Lt, {e("1")}), "E-LOGIC-001: relation arity must be 2"},
      {"a function", some("x", lt("sin(x)", "0")), "E-POLY-006: "},
      {"a constant that is not an integer", rel(PredicateKind::Lt, q(1, 2), e("1")), "E-POLY-002: "},
  };
  for (const Case& c : cases) {
    const std::string got = error(c.sentence);
    EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << c.name << ": " << got;
  }
}

TEST_F(DecideTest, AtomsAndDifferences) {
  const Formula body = read(both(lt("x", "1"), either(pool.pred_true(), eq("x^2", "x"))));
  const std::vector<ExprId> diffs = atom_polynomials(pool, body);
  ASSERT_EQ(diffs.size(), 2u);
  EXPECT_EQ(diffs[0], relation_difference(pool, e("x"), e("1")));
  EXPECT_EQ(diffs[1], pool.add({e("x^2"), pool.mul({pool.integer_i64(-1), e("x")})}));
  EXPECT_TRUE(eval_quantifier_free(pool, e("x"), body, BigRat::from_i64(0)));
  EXPECT_FALSE(eval_quantifier_free(pool, e("x"), body, BigRat::from_i64(1)));
}

// Random sentences over products of small factors (shared, repeated,
// rational and irrational roots). The oracle decides Exists x. B from the
// exact distinct real roots of all atoms' polynomials: B holds somewhere iff
// it holds at a root, between two roots or beyond the ends. Every rational
// witness and every algebraic one must satisfy B exactly; a body that holds
// on a sector must get a rational witness; a random rational point where the
// body holds (fails) proves an Exists (refutes a Forall).
TEST_F(DecideTest, RandomSentencesAgainstExactRootsAndSampling) {
  std::mt19937_64 rng(271828);
  const ExprId x = e("x");
  const std::vector<std::vector<int64_t>> factors = {{-2, 0, 1}, {-1, 1},    {1, 1},    {0, 1},        {-1, 2},
                                                     {-3, 0, 1}, {1, 0, 1}, {-1, 3}, {-2, 0, 0, 1}};
  const PredicateKind relations[] = {PredicateKind::Lt, PredicateKind::Le, PredicateKind::Gt,
                                     PredicateKind::Ge, PredicateKind::Eq, PredicateKind::Ne};
  auto random_poly = [&]() {
    FlintPoly p = FlintPoly::from_i64_coeffs({static_cast<int64_t>(rng() % 3) + 1});
    const int n = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < n; ++i) p = p * FlintPoly::from_i64_coeffs(factors[rng() % factors.size()]);
    if (rng() % 4 == 0) p = p + FlintPoly::from_i64_coeffs({static_cast<int64_t>(rng() % 5) - 2});
    return p;
  };
  int exists_true = 0, exists_false = 0, algebraic = 0;
  for (int trial = 0; trial < 250; ++trial) {
    // A body over two or three atoms p rel q, its polynomials kept for the oracle.
    std::vector<FlintPoly> diffs;
    std::vector<PredicateKind> kinds;
    std::vector<ExprId> atoms;
    const int natoms = 2 + static_cast<int>(rng() % 2);
    for (int i = 0; i < natoms; ++i) {
      const FlintPoly p = random_poly(), q = rng() % 2 ? random_poly() : FlintPoly();
      const PredicateKind k = relations[rng() % 6];
      diffs.push_back(p - q);
      kinds.push_back(k);
      atoms.push_back(rel(k, UniPoly(p, x).to_expr(pool), UniPoly(q, x).to_expr(pool)));
    }
    // Shape: a1 op (a2 op a3), some atoms negated.
    std::vector<ExprId> parts = atoms;
    std::vector<bool> negated(atoms.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      negated[i] = rng() % 3 == 0;
      if (negated[i]) parts[i] = no(parts[i]);
    }
    std::vector<bool> conj(parts.size());
    ExprId body = parts.back();
    for (size_t i = parts.size() - 1; i-- > 0;) {
      conj[i] = rng() % 2;
      body = conj[i] ? both(parts[i], body) : either(parts[i], body);
    }
    auto holds = [&](auto&& sign_of) {
      bool v = false;
      for (size_t i = parts.size(); i-- > 0;) {
        bool a;
        const int s = sign_of(diffs[i]);
        switch (kinds[i]) {
          case PredicateKind::Lt: a = s < 0; break;
          case PredicateKind::Le: a = s <= 0; break;
          case PredicateKind::Gt: a = s > 0; break;
          case PredicateKind::Ge: a = s >= 0; break;
          case PredicateKind::Eq: a = s == 0; break;
          default: a = s != 0; break;
        }
        if (negated[i]) a = !a;
        v = i + 1 == parts.size() ? a : (conj[i] ? a && v : a || v);
      }
      return v;
    };
    auto holds_at = [&](const RealAlgebraic& point) {
      return holds([&](const FlintPoly& p) { return point.sign_of(p); });
    };

    const std::vector<RealAlgebraic> roots = RealAlgebraic::distinct_real_roots(diffs);
    bool on_sector = false, at_root = false;
    if (roots.empty()) {
      on_sector = holds_at(RealAlgebraic(BigRat()));
    } else {
      on_sector = holds_at(roots.front().plus(-1)) || holds_at(roots.back().plus(1));
      for (size_t k = 0; k + 1 < roots.size(); ++k) on_sector = on_sector || holds_at(RealAlgebraic::midpoint(roots[k], roots[k + 1]));
      for (const RealAlgebraic& r : roots) at_root = at_root || holds_at(r);
    }
    const bool oracle = on_sector || at_root;

    const Decision d = decide_sentence(pool, some("x", body));
    ASSERT_EQ(d.truth, oracle) << "trial " << trial;
    const Decision f = decide_sentence(pool, all("x", no(body)));
    ASSERT_EQ(f.truth, !oracle) << "trial " << trial;
    EXPECT_FALSE(f.witness.has_value());
    (oracle ? exists_true : exists_false)++;
    if (d.truth) {
      ASSERT_TRUE(d.witness.has_value());
      EXPECT_EQ(d.witness->var, x);
      if (const auto* w = std::get_if<BigRat>(&d.witness->value)) {
        EXPECT_TRUE(holds_at(RealAlgebraic(*w))) << "trial " << trial << " witness " << w->to_string();
      } else {
        ++algebraic;
        EXPECT_FALSE(on_sector) << "trial " << trial << ": a sector holds, the witness must be rational";
        const auto& a = std::get<AlgebraicPoint>(d.witness->value);
        std::vector<RealAlgebraic> inside;
        for (const RealAlgebraic& r : RealAlgebraic::distinct_real_roots({a.polynomial})) {
          if (r.compare(a.interval.lo) > 0 && r.compare(a.interval.hi) < 0) inside.push_back(r);
        }
        ASSERT_EQ(inside.size(), 1u) << "trial " << trial;
        EXPECT_TRUE(holds_at(inside[0])) << "trial " << trial;
        EXPECT_FALSE(inside[0].is_rational()) << "trial " << trial << ": a rational root is a rational witness";
      }
    }
    // Sampling: any rational point where the body holds proves Exists.
    for (int s = 0; s < 20; ++s) {
      const BigRat v(BigInt(static_cast<int64_t>(rng() % 801) - 400), BigInt(100));
      if (holds_at(RealAlgebraic(v))) {
        EXPECT_TRUE(d.truth) << "trial " << trial << " sample " << v.to_string();
        break;
      }
    }
  }
  EXPECT_GT(exists_true, 50);
  EXPECT_GT(exists_false, 10);
  EXPECT_GT(algebraic, 3);
}

}  // namespace
}  // namespace quorvane
