// The built-in rules, one line per case: the input, the rule, and the result
// (or no firing), with the side conditions a firing must record.
#include <gtest/gtest.h>

#include <functional>

#include "core/simplify/const_fold.hpp"
#include "core/simplify/engine.hpp"
#include "core/simplify/rulesets.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// Applies one rewrite rule at a time to small expressions from a table and checks the result and
// the logged step, then tests whole rule lists through the engine. The table stores functions, not
// expressions, since an ExprId has meaning only in the pool that made it. For each row the test
// makes a new Fixture, builds the input, applies the rule once and builds the expected expression
// in that same pool, so comparing two ids compares two structures. The later tests cover repeated
// application, the integer square root, the order of the lists and how that order decides an
// answer.
struct Fixture : test::ExprsXyz {
  ExprId w = pool.symbol("w", Domain::Real);
  // The third argument false makes A and B non-commuting. Rows use them where the order of factors
  // carries meaning: A*B*A must not be collected to A^2*B, while A*A*B may become A^2*B because
  // the equal factors are adjacent.
  ExprId A = pool.symbol("A", Domain::Real, false);
  ExprId B = pool.symbol("B", Domain::Real, false);
  // Complex, unlike the shared builder's symbols.
  ExprId sym(const char* name, bool commutative = true) {
    // Declaring sym here hides an inherited member of the same name, so rows that call t.sym get
    // this one. The Pauli and Clifford rows pass false, since those generators do not commute.
    return pool.symbol(name, Domain::Complex, commutative);
  }
};

using Build = std::function<ExprId(Fixture&)>;
using MakeRule = std::function<std::unique_ptr<SimplifyRule>()>;

// One row of the table. The input, expected and conditions functions of a row must all be run on
// the same Fixture, otherwise their ids would come from different pools and could not be compared.
struct RuleCase {
  // Shown with a failure in this row, so keep it distinct enough to find the row again.
  const char* what;
  // A factory, not a rule object: the rows are copied out of an initializer list into the vector,
  // and a unique_ptr member would make RuleCase impossible to copy.
  MakeRule rule;
  Build input;
  Build expected;  // nullptr: the rule does not fire
  // Left null, it means that the step must record no condition at all, not that the conditions go
  // unchecked.
  std::function<std::vector<SideCondition>(Fixture&)> conditions = nullptr;
};

// Gives a row its rule by type alone. R must be default-constructible and derive from
// SimplifyRule, because the unique_ptr<R> the lambda returns is converted to the base pointer that
// MakeRule promises.
template <class R>
MakeRule make() {
  return [] { return std::make_unique<R>(); };
}

