// The node constructors: the little they normalise (Add order, commutative
// Mul order, canonical rationals), the checks they make first, and everything
// they must leave exactly as given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using testing::contract_message;
using testing::kOutOfRange;

// Each test gets a fresh pool. Ids are given out from 0 in order of creation, and asking for an
// equal node again returns the old id, so the tests can write small ids directly and compare nodes
// by comparing ids.
class Constructors : public ::testing::Test {
 protected:
  ExprPool pool;

  // The list is returned by value, so it stays valid when a test interns more nodes afterwards.
  std::vector<ExprId> terms_of(ExprId id) { return pool.node(id).as<AddNode>().terms; }
  std::vector<ExprId> factors_of(ExprId id) { return pool.node(id).as<MulNode>().factors; }
  std::pair<std::string, std::string> rational_of(ExprId id) {
    const BigRat& q = pool.node(id).as<RationalNode>().value;
    return {q.numerator().to_string(), q.denominator().to_string()};
  }
  // Interns the symbol node directly with its commutative flag false, because pool.symbol makes
  // commutative symbols.
  ExprId nc(const char* name) { return pool.intern(SymbolNode{name, Domain::Real, false}); }
};

TEST_F(Constructors, AddSortsByIdAndKeepsDuplicates) {
  std::vector<ExprId> ids;
  // The six integers take the ids 0 to 5. Their values are 0, 10, 20 and so on, so an id cannot be
  // mistaken for a value.
  for (int i = 0; i < 6; ++i) ids.push_back(pool.integer_i64(i * 10));
  EXPECT_EQ(terms_of(pool.add({5, 3, 5})), (std::vector<ExprId>{3, 5, 5}));
  EXPECT_EQ(terms_of(pool.add({4})), (std::vector<ExprId>{4}));
  EXPECT_TRUE(terms_of(pool.add({})).empty());
  // A sum of a sum stays nested; numbers are not folded.
  ExprId inner = pool.add({1, 0});
  // inner was made after the six integers, so its id is greater than 2 and it moves to the end.
  // Its own terms are not merged into the outer sum.
  EXPECT_EQ(terms_of(pool.add({inner, 2})), (std::vector<ExprId>{2, inner}));
}

// Both sorting paths (insertion up to 20 ids, merge sort beyond) must give the
// same canonical order whatever the input order.
TEST_F(Constructors, AddAndMulOfAnyPermutationGiveOneNode) {
  std::vector<ExprId> leaves;
  for (int i = 0; i < 60; ++i) leaves.push_back(pool.symbol("v" + std::to_string(i), Domain::Real));
  std::mt19937 rng(2024);
  // With the duplicate added below, the lists hold n + 1 ids: 3, 4, 21, 22 and 61. The shorter
  // ones fall within the 20-id limit named above and the others beyond it.
  for (size_t n : {2u, 3u, 20u, 21u, 60u}) {
    std::vector<ExprId> base(leaves.begin(), leaves.begin() + n);
    // base[0] has the smallest id, so the sorted list must begin with it twice; a sort that
    // dropped equal ids would fail here.
    base.push_back(base[0]);  // a duplicate too
    std::vector<ExprId> sorted = base;
    std::sort(sorted.begin(), sorted.end());
    const ExprId sum = pool.add(base);
    const ExprId product = pool.mul(base);
    EXPECT_EQ(terms_of(sum), sorted) << n;
    EXPECT_EQ(factors_of(product), sorted) << n;
    for (int trial = 0; trial < 5; ++trial) {
      std::shuffle(base.begin(), base.end(), rng);
      // Equal ids show more than equal lists: the shuffled input must find the node already
      // interned and not make a second one.
      EXPECT_EQ(pool.add(base), sum) << "seed 2024, size " << n;
      EXPECT_EQ(pool.mul(base), product) << "seed 2024, size " << n;
    }
  }
}

