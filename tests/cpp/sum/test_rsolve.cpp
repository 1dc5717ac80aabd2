// Linear recurrences with constant coefficients: every closed form of rsolve
// reproduces the first 20 terms that iterating the recurrence from its
// initial values gives (exactly where the roots are rational, in double
// precision where a square root stays), general solutions satisfy the
// recurrence with random rational constants, the refusals keep their texts,
// and the homogeneous solver of coefficient lists agrees with iteration.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/sum/characteristic_roots.hpp"
#include "core/sum/linear_recurrence.hpp"
#include "core/sum/particular_solution.hpp"
#include "core/sum/rsolve.hpp"
#include "core/sum/shift_normal_form.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// Compares closed forms of linear recurrences with terms computed independently of the solver. A
// Recurrence is plain data that goes two ways: equation() turns it into an expression for
// rsolve_equation, and iterate() steps the same numbers forward in exact arithmetic. The answer is
// then evaluated at integer n and held against the iterated terms, or shifted and put back into
// the recurrence. Refusals are compared by their full message text. The later tests apply the same
// helpers to the lower-level solvers, which take coefficient lists instead of equations, and the
// order of such a list differs between them.
constexpr int kTerms = 20;

// The sign belongs in the numerator and the denominator must not be 0: rat(-1, 2) is −1/2, rat(5)
// is 5/1.
BigRat rat(int64_t num, int64_t den = 1) { return BigRat(BigInt(num), BigInt(den)); }

// Σ coeffs[s]·f(n + s) = rhs(n), lowest shift 0.
struct Recurrence {
  // The size is the order plus one, and the last entry must not be 0, because iterate() divides by
  // it. {-1, -1, 1} stands for f(n+2) = f(n+1) + f(n).
  std::vector<BigRat> coeffs;  // by shift, lowest first
  // Entry i multiplies n^i, so {1, 0, 0, 2} is 1 + 2n³. An empty list makes the recurrence
  // homogeneous.
  QPoly rhs;                   // constant term first
};

// The recurrence variable is called nn here because n(...) is already the helper that builds
// integer expressions.
struct RecurrenceFixture : test::ExprFixture {
  ExprId nn = sym("n");

  // Shift 0 uses the bare variable, so the term is f(n) and not a sum with 0 inside the index.
  ExprId f_at(int64_t shift) { return fn("f", {shift == 0 ? nn : add({nn, n(shift)})}); }
  // Builds the expression that is to be zero, left side minus right side. {-2, 1} with right side
  // {1} becomes −2·f(n) + 1·f(n+1) − 1·n^0.
  ExprId equation(const Recurrence& r) {
    std::vector<ExprId> terms;
    for (size_t s = 0; s < r.coeffs.size(); ++s) {
      // A zero coefficient leaves no term, so for {-2, 0, 1} the solver sees f(n) and f(n+2) and
      // has to work out from the indices that the order is 2.
      if (!r.coeffs[s].is_zero()) terms.push_back(mul({rational_to_expr(pool, r.coeffs[s]), f_at(int64_t(s))}));
    }
    for (size_t i = 0; i < r.rhs.size(); ++i) {
      BigRat c = r.rhs[i];
      // The sign flips because the right-hand side moves to the left of the equation.
      c.negate();
      if (!c.is_zero()) terms.push_back(mul({rational_to_expr(pool, c), pw(nn, n(int64_t(i)))}));
    }
    return add(terms);
  }
  // The first kTerms values from the initial ones.
  static std::vector<BigRat> iterate(const Recurrence& r, std::vector<BigRat> values) {
    // k is the order. The caller must pass at least k starting values, otherwise the unsigned
    // subtraction for m below wraps around.
    const size_t k = r.coeffs.size() - 1;
    while (values.size() < kTerms) {
      // The value appended is f(m + k), so the recurrence is taken at n = m. With two starting
      // values and order 2, the first pass has m = 0 and yields f(2).
      const size_t m = values.size() - k;
      BigRat next = BigRat::from_i64(0);
      // Runs through m^0, m^1, m^2 and so on. Starting from 1 and multiplying after use keeps the
      // constant term of the right side even at m = 0.
      BigRat power = BigRat::from_i64(1);
      for (const BigRat& c : r.rhs) {
        BigRat t = c;
        t *= power;
        next += t;
        power *= BigRat::from_i64(int64_t(m));
      }
      // Moves the known lower terms to the other side and leaves out shift k, the unknown. For
      // f(n+1) − f(n) = n from f(0) = 0 this gives 0, 0, 1, 3.
      for (size_t s = 0; s < k; ++s) {
        BigRat t = r.coeffs[s];
        t *= values[m + s];
        next -= t;
      }
      // The leading coefficient need not be 1. With −2/3·f(n) + 5/7·f(n+1) = 1 + n and f(0) = 1,
      // the sum before this line is 5/3 and f(1) becomes 7/3.
      next /= r.coeffs[k];
      values.push_back(next);
    }
    return values;
  }
  // The exact evaluator takes Integer exponents only: n is substituted first.
  std::optional<BigRat> exact_at(ExprId e, int64_t at, const std::map<ExprId, BigRat>& more = {}) {
    // n is replaced inside the tree, while other free symbols, such as the constants of a general
    // solution, get their values through `more`. The result is empty when there is no exact value,
    // so callers must test it or compare it as an optional.
    return testing::exact_eval(pool, substitute(pool, e, SubstitutionMap{{nn, n(at)}}), more);
  }
  double approx_at(ExprId e, int64_t at) {
    std::optional<double> v = eval_expr(e, EvalBindings{{nn, double(at)}}, pool);
    // NaN stands for "no value": EXPECT_NEAR fails on it, because comparisons with NaN are false,
    // so a failed evaluation can't pass as a match.
    return v ? *v : NAN;
  }
  // The position in the list becomes the index, so the values are taken as f(0), f(1) and so on.
  // Tests that start elsewhere write the map out themselves.
  RecurrenceInitials initials(const std::vector<BigRat>& values) {
    RecurrenceInitials out;
    for (size_t i = 0; i < values.size(); ++i) out[int64_t(i)] = rational_to_expr(pool, values[i]);
    return out;
  }
  // terms must hold at least kTerms values from index 0 on, which iterate() provides. The exact
  // mode demands equal rationals, the other one compares doubles.
  void expect_terms(ExprId answer, const std::vector<BigRat>& terms, bool exact, const std::string& what) {
    for (int i = 0; i < kTerms; ++i) {
      if (exact) {
        std::optional<BigRat> got = exact_at(answer, i);
        // A failed ASSERT leaves this helper but not the calling test, whose loop carries on with
        // its next case.
        ASSERT_TRUE(got.has_value()) << what << " at " << i << ": " << text(answer);
        EXPECT_EQ(*got, terms[i]) << what << " at " << i << ": " << text(answer);
      } else {
        const double want = terms[i].to_double();
        // The tolerance is absolute for small terms and relative for large ones. Fibonacci term 19
        // is 4181 and may be off by about 4.2e-6, while the term 0 still has 1e-9 of room.
        EXPECT_NEAR(approx_at(answer, i), want, 1e-9 * std::max(1.0, std::fabs(want))) << what << " at " << i;
      }
    }
  }
  // Returns the refusal's message. If the solver answers after all, the text starts with "no
  // failure", so the comparison in the test fails and shows the answer. Exceptions of other types
  // pass through to the test.
  std::string rsolve_failure(ExprId eq, std::optional<RecurrenceInitials> init = std::nullopt) {
    try {
      ExprId r = rsolve_equation(pool, eq, nn, "f", init);
      return "no failure: " + text(r);
    } catch (const RsolveError& e) {
      return e.message();
    }
  }
};