// Many rows come in pairs that mark a limit from both sides. sqrt of (2^32-1)^2 =
// 18446744065119617025 becomes 4294967295, but sqrt of 2^64 is left alone although 2^32 is its
// exact root. (-1)^(2^70) folds to 1 as the exponent is even, while 3^(2^32-1) is left as it is.
// When a rule changes, move both rows of such a pair together.
std::vector<RuleCase> cases() {
  // Exact and floating numbers are kept apart throughout: integer 0 removes a product but 0.0 does
  // not, x^1 becomes x but x^1.0 stays, and 1.5 + 2.5 is not folded. The two zero-power rows
  // differ by rule as well: pow_zero leaves 0^0, while const_fold turns it into 1.
  return {
      {"flatten_mul one level", make<FlattenMulRule>(),
       [](Fixture& t) { return t.mul({t.x, t.mul({t.y, t.mul({t.z, t.w})})}); },
       [](Fixture& t) { return t.mul({t.x, t.y, t.mul({t.z, t.w})}); }},
      {"flatten_add", make<FlattenAddRule>(), [](Fixture& t) { return t.add({t.x, t.add({t.y, t.z})}); },
       [](Fixture& t) { return t.add({t.x, t.y, t.z}); }},
      {"mul_zero integer", make<MulZeroRule>(), [](Fixture& t) { return t.mul({t.n(0), t.x}); },
       [](Fixture& t) { return t.n(0); }},
      {"mul_zero float zero is not zero", make<MulZeroRule>(), [](Fixture& t) { return t.mul({t.flt(0.0), t.x}); },
       nullptr},
      {"add_zero all zeros", make<AddZeroRule>(), [](Fixture& t) { return t.add({t.n(0), t.n(0)}); },
       [](Fixture& t) { return t.n(0); }},
      {"add_zero", make<AddZeroRule>(), [](Fixture& t) { return t.add({t.n(0), t.x}); },
       [](Fixture& t) { return t.x; }},
      {"mul_one all ones", make<MulOneRule>(), [](Fixture& t) { return t.mul({t.n(1), t.n(1)}); },
       [](Fixture& t) { return t.n(1); }},
      {"pow_zero records nonzero base", make<PowZeroRule>(), [](Fixture& t) { return t.pw(t.x, t.n(0)); },
       [](Fixture& t) { return t.n(1); },
       [](Fixture& t) { return std::vector<SideCondition>{SideCondition::nonzero(t.x)}; }},
      {"pow_zero leaves 0^0", make<PowZeroRule>(), [](Fixture& t) { return t.pw(t.n(0), t.n(0)); }, nullptr},
      {"pow_one", make<PowOneRule>(), [](Fixture& t) { return t.pw(t.x, t.n(1)); }, [](Fixture& t) { return t.x; }},
      {"pow_one float exponent", make<PowOneRule>(), [](Fixture& t) { return t.pw(t.x, t.flt(1.0)); }, nullptr},
      {"sqrt_integer 16", make<SqrtIntegerRule>(), [](Fixture& t) { return t.fn("sqrt", {t.n(16)}); },
       [](Fixture& t) { return t.n(4); }},
      {"sqrt_integer (2^32-1)^2", make<SqrtIntegerRule>(),
       [](Fixture& t) { return t.fn("sqrt", {t.big("18446744065119617025")}); },
       [](Fixture& t) { return t.big("4294967295"); }},
      {"sqrt_integer 0", make<SqrtIntegerRule>(), [](Fixture& t) { return t.fn("sqrt", {t.n(0)}); }, nullptr},
      {"sqrt_integer -4", make<SqrtIntegerRule>(), [](Fixture& t) { return t.fn("sqrt", {t.n(-4)}); }, nullptr},
      {"sqrt_integer 18", make<SqrtIntegerRule>(), [](Fixture& t) { return t.fn("sqrt", {t.n(18)}); }, nullptr},
      {"sqrt_integer 2^64", make<SqrtIntegerRule>(),
       [](Fixture& t) { return t.fn("sqrt", {t.big("18446744073709551616")}); }, nullptr},
      {"sqrt_integer two arguments", make<SqrtIntegerRule>(), [](Fixture& t) { return t.fn("sqrt", {t.n(4), t.n(1)}); },
       nullptr},
      {"canonical_order unsorted Add", make<CanonicalOrderRule>(),
       [](Fixture& t) { return t.pool.intern(AddNode{{t.y, t.x}}); }, [](Fixture& t) { return t.add({t.x, t.y}); }},
      {"canonical_order noncommutative Mul", make<CanonicalOrderRule>(), [](Fixture& t) { return t.mul({t.B, t.A}); },
       nullptr},
      {"expand_mul one Add factor per firing", make<ExpandMulRule>(),
       [](Fixture& t) { return t.mul({t.add({t.x, t.y}), t.add({t.z, t.w})}); },
       [](Fixture& t) {
         // The second sum is kept whole and used as one factor in both terms, because a firing
         // distributes one sum only: (x+y)*(z+w) becomes x*(z+w) + y*(z+w). A rule that went on to
         // the four products x*z, x*w, y*z and y*w in the same firing would fail this row.
         ExprId cd = t.add({t.z, t.w});
         return t.add({t.mul({t.x, cd}), t.mul({t.y, cd})});
       }},
      {"expand_mul single factor", make<ExpandMulRule>(), [](Fixture& t) { return t.mul({t.add({t.x, t.y})}); },
       [](Fixture& t) { return t.add({t.x, t.y}); }},
      // Regression: each term was put in front of the other factors, so
      // A*(x+B) became x*A + B*A for non-commuting A and B.
      {"expand_mul keeps the place of the sum", make<ExpandMulRule>(),
       [](Fixture& t) { return t.mul({t.A, t.add({t.x, t.B}), t.A}); },
       [](Fixture& t) { return t.add({t.mul({t.A, t.x, t.A}), t.mul({t.A, t.B, t.A})}); }},
      {"exp_pow", make<ExpPowRule>(), [](Fixture& t) { return t.pw(t.fn("exp", {t.x}), t.n(3)); },
       [](Fixture& t) { return t.fn("exp", {t.mul({t.n(3), t.x})}); }},
      {"exp_pow rational exponent", make<ExpPowRule>(), [](Fixture& t) { return t.pw(t.fn("exp", {t.x}), t.q(1, 2)); },
       nullptr},
      {"collect_exp", make<CollectExpRule>(), [](Fixture& t) { return t.mul({t.fn("exp", {t.x}), t.fn("exp", {t.y}), t.z}); },
       [](Fixture& t) { return t.mul({t.z, t.fn("exp", {t.add({t.x, t.y})})}); }},
      // exp(A)*exp(B) = exp(A+B) needs A and B to commute.
      {"collect_exp noncommutative", make<CollectExpRule>(),
       [](Fixture& t) { return t.mul({t.fn("exp", {t.A}), t.fn("exp", {t.B})}); }, nullptr},
      {"collect_exp one exp", make<CollectExpRule>(), [](Fixture& t) { return t.mul({t.fn("exp", {t.x}), t.z}); },
       nullptr},
      // const_fold
      {"fold sum", make<ConstFoldRule>(), [](Fixture& t) { return t.add({t.n(2), t.n(3), t.x}); },
       [](Fixture& t) { return t.add({t.n(5), t.x}); }},
      {"fold halves", make<ConstFoldRule>(), [](Fixture& t) { return t.add({t.q(1, 2), t.q(1, 2), t.x}); },
       [](Fixture& t) { return t.add({t.n(1), t.x}); }},
      {"fold cancelling sum", make<ConstFoldRule>(), [](Fixture& t) { return t.add({t.n(1), t.n(-1), t.x}); },
       [](Fixture& t) { return t.x; }},
      {"fold floats never", make<ConstFoldRule>(), [](Fixture& t) { return t.add({t.flt(1.5), t.flt(2.5)}); }, nullptr},
      {"fold product to one", make<ConstFoldRule>(), [](Fixture& t) { return t.mul({t.q(1, 2), t.n(2), t.x}); },
       [](Fixture& t) { return t.x; }},
      {"fold product", make<ConstFoldRule>(), [](Fixture& t) { return t.mul({t.n(2), t.n(3), t.x}); },
       [](Fixture& t) { return t.mul({t.n(6), t.x}); }},
      {"fold 2^10", make<ConstFoldRule>(), [](Fixture& t) { return t.pw(t.n(2), t.n(10)); },
       [](Fixture& t) { return t.n(1024); }},
      {"fold (-1)^-3", make<ConstFoldRule>(), [](Fixture& t) { return t.pw(t.n(-1), t.n(-3)); },
       [](Fixture& t) { return t.n(-1); }},
      {"fold (-1)^(2^70) without a loop", make<ConstFoldRule>(),
       [](Fixture& t) { return t.pw(t.n(-1), t.big("1180591620717411303424")); }, [](Fixture& t) { return t.n(1); }},
      {"fold 1^-7", make<ConstFoldRule>(), [](Fixture& t) { return t.pw(t.n(1), t.n(-7)); },
       [](Fixture& t) { return t.n(1); }},
      {"fold 0^0", make<ConstFoldRule>(), [](Fixture& t) { return t.pw(t.n(0), t.n(0)); },
       [](Fixture& t) { return t.n(1); }},
      {"fold 0^5", make<ConstFoldRule>(), [](Fixture& t) { return t.pw(t.n(0), t.n(5)); },
       [](Fixture& t) { return t.n(0); }},
      // Only the bases 1 and -1 fold past the exponent bound, not 0.
      {"fold 0^(2^70) never", make<ConstFoldRule>(),
       [](Fixture& t) { return t.pw(t.n(0), t.big("1180591620717411303424")); }, nullptr},
      {"fold 2^-1 never", make<ConstFoldRule>(), [](Fixture& t) { return t.pw(t.n(2), t.n(-1)); }, nullptr},
      {"fold 3^(2^32) never", make<ConstFoldRule>(), [](Fixture& t) { return t.pw(t.n(3), t.big("4294967296")); },
       nullptr},
      // Regression: 3^4294967295 used to be computed in full (about 800 MB).
      {"fold beyond the size cap is left", make<ConstFoldRule>(),
       [](Fixture& t) { return t.pw(t.n(3), t.big("4294967295")); }, nullptr},
      {"fold (1/2)^2 never", make<ConstFoldRule>(), [](Fixture& t) { return t.pw(t.q(1, 2), t.n(2)); }, nullptr},
      // collect_add_terms
      {"collect x + x", make<CollectAddTermsRule>(), [](Fixture& t) { return t.add({t.x, t.x}); },
       [](Fixture& t) { return t.mul({t.n(2), t.x}); }},
      {"collect 2x + 3x", make<CollectAddTermsRule>(),
       [](Fixture& t) { return t.add({t.mul({t.n(2), t.x}), t.mul({t.n(3), t.x})}); },
       [](Fixture& t) { return t.mul({t.n(5), t.x}); }},
      {"collect x - x", make<CollectAddTermsRule>(), [](Fixture& t) { return t.add({t.x, t.mul({t.n(-1), t.x})}); },
       [](Fixture& t) { return t.n(0); }},
      {"collect numbers", make<CollectAddTermsRule>(), [](Fixture& t) { return t.add({t.n(2), t.mul({t.n(3), t.n(4)})}); },
       [](Fixture& t) { return t.n(14); }},
      {"collect unlike", make<CollectAddTermsRule>(), [](Fixture& t) { return t.add({t.x, t.y}); }, nullptr},
      {"collect rational coefficients stay", make<CollectAddTermsRule>(),
       [](Fixture& t) { return t.add({t.mul({t.q(1, 2), t.x}), t.mul({t.q(1, 3), t.x})}); }, nullptr},
      // Coefficients past the 64-bit word: a product, a sum, and a sum that
      // returns into the word.
      {"collect a product of coefficients past 2^63", make<CollectAddTermsRule>(),
       [](Fixture& t) {
         // The first term's coefficient is 2^32 * 2^32 = 2^64, and subtracting 1 leaves
         // 18446744073709551615. In 64-bit arithmetic the product would wrap to 0 and the answer
         // would be -x.
         return t.add({t.mul({t.big("4294967296"), t.big("4294967296"), t.x}), t.mul({t.n(-1), t.x})});
       },
       [](Fixture& t) { return t.mul({t.big("18446744073709551615"), t.x}); }},
      {"collect a sum of coefficients past 2^63", make<CollectAddTermsRule>(),
       [](Fixture& t) {
         // The sum is 2*(2^63-1) + 3 = 2^64 + 1. Wrapped to 64 bits it would be 1, and the three
         // terms would collapse to plain x.
         return t.add({t.mul({t.big("9223372036854775807"), t.x}), t.mul({t.big("9223372036854775807"), t.x}),
                       t.mul({t.n(3), t.x})});
       },
       [](Fixture& t) { return t.mul({t.big("18446744073709551617"), t.x}); }},
      {"collect back into the word", make<CollectAddTermsRule>(),
       [](Fixture& t) {
         // The running sum goes to 2^63 + 1, past the signed range, and the last term brings it
         // back to 2. The result has to be the same node as one built with the small integer 2, so
         // a large intermediate must not leave a different form of the number behind.
         return t.add({t.mul({t.big("9223372036854775807"), t.x}), t.mul({t.n(2), t.x}),
                       t.mul({t.big("-9223372036854775807"), t.x})});
       },
       [](Fixture& t) { return t.mul({t.n(2), t.x}); }},
      // collect_mul_factors
      {"collect x*x", make<CollectMulFactorsRule>(), [](Fixture& t) { return t.mul({t.x, t.x}); },
       [](Fixture& t) { return t.pw(t.x, t.n(2)); }},
      {"collect exponents past 2^63", make<CollectMulFactorsRule>(),
       [](Fixture& t) {
         // Both exponents are 2^62, so each fits a signed 64-bit word but their sum 2^63 is one
         // too large for it. Wrapping would give x^(-2^63), a power with the opposite sign.
         return t.mul({t.pw(t.x, t.big("4611686018427387904")), t.pw(t.x, t.big("4611686018427387904"))});
       },
       [](Fixture& t) { return t.pw(t.x, t.big("9223372036854775808")); }},
      {"collect exponents back into the word", make<CollectMulFactorsRule>(),
       [](Fixture& t) {
         // The exponents add up to (2^63-1) + 1 - (2^63-1) = 1, so the answer is x itself and not
         // a power. The row expects no side condition, although one exponent is negative; the rows
         // below, where the exponents cancel to 0, do expect nonzero(x).
         return t.mul({t.pw(t.x, t.big("9223372036854775807")), t.x, t.pw(t.x, t.big("-9223372036854775807"))});
       },
       [](Fixture& t) { return t.x; }},
      {"cancel x^2 * x^-2 records nonzero", make<CollectMulFactorsRule>(),
       [](Fixture& t) { return t.mul({t.pw(t.x, t.n(2)), t.pw(t.x, t.n(-2))}); }, [](Fixture& t) { return t.n(1); },
       [](Fixture& t) { return std::vector<SideCondition>{SideCondition::nonzero(t.x)}; }},
      {"cancel y * x * x^-1 records nonzero", make<CollectMulFactorsRule>(),
       [](Fixture& t) { return t.mul({t.y, t.x, t.pw(t.x, t.n(-1))}); }, [](Fixture& t) { return t.y; },
       [](Fixture& t) { return std::vector<SideCondition>{SideCondition::nonzero(t.x)}; }},
      {"collect 2*2", make<CollectMulFactorsRule>(), [](Fixture& t) { return t.mul({t.n(2), t.n(2)}); },
       [](Fixture& t) { return t.pw(t.n(2), t.n(2)); }},
      {"noncommutative adjacent", make<CollectMulFactorsRule>(), [](Fixture& t) { return t.mul({t.A, t.A, t.B}); },
       [](Fixture& t) { return t.mul({t.pw(t.A, t.n(2)), t.B}); }},
      {"noncommutative apart", make<CollectMulFactorsRule>(), [](Fixture& t) { return t.mul({t.A, t.B, t.A}); },
       nullptr},
      // trigonometric
      {"sin_neg", make<SinNegRule>(), [](Fixture& t) { return t.fn("sin", {t.mul({t.n(-1), t.x})}); },
       [](Fixture& t) { return t.mul({t.n(-1), t.fn("sin", {t.x})}); }},
      {"sin_neg removes one -1", make<SinNegRule>(), [](Fixture& t) { return t.fn("sin", {t.mul({t.n(-1), t.n(-1), t.x})}); },
       [](Fixture& t) { return t.mul({t.n(-1), t.fn("sin", {t.mul({t.n(-1), t.x})})}); }},
      {"sin_neg -3", make<SinNegRule>(), [](Fixture& t) { return t.fn("sin", {t.n(-3)}); }, nullptr},
      {"sin_neg -2x", make<SinNegRule>(), [](Fixture& t) { return t.fn("sin", {t.mul({t.n(-2), t.x})}); }, nullptr},
      {"sin_neg lone -1", make<SinNegRule>(), [](Fixture& t) { return t.fn("sin", {t.mul({t.n(-1)})}); },
       [](Fixture& t) { return t.mul({t.n(-1), t.fn("sin", {t.n(1)})}); }},
      {"cos_neg", make<CosNegRule>(), [](Fixture& t) { return t.fn("cos", {t.mul({t.n(-1), t.x, t.y})}); },
       [](Fixture& t) { return t.fn("cos", {t.mul({t.x, t.y})}); }},
      {"tan_expand", make<TanExpandRule>(), [](Fixture& t) { return t.fn("tan", {t.x}); },
       [](Fixture& t) { return t.mul({t.fn("sin", {t.x}), t.pw(t.fn("cos", {t.x}), t.n(-1))}); }},
      {"tan_expand two arguments", make<TanExpandRule>(), [](Fixture& t) { return t.fn("tan", {t.x, t.y}); }, nullptr},
      {"sin^2 + cos^2", make<SinSqPlusCosSqRule>(),
       [](Fixture& t) { return t.add({t.pw(t.fn("sin", {t.x}), t.n(2)), t.pw(t.fn("cos", {t.x}), t.n(2))}); },
       [](Fixture& t) { return t.n(1); }},
      {"sin^2 + cos^2 + z", make<SinSqPlusCosSqRule>(),
       [](Fixture& t) { return t.add({t.pw(t.fn("sin", {t.x}), t.n(2)), t.pw(t.fn("cos", {t.x}), t.n(2)), t.z}); },
       [](Fixture& t) { return t.add({t.z, t.n(1)}); }},
      {"sin^2 x + cos^2 y", make<SinSqPlusCosSqRule>(),
       [](Fixture& t) { return t.add({t.pw(t.fn("sin", {t.x}), t.n(2)), t.pw(t.fn("cos", {t.y}), t.n(2))}); },
       nullptr},
      {"sin^3 + cos^3", make<SinSqPlusCosSqRule>(),
       [](Fixture& t) { return t.add({t.pw(t.fn("sin", {t.x}), t.n(3)), t.pw(t.fn("cos", {t.x}), t.n(3))}); },
       nullptr},
      // log/exp
      {"log_of_exp", make<LogOfExpRule>(), [](Fixture& t) { return t.fn("log", {t.fn("exp", {t.x})}); },
       [](Fixture& t) { return t.x; }},
      {"log_of_exp two arguments", make<LogOfExpRule>(), [](Fixture& t) { return t.fn("log", {t.fn("exp", {t.x, t.y})}); },
       nullptr},
      {"exp_of_log", make<ExpOfLogRule>(), [](Fixture& t) { return t.fn("exp", {t.fn("log", {t.x})}); },
       [](Fixture& t) { return t.x; }},
      {"log_of_product records positive factors", make<LogOfProductRule>(),
       [](Fixture& t) { return t.fn("log", {t.mul({t.x, t.y, t.z})}); },
       [](Fixture& t) { return t.add({t.fn("log", {t.x}), t.fn("log", {t.y}), t.fn("log", {t.z})}); },
       [](Fixture& t) {
         // Positivity is needed because the split is wrong in general: for x = y = -1 the log of
         // the product is 0, but the two principal logs add up to 2πi. The list is compared in
         // order, so the conditions must follow the order of the factors.
         return std::vector<SideCondition>{SideCondition::positive(t.x), SideCondition::positive(t.y),
                                           SideCondition::positive(t.z)};
       }},
      {"log_of_product one factor", make<LogOfProductRule>(), [](Fixture& t) { return t.fn("log", {t.mul({t.x})}); },
       nullptr},
      // Regression: log(b^e) -> e*log(b) used to record no condition on b.
      {"log_of_pow records positive base", make<LogOfPowRule>(),
       [](Fixture& t) { return t.fn("log", {t.pw(t.x, t.q(1, 2))}); },
       [](Fixture& t) { return t.mul({t.q(1, 2), t.fn("log", {t.x})}); },
       [](Fixture& t) { return std::vector<SideCondition>{SideCondition::positive(t.x)}; }},
      // algebras
      {"pauli sx*sy", make<PauliAlgebraRule>(), [](Fixture& t) { return t.mul({t.sym("sx", false), t.sym("sy", false)}); },
       [](Fixture& t) { return t.mul({imag_unit(t.pool), t.sym("sz", false)}); }},
      {"pauli sy*sx", make<PauliAlgebraRule>(), [](Fixture& t) { return t.mul({t.sym("sy", false), t.sym("sx", false)}); },
       [](Fixture& t) { return t.mul({t.n(-1), imag_unit(t.pool), t.sym("sz", false)}); }},
      {"pauli sz*sz", make<PauliAlgebraRule>(), [](Fixture& t) { return t.mul({t.sym("sz", false), t.sym("sz", false)}); },
       [](Fixture& t) { return t.n(1); }},
      {"pauli sx*x", make<PauliAlgebraRule>(), [](Fixture& t) { return t.mul({t.sym("sx", false), t.x}); }, nullptr},
      {"pauli three factors", make<PauliAlgebraRule>(),
       [](Fixture& t) { return t.mul({t.sym("sx", false), t.sym("sy", false), t.sym("sz", false)}); }, nullptr},
      {"clifford e1*e2", make<CliffordOrthogonalRule>(),
       [](Fixture& t) { return t.mul({t.sym("cliff_e1", false), t.sym("cliff_e2", false)}); },
       [](Fixture& t) { return t.mul({t.n(-1), t.sym("cliff_e2", false), t.sym("cliff_e1", false)}); }},
      {"clifford e2*e1", make<CliffordOrthogonalRule>(),
       [](Fixture& t) { return t.mul({t.sym("cliff_e2", false), t.sym("cliff_e1", false)}); }, nullptr},
      {"clifford e2*e2", make<CliffordOrthogonalRule>(),
       [](Fixture& t) { return t.mul({t.sym("cliff_e2", false), t.sym("cliff_e2", false)}); },
       [](Fixture& t) { return t.n(1); }},
  };
}