TEST_F(Constructors, MulKeepsOrderWhenAFactorIsNotCommutative) {
  ExprId b = pool.symbol("b", Domain::Real);
  ExprId A = nc("A");
  ExprId B = nc("B");
  ExprId two = pool.integer_i64(2);
  ExprId bA = pool.mul({b, A});
  ExprId Ab = pool.mul({A, b});
  EXPECT_EQ(factors_of(bA), (std::vector<ExprId>{b, A}));
  EXPECT_EQ(factors_of(Ab), (std::vector<ExprId>{A, b}));
  // The order of factors is part of the identity of such a product, so b*A and A*b have to be two
  // nodes even though b itself commutes.
  EXPECT_NE(bA, Ab);
  // Non-commutativity buried in a factor counts as well.
  ExprId A2 = pool.pow(A, two);
  // A2 is a Pow node, so the flag has to be found inside it. The ids here are two = 3, A2 = 6 and
  // b = 0; a sort would put b first, and the expected list shows that none took place.
  EXPECT_EQ(factors_of(pool.mul({two, A2, b})), (std::vector<ExprId>{two, A2, b}));
  EXPECT_EQ(factors_of(pool.mul({B, A})), (std::vector<ExprId>{B, A}));
  // Long lists keep their order too.
  std::vector<ExprId> many;
  // These ids mostly ascend as the numbers are made, but 2 and A were interned earlier. Sorting
  // would bring A and then 2 to the front, so a wrongly sorted list cannot pass.
  for (int i = 30; i > 0; --i) many.push_back(pool.integer_i64(i));
  many.push_back(A);
  EXPECT_EQ(factors_of(pool.mul(many)), many);
}

TEST_F(Constructors, MulChecksFactorsUpToTheFirstNonCommutativeOne) {
  ExprId A = nc("A");
  ExprId x = pool.symbol("x", Domain::Real);
  const uint32_t len = pool.len();
  // The pool holds two nodes, so 999 names none. x commutes, so the scan goes on and reaches the
  // bad id; with A in front it stops at A, and the id is refused only when the node is interned.
  // The caller sees the same message in both cases.
  EXPECT_EQ(contract_message([&] { pool.mul({x, 999}); }), kOutOfRange);
  EXPECT_EQ(contract_message([&] { pool.mul({A, 999}); }), kOutOfRange);  // caught at intern
  EXPECT_EQ(pool.len(), len);
}

TEST_F(Constructors, Rationals) {
  struct Case {
    int32_t num, den;
    const char* expected_num;
    const char* expected_den;
  };
  // The rows with INT32_MIN need more than 32 bits: INT32_MIN / -1 is 2147483648, one above
  // INT32_MAX. In the last row the sign moves from the denominator to the numerator, which leaves
  // 2147483648 below. Zero always ends as 0/1.
  const Case cases[] = {
      {6, -4, "-3", "2"},
      {4, 2, "2", "1"},
      {-3, -6, "1", "2"},
      {0, -7, "0", "1"},
      {INT32_MIN, -1, "2147483648", "1"},
      {INT32_MIN, INT32_MIN, "1", "1"},
      {7, INT32_MIN, "-7", "2147483648"},
  };
  for (const Case& tc : cases) {
    ExprId id = pool.rational_i32(tc.num, tc.den);
    EXPECT_EQ(pool.kind(id), NodeKind::Rational);
    EXPECT_EQ(rational_of(id), std::make_pair(std::string(tc.expected_num), std::string(tc.expected_den)))
        << tc.num << "/" << tc.den;
    // Cross-check the value: num * expected_den == den * expected_num.
    BigInt lhs(int64_t(tc.num) * std::stoll(tc.expected_den));
    // The products are formed in 64 bits, where these cases cannot overflow. For 7 / INT32_MIN
    // both sides come to 15032385536.
    BigInt rhs(int64_t(tc.den) * std::stoll(tc.expected_num));
    EXPECT_EQ(lhs, rhs);
  }
  // A whole-number rational stays a Rational, apart from the Integer.
  EXPECT_NE(pool.rational_i32(4, 2), pool.integer_i64(2));
  // -10/-5 reduces to 2/1 just as 4/2 does, so both constructors must return the same node.
  EXPECT_EQ(pool.rational_i32(4, 2), pool.rational(BigInt(-10), BigInt(-5)));
  // Big values canonicalise by their gcd.
  BigInt big = *BigInt::from_string("340282366920938463463374607431768211456");  // 2^128
  // The gcd of 2^128 and 6 is 2, which leaves 2^127 over 3 with the sign on the numerator.
  EXPECT_EQ(rational_of(pool.rational(big, BigInt(-6))),
            std::make_pair(std::string("-170141183460469231731687303715884105728"), std::string("3")));
}