// Each start list is as long as the order, since it both seeds iterate() and fixes the constants.
// The two inexact cases have the characteristic polynomial x² − x − 1, whose roots (1 ± √5)/2 keep
// a square root in the answer.
TEST_F(RecurrenceFixture, ClosedFormsReproduceTheIteratedTerms) {
  struct Case {
    const char* what;
    Recurrence r;
    std::vector<BigRat> start;
    bool exact;
  } cases[] = {
      {"Fibonacci", {{rat(-1), rat(-1), rat(1)}, {}}, {rat(0), rat(1)}, false},
      {"double root 1", {{rat(1), rat(-2), rat(1)}, {}}, {rat(1), rat(2)}, true},
      {"double root -3/2", {{rat(9), rat(12), rat(4)}, {}}, {rat(2), rat(-5)}, true},
      {"roots 1 and -1/2", {{rat(-1), rat(-1), rat(2)}, {}}, {rat(3), rat(7, 2)}, true},
      {"2f(n) + 1", {{rat(-2), rat(1)}, {rat(1)}}, {rat(5)}, true},
      {"sum of n", {{rat(-1), rat(1)}, {rat(0), rat(1)}}, {rat(0)}, true},
      {"sum of n/2", {{rat(-1), rat(1)}, {rat(0), rat(1, 2)}}, {rat(3)}, true},
      {"order 2 cubic rhs", {{rat(-1), rat(-1), rat(1)}, {rat(1), rat(0), rat(0), rat(2)}}, {rat(1), rat(1)}, false},
      {"order 2 rational roots, quadratic rhs", {{rat(6), rat(-5), rat(1)}, {rat(0), rat(0), rat(3)}},
       {rat(1, 3), rat(-2)}, true},
      {"order 1 rational coefficient", {{rat(-2, 3), rat(5, 7)}, {rat(1), rat(1)}}, {rat(1)}, true},
  };
  for (const Case& c : cases) {
    const std::vector<BigRat> terms = iterate(c.r, c.start);
    const ExprId answer = rsolve_equation(pool, equation(c.r), nn, "f", initials(c.start));
    expect_terms(answer, terms, c.exact, c.what);
  }
}