// Calls apply on the root directly and not through the engine, so a row shows exactly one firing
// with no other rule tidying up after it. That is why x*(y*(z*w)) is expected to become x*y*(z*w)
// and no flatter.
TEST(Rules, TableOfCases) {
  for (const RuleCase& c : cases()) {
    // The trace lasts until the end of this iteration and is attached to failures inside it, which
    // otherwise would all point at the same few lines of the loop.
    SCOPED_TRACE(c.what);
    // Built anew for each row, so rows do not share symbols or depend on their order in the table.
    Fixture t;
    auto rule = c.rule();
    ExprId in = c.input(t);
    // The pool is passed along because a rule has to intern the nodes of its result there.
    auto fired = rule->apply(in, t.pool);
    // An empty expected function demands that nothing is returned. A rule that handed back its
    // input unchanged as a firing would fail here.
    if (!c.expected) {
      EXPECT_FALSE(fired.has_value());
      continue;
    }
    // An ASSERT and not an EXPECT, since the lines below dereference the optional. It returns from
    // the whole test, so the rows after a failing one are not run.
    ASSERT_TRUE(fired.has_value());
    // The expected expression is built only after the rule has run. The rule therefore works on a
    // pool that does not yet hold nodes made just for the comparison.
    EXPECT_EQ(fired->result, c.expected(t));
    // Checked before indexing: an empty list would make the access to the first step undefined.
    ASSERT_EQ(fired->steps.size(), 1u);
    const DerivationStep& s = fired->steps[0];
    // The log must carry the name the rule gives itself, and its before and after must be the very
    // ids that went in and came out, so that a derivation can be followed from step to step.
    EXPECT_EQ(s.rule, rule->name());
    EXPECT_EQ(s.before, in);
    EXPECT_EQ(s.after, fired->result);
    // A null function becomes an empty list here, so a rule that records a condition the row does
    // not mention fails just as one that forgets a condition does.
    std::vector<SideCondition> want = c.conditions ? c.conditions(t) : std::vector<SideCondition>{};
    EXPECT_EQ(s.side_conditions, want);
  }
}