TEST_F(Constructors, ZeroDenominatorIsRefusedWithoutANode) {
  pool.symbol("x", Domain::Real);
  const uint32_t len = pool.len();
  EXPECT_EQ(contract_message([&] { pool.rational_i32(1, 0); }), "division by zero");
  EXPECT_EQ(contract_message([&] { pool.rational_i32(0, 0); }), "division by zero");
  EXPECT_EQ(contract_message([&] { pool.rational(BigInt(5), BigInt()); }), "division by zero");
  EXPECT_EQ(contract_message([&] { pool.neg_rational(BigInt(5), BigInt(0)); }), "division by zero");
  EXPECT_EQ(pool.len(), len);
  // A new node takes the old length as its id, so this also shows that the refused calls used up
  // no slot.
  EXPECT_EQ(pool.symbol("y", Domain::Real), len);  // the pool is still usable
}

TEST_F(Constructors, NegRationalNegatesWithoutConsumingTheNumerator) {
  const BigInt three(3);
  // 3 over 6 is negated and reduced to -1/2. The numerator is const and is checked again
  // afterwards, so the negation must happen on a copy.
  EXPECT_EQ(rational_of(pool.neg_rational(three, BigInt(6))), std::make_pair(std::string("-1"), std::string("2")));
  EXPECT_EQ(three, BigInt(3));
  // Negating -3 gives 3, and 3 over -6 is again -1/2: the sign of the denominator is taken into
  // account after the negation.
  EXPECT_EQ(pool.neg_rational(BigInt(-3), BigInt(-6)), pool.rational_i32(-1, 2));
}

TEST_F(Constructors, MachineIntegers) {
  const int64_t values[] = {0, 1, -1, INT32_MIN, INT32_MAX, INT64_MAX, INT64_MIN};
  for (int64_t v : values) {
    ExprId id = pool.integer_i64(v);
    EXPECT_EQ(as_i64(pool, id), v);
    EXPECT_EQ(pool.node(id).as<IntegerNode>().value.to_string(), std::to_string(v));
    // A machine integer and a BigInt of the same value must meet in one node, or equal numbers
    // would have different ids.
    EXPECT_EQ(pool.integer(BigInt(v)), id);
  }
  EXPECT_EQ(pool.integer_i32(-7), pool.integer_i64(-7));
  EXPECT_EQ(pool.integer(*BigInt::from_string("-0")), pool.integer_i64(0));
}

TEST_F(Constructors, FloatsRoundToTheirPrecision) {
  ExprId f = pool.float_(0.1, 10);
  const BigFloat& v = pool.node(f).as<FloatNode>().value;
  EXPECT_EQ(v.precision(), 10);
  // The stored value is the 10-bit float nearest the double 0.1: within half
  // an ulp (2^-14 for values in [1/16, 1/8)) and exactly 819 / 2^13.
  EXPECT_LE(std::fabs(v.to_double() - 0.1), std::ldexp(1.0, -14));
  // 0.1 * 2^13 is 819.2, which rounds to 819. That lies between 512 and 1023 and so uses exactly
  // 10 bits.
  EXPECT_EQ(v.to_double(), 819.0 / 8192.0);
  // 53 bits or more hold every double exactly.
  for (uint32_t prec : {53u, 64u, 1000u}) {
    EXPECT_EQ(pool.node(pool.float_(0.1, prec)).as<FloatNode>().value.to_double(), 0.1) << prec;
  }
  // Specials survive.
  EXPECT_TRUE(pool.node(pool.float_(std::nan(""), 20)).as<FloatNode>().value.is_nan());
  EXPECT_TRUE(pool.node(pool.float_(-0.0, 20)).as<FloatNode>().value.sign_bit());
  EXPECT_TRUE(std::isinf(pool.node(pool.float_(-HUGE_VAL, 20)).as<FloatNode>().value.to_double()));
  // The two zeros are equal as numbers but are kept as separate nodes, so lookup must compare the
  // sign and not only the value.
  EXPECT_NE(pool.float_(0.0, 20), pool.float_(-0.0, 20));
  EXPECT_EQ(pool.float_(1.0, 1), pool.float_(1.0, 1));  // the smallest precision
}

TEST_F(Constructors, FloatPrecisionOutOfRange) {
  const uint32_t len = pool.len();
  // Zero and the values from 2^31 upwards fail with different messages, so a single range check
  // with one text would not satisfy this table.
  const std::pair<uint32_t, const char*> cases[] = {
      {0u, "precision out of range"},
      {2147483648u, "overflow"},
      {2147483649u, "overflow"},
      {4294967295u, "overflow"},
  };
  for (auto [prec, message] : cases) {
    EXPECT_EQ(contract_message([&] { pool.float_(1.0, prec); }), message) << prec;
  }
  EXPECT_EQ(pool.len(), len);
  EXPECT_EQ(pool.float_(1.0, 53), len);  // no poisoning
}