TEST_F(RecurrenceFixture, InitialValuesAtOtherIndicesFixTheConstantsThere) {
  // f(n+1) = 3 f(n) with f(-2) = 1: f(n) = 3^(n+2).
  const Recurrence r{{rat(-3), rat(1)}, {}};
  const ExprId answer = rsolve_equation(pool, equation(r), nn, "f", RecurrenceInitials{{-2, n(1)}});
  // The loop starts at −2, the index of the given value, so the exponent i + 2 begins at 0 and the
  // cast to unsigned never sees a negative number.
  for (int i = -2; i < 10; ++i) EXPECT_EQ(exact_at(answer, i), BigRat::pow(rat(3), uint64_t(i + 2)));
  // f(n+2) = f(n+1) + 2 f(n) at indices 3 and 5.
  const Recurrence r2{{rat(-2), rat(-1), rat(1)}, {}};
  // The characteristic roots are 2 and −1. The two values give 8A − B = 1 and 32A − B = 4, so A =
  // 1/8, B = 0 and f(n) = 2^(n−3). Index 4 is not given, so its value below tests the constants
  // and not just the input.
  const ExprId a2 = rsolve_equation(pool, equation(r2), nn, "f", RecurrenceInitials{{3, n(1)}, {5, n(4)}});
  EXPECT_EQ(exact_at(a2, 3), rat(1));
  EXPECT_EQ(exact_at(a2, 5), rat(4));
  EXPECT_EQ(exact_at(a2, 4), rat(2));  // f(5) = f(4) + 2 f(3)
}

// A vanishing divisor of the constants is a refusal, never a quotient by 0:
// with roots ±r the values at indices an even distance apart are dependent,
// also where the roots are square roots and the simplifier leaves the
// determinant (−√2)² − (√2)² standing.
TEST_F(RecurrenceFixture, InitialValuesThatDoNotFixTheConstantsAreRefused) {
  const Recurrence plus_minus_two{{rat(-4), rat(0), rat(1)}, {}};
  const Recurrence plus_minus_root_two{{rat(-2), rat(0), rat(1)}, {}};
  const Recurrence half_root_three{{rat(-3), rat(0), rat(4)}, {}};  // ±√3/2
  struct Case {
    // Held by reference, so the recurrences above must outlive the table.
    const Recurrence& r;
    int64_t k0, k1;
  } refused[] = {
      {plus_minus_two, 0, 2},         {plus_minus_root_two, 0, 2},    {plus_minus_root_two, 1, 3},
      {plus_minus_root_two, -1, 5},   {plus_minus_root_two, 0, 1000}, {plus_minus_root_two, -8, int64_t{1} << 40},
      {half_root_three, 2, 6},
  };
  for (const Case& c : refused) {
    // With roots ±2 the recurrence forces f(2) = 4·f(0), so f(0) = 1 and f(2) = 3 can't both hold.
    // The pair −8 and 2^40 is also an even distance apart, and there a power such as (√2)^(2^40) =
    // 2^(2^39) is far too long to be written out in digits.
    EXPECT_EQ(rsolve_failure(equation(c.r), RecurrenceInitials{{c.k0, n(1)}, {c.k1, n(3)}}),
              "rsolve: initial values: the values do not determine the constants")
        << c.k0 << ", " << c.k1;
  }
  // An odd distance fixes both constants: f(0) = 1 and f(3) = 4 give f(1) = 2, f(2) = 2.
  const ExprId answer = rsolve_equation(pool, equation(plus_minus_root_two), nn, "f", RecurrenceInitials{{0, n(1)}, {3, n(4)}});
  // Even and odd indices form separate chains that double every two steps: 1, 2, 4 from f(0) = 1,
  // and 2, 4, 8 through f(3) = 4.
  const double want[] = {1, 2, 2, 4, 4, 8};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(approx_at(answer, i), want[i], 1e-9) << text(answer);
}