// Takes the same input as the first row of the table, where one firing leaves z*w nested. Through
// the engine the answer must be fully flat, which needs the rewriting to go on after the first
// firing.
TEST(Rules, FlattenMulRunsToTheEndAtOneNode) {
  Fixture t;
  RuleList rules = default_rules();
  ExprId e = t.mul({t.x, t.mul({t.y, t.mul({t.z, t.w})})});
  EXPECT_EQ(simplify_with(e, t.pool, rules, {}).value, t.mul({t.x, t.y, t.z, t.w}));
}

// Pins r as the floor by two bounds, r^2 <= n < (r+1)^2, which only one integer satisfies, so no
// table of roots is needed. For n = 17, r = 4 passes as 16 <= 17 < 25.
TEST(Rules, IntegerSqrtIsTheFloorOfTheRoot) {
  // 15, 16 and 17 surround a perfect square, where a root off by one shows. The largest 64-bit
  // value is the hard one: converted to a double it rounds up to 2^64, whose root 2^32 is one more
  // than the right answer 4294967295.
  for (uint64_t n : {0ull, 1ull, 2ull, 3ull, 4ull, 15ull, 16ull, 17ull, 99999999999ull, 18446744073709551615ull}) {
    uint64_t r = integer_sqrt(n);
    // Widened before multiplying, since a wrong root of 2^32 would square to 0 in 64 bits and slip
    // through this bound.
    EXPECT_LE(static_cast<unsigned __int128>(r) * r, n) << n;
    // For the largest n, r + 1 is 2^32 and its square 2^64 does not fit 64 bits. Without the cast
    // it would wrap to 0 and a correct root would be reported as wrong.
    EXPECT_GT(static_cast<unsigned __int128>(r + 1) * (r + 1), n) << n;
  }
}