TEST_F(Constructors, InfinityAndSymbols) {
  ExprId inf = pool.pos_infinity();
  EXPECT_EQ(pool.pos_infinity(), inf);
  // Infinity is an ordinary symbol with a fixed name and the domain Positive. Asking for that name
  // and domain finds the same node, while the Real domain gives another one, because the domain is
  // part of a symbol's identity.
  EXPECT_EQ(pool.symbol("\xE2\x88\x9E", Domain::Positive), inf);
  EXPECT_NE(pool.symbol("\xE2\x88\x9E", Domain::Real), inf);
  EXPECT_TRUE(is_pos_infinity(pool, inf));
  const SymbolNode& s = pool.node(inf).as<SymbolNode>();
  EXPECT_EQ(s.name, "\xE2\x88\x9E");
  EXPECT_EQ(s.domain, Domain::Positive);
  EXPECT_TRUE(s.commutative);
  // Names are copied: the caller's buffer may change afterwards.
  std::string name = "theta";
  ExprId theta = pool.symbol(name, Domain::Complex);
  name[0] = 'b';
  EXPECT_EQ(symbol_name(pool, theta), "theta");
  EXPECT_TRUE(pool.node(theta).as<SymbolNode>().commutative);
}

TEST_F(Constructors, PredicatesAndBindersAreStoredAsGiven) {
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  struct Case {
    ExprId id;
    PredicateKind kind;
    std::vector<ExprId> args;
  };
  // x > y says the same as y < x, but each relation keeps its own kind and argument order and is
  // not rewritten into the other. The connectives are likewise kept with no sorting and no removal
  // of duplicates.
  const std::vector<Case> cases = {
      {pool.lt(y, x), PredicateKind::Lt, {y, x}},
      {pool.le(x, y), PredicateKind::Le, {x, y}},
      {pool.gt(x, y), PredicateKind::Gt, {x, y}},
      {pool.ge(x, y), PredicateKind::Ge, {x, y}},
      {pool.pred_eq(x, y), PredicateKind::Eq, {x, y}},
      {pool.pred_ne(x, y), PredicateKind::Ne, {x, y}},
      {pool.pred_and({}), PredicateKind::And, {}},
      {pool.pred_or({y, x, y}), PredicateKind::Or, {y, x, y}},  // not sorted, duplicates kept
      {pool.pred_not(x), PredicateKind::Not, {x}},
      {pool.pred_true(), PredicateKind::True, {}},
      {pool.pred_false(), PredicateKind::False, {}},
      {pool.predicate(PredicateKind::Lt, {x}), PredicateKind::Lt, {x}},  // arity unchecked
      {pool.predicate(PredicateKind::True, {x, y}), PredicateKind::True, {x, y}},
  };
  for (const Case& tc : cases) {
    const PredicateNode& p = pool.node(tc.id).as<PredicateNode>();
    EXPECT_EQ(p.kind, tc.kind);
    EXPECT_EQ(p.args, tc.args);
  }
  const FuncNode& f = pool.node(pool.func("f", {y, x, y})).as<FuncNode>();
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.args, (std::vector<ExprId>{y, x, y}));
  const PiecewiseNode& pw = pool.node(pool.piecewise({{y, x}, {x, y}}, x)).as<PiecewiseNode>();
  EXPECT_EQ(pw.branches, (std::vector<std::pair<ExprId, ExprId>>{{y, x}, {x, y}}));
  EXPECT_EQ(pw.default_value, x);
  EXPECT_EQ(pool.node(pool.forall(y, x)).as<ForallNode>().var, y);
  EXPECT_EQ(pool.node(pool.exists(y, x)).as<ExistsNode>().body, x);
  EXPECT_EQ(pool.node(pool.big_o(y)).as<BigONode>().arg, y);
  const RootSumNode& r = pool.node(pool.root_sum(y, x, y)).as<RootSumNode>();
  // Only the variable is x here, so a constructor that swapped it with the polynomial or the body
  // would be noticed.
  EXPECT_EQ((std::vector<ExprId>{r.poly, r.var, r.body}), (std::vector<ExprId>{y, x, y}));
  EXPECT_EQ(pool.pow(x, pool.integer_i64(1)), pool.pow(x, pool.integer_i64(1)));
  EXPECT_EQ(pool.kind(pool.pow(x, pool.integer_i64(1))), NodeKind::Pow);  // x^1 is not folded to x
}

}  // namespace
}  // namespace quorvane