// No initial values are given, so the answer keeps its constants. They get random rationals, the
// closed form yields 20 terms, and iterating from the first few of those must reproduce the rest.
TEST_F(RecurrenceFixture, GeneralSolutionsSatisfyTheRecurrence) {
  struct Case {
    const char* what;
    std::vector<BigRat> coeffs;  // lowest shift first
    size_t constants;
  } cases[] = {
      {"roots 1, 2, 3", {rat(-6), rat(11), rat(-6), rat(1)}, 3},
      {"root 1 thrice", {rat(-1), rat(3), rat(-3), rat(1)}, 3},
      {"(x-2)^2 (x+1)", {rat(4), rat(0), rat(-3), rat(1)}, 3},
      {"(x-1)^2 (2x+1)", {rat(1), rat(0), rat(-3), rat(2)}, 3},
      {"(x-1/3)(x+5)(x-2)^3 (x-1)", {}, 6},
      {"order 1", {rat(3), rat(1)}, 1},
      {"order 2 double", {rat(1), rat(-2), rat(1)}, 2},
  };
  // (x − 1/3)(x + 5)(x − 2)^3 (x − 1), expanded.
  QPoly p{rat(1)};
  for (const auto& [num, den] : std::vector<std::pair<int64_t, int64_t>>{{1, 3}, {-5, 1}, {2, 1}, {2, 1}, {2, 1}, {1, 1}}) {
    // Multiplies by x − num/den. The pair {2, 1} occurs three times in the list, which makes 2 a
    // triple root.
    p = qpoly_mul(p, QPoly{rat(-num, den), rat(1)});
  }
  // Fills the one entry left empty in the table. The index is tied to the entry's position, so it
  // has to change if rows are moved or added before it.
  cases[4].coeffs = p;
  // A fixed seed gives the generator the same sequence on each run, so a failure can be
  // reproduced.
  std::mt19937_64 rng(36);
  for (const Case& c : cases) {
    const Recurrence r{c.coeffs, {}};
    const ExprId general = rsolve_equation(pool, equation(r), nn, "f", std::nullopt);
    std::map<ExprId, BigRat> constants;
    for (size_t i = 0; i < c.constants; ++i) {
      // Draws a numerator from −9 to 9 and a denominator from 1 to 5. The symbols come from
      // recurrence_constant, so they have to be the ones the solver put into its answer; otherwise
      // its constants would have no value in exact_at.
      constants[recurrence_constant(pool, i, nn)] = rat(int64_t(rng() % 19) - 9, int64_t(rng() % 5) + 1);
    }
    std::vector<BigRat> values;
    for (int i = 0; i < kTerms; ++i) {
      std::optional<BigRat> v = exact_at(general, i, constants);
      ASSERT_TRUE(v.has_value()) << c.what << ": " << text(general);
      values.push_back(*v);
    }
    // The first values, as many as the order, fix the sequence. Passing more would leave iterate()
    // less to check.
    const std::vector<BigRat> start(values.begin(), values.begin() + long(c.coeffs.size() - 1));
    EXPECT_EQ(iterate(r, start), values) << c.what << ": " << text(general);
    // No constant is left out of the answer.
    for (const auto& [symbol, value] : constants) EXPECT_TRUE(testing::occurs_in(pool, general, symbol)) << c.what;
  }
}

// Σ c_s·G(n + s) − R(n) is zero as an identity of shifted powers, C_i and n
// left symbolic: the general solution with its particular part solves the
// recurrence, not only at sample points.
TEST_F(RecurrenceFixture, GeneralSolutionsSatisfyTheRecurrenceSymbolically) {
  QPoly six_roots{rat(1)};
  // Together with the factor on the next line the roots are 2 and −2, both double, 5 and 1/2, so
  // this case has order 6 and mixes repeated roots, opposite signs and a fraction.
  for (int64_t r : {2, 2, -2, -2, 5}) six_roots = qpoly_mul(six_roots, QPoly{rat(-r), rat(1)});
  six_roots = qpoly_mul(six_roots, QPoly{rat(-1, 2), rat(1)});
  const Recurrence cases[] = {
      {{rat(-2), rat(1)}, {rat(0), rat(0), rat(1)}},
      {{rat(-1), rat(1)}, {rat(1), rat(0), rat(0), rat(1)}},
      {{rat(-5), rat(3)}, {rat(0), rat(0), rat(0), rat(0), rat(1)}},
      {{rat(6), rat(-5), rat(1)}, {rat(0), rat(0), rat(1)}},
      {{rat(-2), rat(7), rat(4)}, {rat(1), rat(0), rat(0), rat(2)}},
      {{rat(1), rat(-2), rat(1)}, {}},
      {{rat(-6), rat(11), rat(-6), rat(1)}, {}},
      {six_roots, {}},
  };
  for (const Recurrence& r : cases) {
    const ExprId g = rsolve_equation(pool, equation(r), nn, "f", std::nullopt);
    std::vector<ExprId> terms;
    for (size_t s = 0; s < r.coeffs.size(); ++s) {
      // Puts n + s in place of n throughout the solution, in exponents and polynomial factors
      // alike, which gives G(n + s).
      const ExprId shifted = substitute(pool, g, SubstitutionMap{{nn, add({nn, n(int64_t(s))})}});
      terms.push_back(mul({rational_to_expr(pool, r.coeffs[s]), shifted}));
    }
    for (size_t i = 0; i < r.rhs.size(); ++i) {
      BigRat c = r.rhs[i];
      c.negate();
      terms.push_back(mul({rational_to_expr(pool, c), pw(nn, n(int64_t(i)))}));
    }
    // The check can also come back without a decision. Comparing with an optional that holds true
    // makes an undecided result fail just like a false one.
    EXPECT_EQ(is_zero_by_shift_normal_form(pool, add(terms)), std::optional<bool>(true)) << text(g);
  }
}