// Compares complete lists, so adding, dropping or moving a rule fails here. The order is part of
// the behaviour, as the next test shows, and a change to it should be deliberate.
TEST(Rules, ListsHoldTheirRulesInOrder) {
  // Copies the names into strings of its own, because the lists passed in below are temporaries
  // that are gone once the comparison ends.
  auto names = [](const RuleList& l) {
    std::vector<std::string> out;
    for (const auto& r : l) out.push_back(r->name());
    return out;
  };
  SimplifyConfig expand;
  // With this flag set, the expected list ends in expand_mul and expand_pow, after the folding,
  // collecting and ordering rules.
  expand.expand = true;
  EXPECT_EQ(names(rules_for_config(expand)),
            (std::vector<std::string>{"flatten_mul", "flatten_add", "mul_zero", "add_zero", "mul_one", "pow_zero",
                                      "pow_one", "const_fold", "sqrt_integer", "collect_add_terms",
                                      "collect_mul_factors", "canonical_order", "expand_mul", "expand_pow"}));
  EXPECT_EQ(names(trig_rules()), (std::vector<std::string>{"sin_neg", "cos_neg", "tan_expand", "sin_sq_plus_cos_sq"}));
  EXPECT_EQ(names(log_exp_rules()), (std::vector<std::string>{"log_of_exp", "exp_of_log", "log_of_product", "log_of_pow"}));
  // The list above minus log_of_product, with the order of the rest unchanged.
  EXPECT_EQ(names(log_exp_rules_without_product()), (std::vector<std::string>{"log_of_exp", "exp_of_log", "log_of_pow"}));
}

// Shows that the place of a rule in the list can decide the answer. Applied alone, the Pauli rule
// turns the square of a generator into 1, as the sz*sz row has it; behind the defaults it never
// gets that product.
TEST(Rules, DefaultsBeforePauliCollectSquaresFirst) {
  Fixture t;
  RuleList rules = default_rules();
  // Must stay at the end of the list, since the test is about the defaults having the first turn.
  rules.push_back(std::make_unique<PauliAlgebraRule>());
  ExprId sx = t.sym("sx", false);
  DerivedResult sq = simplify_with(t.mul({sx, sx}), t.pool, rules, {});
  // Two equal adjacent factors are collected into a power first, even when they do not commute.
  // The product of two factors that the Pauli rule matches is then gone, and sx^2 remains.
  EXPECT_EQ(sq.value, t.pw(sx, t.n(2)));
  // With two different generators there is nothing to collect, so the product reaches the Pauli
  // rule unchanged and becomes i*sz.
  DerivedResult xy = simplify_with(t.mul({sx, t.sym("sy", false)}), t.pool, rules, {});
  EXPECT_EQ(xy.value, t.mul({imag_unit(t.pool), t.sym("sz", false)}));
}

}  // namespace
}  // namespace quorvane