// A 40-digit rational root is read off FLINT's factorisation.
TEST_F(RecurrenceFixture, RationalRootsWithLongCoefficientsComeFromTheFactorisation) {
  // Far beyond 64 bits, which hold at most 20 decimal digits, so the root can't pass through a
  // machine integer on its way to the answer.
  const BigInt big = *BigInt::from_string("1234567890123456789012345678901234567891");
  BigRat root(big, BigInt(7));
  QPoly p{rat(1)};
  for (const BigRat& r : {root, rat(1), rat(-2)}) {
    BigRat minus = r;
    minus.negate();
    // Each factor is x − r, so the product has the long root along with 1 and −2 and the
    // recurrence has order 3.
    p = qpoly_mul(p, QPoly{minus, rat(1)});
  }
  const ExprId general = rsolve_equation(pool, equation({p, {}}), nn, "f", std::nullopt);
  // Looks for the root as an exact number inside the answer, so a rounded or differently written
  // root does not count.
  EXPECT_TRUE(testing::occurs_in(pool, general, rational_to_expr(pool, root))) << text(general);
}

// Several texts depend on how the characteristic polynomial splits over the rationals. x³ − x² −
// 2x + 2 = (x − 1)(x² − 2) leaves an irreducible quadratic, x³ − 2 has no rational root and leaves
// degree 3, and x^256 − 1 loses only the roots 1 and −1, which leaves 254.
TEST_F(RecurrenceFixture, RefusalsKeepTheirTexts) {
  const ExprId f0 = f_at(0);
  const ExprId f1 = f_at(1);
  struct Case {
    ExprId eq;
    const char* text;
  } cases[] = {
      {sub(fn("f", {mul({n(2), nn})}), f0), "rsolve: recurrence variable must appear with coefficient 1 in each index"},
      {sub(fn("f", {add({nn, q(1, 2)})}), f0), "rsolve: index shift must be an integer"},
      {sub(fn("f", {pw(nn, n(2))}), f0), "rsolve: sequence index must be an affine integer shift of the recurrence variable"},
      {sub(fn("f", {n(3)}), f0), "rsolve: recurrence variable must appear with coefficient 1 in each index"},
      {sub(mul({f0, f1}), n(1)), "rsolve: nonlinear term in sequence variable"},
      {sub(mul({nn, f0}), f1),
       "rsolve: a coefficient that depends on n is not taken (n in (n * f(n))): rsolve solves constant-coefficient "
       "recurrences"},
      {sub(mul({sym("a"), f0}), f1),
       "rsolve: a coefficient that is no exact number is not taken (a in (f(n) * a)): rsolve solves recurrences "
       "whose coefficients are exact numbers (no symbols, no Floats)"},
      {sub(pw(f0, n(2)), f1), "rsolve: right-hand side still references the sequence"},
      {sub(fn("f", {nn, n(1)}), f1), "rsolve: sequence applications must have exactly one index argument"},
      {sub(sym("g"), n(1)), "rsolve: no sequence term in equation"},
      {sub(sub(f1, f0), fn("sin", {nn})), "rsolve: non-polynomial rhs: function 'sin' cannot appear in a polynomial"},
      {sub(sub(f_at(3), f0), nn), "rsolve: unsupported: non-homogeneous order > 2 is not implemented"},
      {sub(mul({n(3), f0}), pw(nn, n(2))), "rsolve: unsupported: non-homogeneous order > 2 is not implemented"},
      {add({f_at(2), f0}), "rsolve: unsupported: the characteristic roots are complex"},
      {sub(fn("sin", {f0}), pw(f1, n(2))), "rsolve: no sequence term in equation"},
      {add({f_at(3), neg(f_at(2)), f1, neg(f0)}), "rsolve: unsupported: the characteristic roots are complex"},
      {add({f_at(3), neg(f_at(2)), mul({n(-2), f1}), mul({n(2), f0})}),
       "rsolve: unsupported: order-3+ with irreducible quadratic characteristic tail"},
      {sub(f_at(3), mul({n(2), f0})), "rsolve: unsupported: characteristic leftover degree 3"},
      // The root 1 raises the degree of p by one: past the cap.
      {add({f_at(2), mul({n(-3), f1}), mul({n(2), f0}), neg(pw(nn, n(42)))}),
       "rsolve: unsupported: particular solution (order 2) failed"},
      {sub(fn("f", {add({nn, big("100000")})}), f0), "rsolve: unsupported: order 100000 exceeds 256"},
      {sub(f_at(257), f0), "rsolve: unsupported: order 257 exceeds 256"},
      {sub(f_at(256), f0), "rsolve: unsupported: characteristic leftover degree 254"},
      // A long right-hand side is refused before it is shifted.
      {sub(sub(f1, f0), pw(nn, n(100000))), "rsolve: unsupported: particular solution (order 1) failed"},
      {sub(sub(f_at(2), f0), pw(nn, n(43))), "rsolve: unsupported: particular solution (order 2) failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(rsolve_failure(c.eq), c.text) << text(c.eq);
  const ExprId order1 = sub(f1, mul({n(2), f0}));
  // The number of values must match the order exactly. The second value is refused even though
  // f(1) = 2 agrees with f(0) = 1 under f(n+1) = 2·f(n).
  EXPECT_EQ(rsolve_failure(order1, RecurrenceInitials{{0, n(1)}, {1, n(2)}}),
            "rsolve: initial values: need 1 initial values for order 1, got 2");
  // An empty map is not the same as no map: std::nullopt asks for the general solution, while an
  // empty map counts as zero initial values and is refused.
  EXPECT_EQ(rsolve_failure(add({f_at(2), f0, neg(mul({n(2), f1}))}), RecurrenceInitials{}),
            "rsolve: initial values: need 2 initial values for order 2, got 0");
  // Three values are the right number for order 3, so the refusal here comes from the order and
  // not from the count.
  EXPECT_EQ(rsolve_failure(add({f_at(3), mul({n(-6), f_at(2)}), mul({n(11), f1}), mul({n(-6), f0})}),
                           RecurrenceInitials{{0, n(0)}, {1, n(1)}, {2, n(2)}}),
            "rsolve: initial values: initial values for order > 2 not implemented");
}

// Rational roots come out as numbers and the root 1 as no power at all.
TEST_F(RecurrenceFixture, BasisTermsOfRationalRootsAreWrittenPlainly) {
  const ExprId f0 = f_at(0), f1 = f_at(1), f2 = f_at(2), f3 = f_at(3);
  struct Case {
    ExprId eq;
    // The printed form is compared as a whole, which also pins the order of the basis terms and
    // the numbering of the constants.
    const char* text;
  } cases[] = {
      {add({f3, mul({n(-6), f2}), mul({n(11), f1}), mul({n(-6), f0})}), "(C0 + (C1 * 2^n) + (C2 * 3^n))"},
      {add({f3, mul({n(-3), f2}), mul({n(3), f1}), neg(f0)}), "(C0 + (n * C1) + (C2 * n^2))"},
      {add({mul({n(2), f2}), neg(f1), neg(f0)}), "(C0 + (C1 * (-1/2)^n))"},
      {add({f2, mul({n(-2), f1}), f0}), "(C0 + (n * C1))"},
      {sub(f1, f0), "C0"},
      {add({f1, mul({n(3), f0})}), "(C0 * (-3)^n)"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(rsolve_equation(pool, c.eq, nn, "f", std::nullopt)), c.text);
  // Reuses the double root 1 from row 3 of the table, so the rows must keep their order. C0 + C1·n
  // with f(0) = 1 and f(1) = 2 gives C0 = C1 = 1.
  EXPECT_EQ(text(rsolve_equation(pool, cases[3].eq, nn, "f", RecurrenceInitials{{0, n(1)}, {1, n(2)}})), "(n + 1)");
}

TEST_F(RecurrenceFixture, OrderZeroIsZeroAndAConstantNamedC0IsShared) {
  // 3·f(n) = 0 has order 0, so there is no constant to choose and the answer is the number 0.
  EXPECT_EQ(rsolve_equation(pool, mul({n(3), f_at(0)}), nn, "f", std::nullopt), n(0));
  const ExprId c0 = pool.symbol("C0", Domain::Real);
  // A caller who asks the pool for C0 in the Real domain gets the very symbol used in the
  // solutions, and can therefore bind or replace it by name.
  EXPECT_EQ(recurrence_constant(pool, 0, nn), c0);
}

// The constants are counted past a variable that is itself one of them, or
// that shares a constant's name in another domain (it would print the same); a
// name that only looks alike changes nothing.
TEST(RecurrenceConstants, SkipTheRecurrenceVariable) {
  ExprPool pool;
  auto c = [&](int i) { return pool.symbol("C" + std::to_string(i), Domain::Real, true); };
  struct Case {
    ExprId n;
    // Entry i is the number expected in the name of constant i. With the variable C2 the constants
    // are C0, C1, C3, C4: the clash is stepped over and later numbers move up by one.
    std::vector<int> names;  // of the constants 0, 1, 2, 3
  } cases[] = {
      {c(0), {1, 2, 3, 4}},
      {c(2), {0, 1, 3, 4}},
      {c(7), {0, 1, 2, 3}},
      {pool.symbol("C1", Domain::Complex, true), {0, 2, 3, 4}},
      {pool.symbol("C01", Domain::Real, true), {0, 1, 2, 3}},
      {pool.symbol("C99999999999999999999", Domain::Real, true), {0, 1, 2, 3}},
      {pool.integer_i64(1), {0, 1, 2, 3}},
  };
  // C01 is a different name from C1, the twenty nines exceed what 64 bits can hold, and the
  // integer 1 is no symbol at all; in each of these the count must stay 0, 1, 2, 3.
  for (const Case& k : cases) {
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(recurrence_constant(pool, i, k.n), c(k.names[i])) << i;
  }
}

// A constant never takes a name the input already holds: with the user's C0
// (and others) among the input's symbols every route (order 1, order 2, the
// general one) names its constants past them, keeps them distinct, and the
// family still solves the recurrence at random values of its constants.
TEST_F(RecurrenceFixture, ConstantsSkipTheNamesOfTheInput) {
  struct Case {
    const char* what;
    // The reverse of Recurrence::coeffs: {1, −3, 2} is f(n+2) − 3·f(n+1) + 2·f(n).
    std::vector<BigRat> v;  // highest shift first
    std::set<std::string> taken;
  } cases[] = {
      {"order 1, root 2", {rat(1), rat(-2)}, {"C0"}},
      {"order 1, root 1", {rat(1), rat(-1)}, {"C0", "C1"}},
      {"order 2, roots 1 and 2", {rat(1), rat(-3), rat(2)}, {"C0"}},
      {"order 2, double root 1", {rat(1), rat(-2), rat(1)}, {"C1", "C2"}},
      {"order 3, roots 1, 2, 3", {rat(1), rat(-6), rat(11), rat(-6)}, {"C0", "C2", "x"}},
  };
  std::mt19937_64 rng(54);
  for (const Case& c : cases) {
    auto result = homogeneous_solution(pool, c.v, nn, nullptr, c.taken);
    // The result is a variant, so the alternative is checked before std::get, which would throw on
    // another one.
    ASSERT_TRUE(std::holds_alternative<HomogeneousSolution>(result)) << c.what;
    const HomogeneousSolution& hom = std::get<HomogeneousSolution>(result);
    ASSERT_EQ(hom.constants.size(), c.v.size() - 1) << c.what;
    std::map<ExprId, BigRat> values;
    for (ExprId constant : hom.constants) {
      const auto* symbol = pool.node(constant).get_if<SymbolNode>();
      ASSERT_NE(symbol, nullptr) << c.what;
      // Compares the printed name and not the symbol's identity, so a constant that merely looks
      // like a symbol of the input is caught too.
      EXPECT_EQ(c.taken.count(symbol->name), 0u) << c.what << ": " << symbol->name;
      values[constant] = rat(int64_t(rng() % 19) - 9, int64_t(rng() % 5) + 1);
    }
    // The map is keyed by symbol, so two constants sharing one symbol would collapse into one
    // entry and make it smaller than the list.
    EXPECT_EQ(values.size(), hom.constants.size()) << c.what << ": two constants are one symbol";
    const size_t k = c.v.size() - 1;
    for (int64_t m = 0; m < 8; ++m) {
      BigRat residual = BigRat::from_i64(0);
      for (size_t j = 0; j <= k; ++j) {
        // Coefficient j belongs to shift k − j because the list starts at the highest one. For
        // order 2 the loop adds v[0]·h(m+2), v[1]·h(m+1) and v[2]·h(m), which must cancel.
        std::optional<BigRat> h = exact_at(hom.h, m + int64_t(k - j), values);
        ASSERT_TRUE(h.has_value()) << c.what << ": " << text(hom.h);
        BigRat term = c.v[j];
        term *= *h;
        residual += term;
      }
      EXPECT_TRUE(residual.is_zero()) << c.what << " at n = " << m << ": " << text(hom.h);
    }
  }
}

// Initial values that hold the user's C0 and C1 fix the family without
// confusing them with its constants: the answer is the iterated sequence with
// the user's symbols left free.
TEST_F(RecurrenceFixture, InitialValuesHoldingNamesOfTheConstants) {
  const ExprId c0 = pool.symbol("C0", Domain::Real, true);
  const ExprId c1 = pool.symbol("C1", Domain::Real, true);
  const Recurrence r{{rat(2), rat(-3), rat(1)}, {}};  // f(n+2) − 3 f(n+1) + 2 f(n)
  // The names are crossed over: f(0) is C1 and f(1) is C0. A solver that took these symbols for
  // its own constants would replace or merge them and give another sequence.
  const ExprId answer = rsolve_equation(pool, equation(r), nn, "f", RecurrenceInitials{{0, c1}, {1, c0}});
  const std::pair<BigRat, BigRat> samples[] = {{rat(3), rat(-5)}, {rat(1, 2), rat(7)}};
  for (const auto& [a, b] : samples) {
    // f(0) = C1 = b, f(1) = C0 = a, then f(n+2) = 3 f(n+1) − 2 f(n).
    std::vector<BigRat> expected{b, a};
    expected = iterate(r, expected);
    // For a = 3 and b = −5 the sequence starts −5, 3, 19, since 3·3 − 2·(−5) = 19. Both user
    // symbols must still be free in the answer for these bindings to take effect.
    for (int i = 0; i < kTerms; ++i) {
      EXPECT_EQ(exact_at(answer, i, {{c0, a}, {c1, b}}), expected[size_t(i)]) << text(answer);
    }
  }
}

// shifted_power(3, 2) is (x − 2)³ = x³ − 6x² + 12x − 8, listed with the constant term first, and
// exponent 0 gives the constant 1 whatever the shift.
TEST(ParticularSolution, ShiftedPowersAndCaps) {
  const QPoly p = shifted_power(3, 2);
  EXPECT_TRUE(qpoly_eq(p, QPoly{rat(-8), rat(12), rat(-6), rat(1)}));
  EXPECT_TRUE(qpoly_eq(shifted_power(0, 5), QPoly{rat(1)}));
  ExprPool pool;
  const ExprId n = pool.symbol("n", Domain::Real);
  // 42 entries with the last one set make a right side of degree 41, which is refused with a text
  // instead of an expression.
  QPoly g(42, rat(0));
  g[41] = rat(1);
  const std::vector<BigRat> a{rat(1), rat(-2)};
  EXPECT_TRUE(std::holds_alternative<std::string>(particular_solution(pool, a, g, n)));
  g.pop_back();
  // After the pop the list ends at degree 40, whose entry was 0 and must be set again. This degree
  // is accepted for the coefficients {1, −2}.
  g[40] = rat(1);
  EXPECT_TRUE(std::holds_alternative<ExprId>(particular_solution(pool, a, g, n)));
  const std::vector<BigRat> unit_root{rat(1), rat(-1)};
  // The same degree 40 is refused here: 1 is a characteristic root, which raises the degree of the
  // solution's polynomial by one and takes it past the cap.
  EXPECT_TRUE(std::holds_alternative<std::string>(particular_solution(pool, unit_root, g, n)));
}

// Inherits iterate() and expect_terms() for the solver that takes coefficients and initial
// expressions directly, without building or parsing an equation.
struct HomogeneousFixture : RecurrenceFixture {
  std::string failure(std::vector<BigRat> c, std::vector<ExprId> init) {
    try {
      return "no failure: " + text(solve_homogeneous_recurrence(pool, nn, c, init));
    } catch (const LinearRecurrenceError& e) {
      // Joins code and message, so the tables below check both with one comparison.
      return std::string(e.code()) + " " + e.message();
    }
  }
};

// The coefficients are listed lowest shift first, as iterate() expects. {1/4, −1, 1} has the
// double root 1/2 and {−3, 2, 5} the roots 3/5 and −1; the one inexact case is again x² − x − 1.
TEST_F(HomogeneousFixture, AgreesWithIteration) {
  struct Case {
    std::vector<BigRat> c;
    std::vector<BigRat> start;
    bool exact;
  } cases[] = {
      {{rat(-2), rat(1)}, {rat(3)}, true},
      {{rat(-1), rat(-1), rat(1)}, {rat(0), rat(1)}, false},
      {{rat(1), rat(-2), rat(1)}, {rat(4), rat(-1)}, true},
      {{rat(-1), rat(-1), rat(2)}, {rat(1), rat(5)}, true},
      {{rat(1, 4), rat(-1), rat(1)}, {rat(2), rat(3)}, true},
      {{rat(-3), rat(2), rat(5)}, {rat(1), rat(-1)}, true},
  };
  for (const Case& c : cases) {
    std::vector<ExprId> init;
    for (const BigRat& v : c.start) init.push_back(rational_to_expr(pool, v));
    const ExprId answer = solve_homogeneous_recurrence(pool, nn, c.c, init);
    expect_terms(answer, iterate({c.c, {}}, c.start), c.exact, text(answer));
  }
}

// The table also fixes which refusal wins. An order outside 1 and 2 is reported even when the
// number of initial values is wrong, and a wrong number is reported before a leading coefficient
// of 0: {0, 1, 0} with one value gives E-REC-002, with two values E-REC-001.
TEST_F(HomogeneousFixture, RefusalsKeepTheirCodesAndTexts) {
  const ExprId a = sym("a");
  const ExprId b = sym("b");
  struct Case {
    std::vector<BigRat> c;
    std::vector<ExprId> init;
    const char* text;
  } cases[] = {
      {{}, {}, "E-REC-001 recurrence order 0 is not supported (max 2)"},
      {{rat(1)}, {}, "E-REC-001 recurrence order 0 is not supported (max 2)"},
      {{rat(1), rat(1), rat(1), rat(1)}, {a, b}, "E-REC-001 recurrence order 3 is not supported (max 2)"},
      // The leading coefficient 0 of an order-1 list: the area's refusal, not a division by zero.
      // An order within the maximum says why it is refused.
      {{rat(1), rat(0)}, {a}, "E-REC-001 recurrence order 1 is not supported: its leading coefficient is 0"},
      {{rat(1), rat(0), rat(1)}, {a, b}, "E-REC-001 recurrence order 2 is not supported: its characteristic roots are complex"},
      {{rat(1), rat(1), rat(1)}, {a, b}, "E-REC-001 recurrence order 2 is not supported: its characteristic roots are complex"},
      {{rat(0), rat(1), rat(0)}, {a, b}, "E-REC-001 recurrence order 2 is not supported: its leading coefficient is 0"},
      {{rat(0), rat(0), rat(1)}, {a, b},
       "E-REC-001 recurrence order 2 is not supported: its characteristic polynomial has the double root 0"},
      {{rat(0), rat(1), rat(0)}, {a}, "E-REC-002 expected 2 initial value(s), got 1"},
      {{rat(-2), rat(1)}, {a, b}, "E-REC-002 expected 1 initial value(s), got 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.c, c.init), c.text);
}

}  // namespace
}  // namespace quorvane
