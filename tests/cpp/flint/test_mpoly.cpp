/*
 * Exercises FlintMpoly, a polynomial in several variables that holds a counted reference to the
 * context describing them. The tests follow the life of that context through copies and moves, the
 * refusals raised before FLINT is called, the building of polynomials term by term, and partial
 * derivatives. Terms go in through push_term or append_terms in whatever order, and finish_terms
 * has to run before the result is read or compared.
 */
#include <gtest/gtest.h>

#include "core/flint/mpoly.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using testing::contract_message;

TEST(FlintMpoly, ContextIsSharedByReferenceCount) {
  // A weak pointer watches the context without keeping it alive, so the counts below are those of
  // the real holders.
  std::weak_ptr<const FlintMpolyCtx> watch;
  FlintMpoly survivor(FlintMpolyCtx::create(1));
  {
    MpolyCtxRef ctx = FlintMpolyCtx::create(3);
    watch = ctx;
    FlintMpoly a = FlintMpoly::gen(ctx, 2);
    FlintMpoly b = a;  // a copy holds the context too
    survivor = std::move(b);
    // The holders are ctx, a and survivor. b gave up its reference in the move, and survivor let
    // go of its one-variable context.
    EXPECT_EQ(watch.use_count(), 3);
  }
  // The moved-to polynomial keeps the context its storage was made for.
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(survivor.nvars(), 3u);
  // Variables count from 0, so gen(ctx, 2) is the third one, with degree 1 in it and 0 in the
  // others.
  EXPECT_EQ(survivor.degrees(), (std::vector<uint64_t>{0, 0, 1}));
  // Survivor was the last holder after the block ended, so replacing its value must release the
  // three-variable context.
  survivor = FlintMpoly(FlintMpolyCtx::create(1));
  EXPECT_TRUE(watch.expired());
}

// Each check looks for a fragment of the message, which shows that the intended precondition fired
// and not some other one; rewording a message means changing it here too.
TEST(FlintMpoly, PreconditionsAreCheckedBeforeFlint) {
  MpolyCtxRef ctx = FlintMpolyCtx::create(2);
  FlintMpoly x = FlintMpoly::gen(ctx, 0), zero(ctx);
  EXPECT_NE(contract_message([] { FlintMpolyCtx::create(0); }).find("at least one variable"), std::string::npos);
  EXPECT_NE(contract_message([&] { FlintMpoly::gen(ctx, 2); }).find("out of range"), std::string::npos);
  EXPECT_NE(contract_message([&] { FlintMpoly::divides(x, zero); }).find("zero polynomial"), std::string::npos);
  EXPECT_NE(contract_message([&] { FlintMpoly::divrem(x, zero); }).find("zero polynomial"), std::string::npos);
  // The zero polynomial is a contract error here, whereas FlintPoly::factor answers it with an
  // empty optional.
  EXPECT_NE(contract_message([&] { zero.factor(); }).find("zero polynomial"), std::string::npos);
  EXPECT_NE(contract_message([&] { FlintMpoly::resultant(x, x, 5); }).find("out of range"), std::string::npos);
  EXPECT_NE(contract_message([&] { x.derivative(2); }).find("out of range"), std::string::npos);
  EXPECT_NE(contract_message([&] { x.scalar_divexact(FlintInteger::from_i64(2)); }).find("not exact"),
            std::string::npos);
  FlintMpoly other = FlintMpoly::gen(FlintMpolyCtx::create(3), 0);
  EXPECT_NE(contract_message([&] { FlintMpoly::mul(x, other); }).find("different variable counts"),
            std::string::npos);
  // Contexts of one count are interchangeable.
  FlintMpoly y2 = FlintMpoly::gen(FlintMpolyCtx::create(2), 1);
  EXPECT_EQ(FlintMpoly::mul(x, y2).total_degree(), 2u);
}

TEST(FlintMpoly, PushedTermsAreSortedAndCombined) {
  MpolyCtxRef ctx = FlintMpolyCtx::create(2);
  FlintMpoly p(ctx);
  // One exponent per variable, as many as the context has: e0 is y and e1 is x^2.
  const uint64_t e0[] = {0, 1}, e1[] = {2, 0};
  p.push_term(BigInt(int64_t{3}), e0);
  p.push_term(*BigInt::from_string("123456789012345678901234567890"), e1);
  p.push_term(BigInt(int64_t{-3}), e0);
  // The terms 3y and -3y were pushed with another between them, so they meet only once sorted;
  // their sum is zero and must leave no term, hence the length of 1.
  p.finish_terms();
  ASSERT_EQ(p.length(), 1u);
  EXPECT_EQ(p.term_coeff(0).to_string(10), "123456789012345678901234567890");
  std::vector<uint64_t> exps;
  p.term_exponents(0, exps);
  EXPECT_EQ(exps, (std::vector<uint64_t>{2, 0}));
  EXPECT_EQ(p.max_bits(), 97u);
}

// Terms appended after a sorted run: the tail may repeat, cancel or interleave
// with the run's monomials, and may widen the exponent fields.
TEST(FlintMpoly, TermsAppendedToASortedRunAreMerged) {
  MpolyCtxRef ctx = FlintMpolyCtx::create(3);
  // The tails in turn repeat a monomial (1 + 5 = 6), cancel one, fall between two, cancel among
  // themselves at exponent 1000, far wider than the run's largest exponent 4, and lead the whole
  // polynomial while also carrying a zero coefficient that must vanish.
  struct Case {
    std::vector<std::pair<int64_t, std::vector<uint64_t>>> tail;
    std::vector<std::pair<int64_t, std::vector<uint64_t>>> expected;  // descending
  };
  const std::vector<Case> cases = {
      {{{5, {0, 0, 0}}}, {{1, {3, 0, 0}}, {1, {2, 1, 0}}, {1, {1, 0, 2}}, {1, {0, 4, 0}}, {6, {0, 0, 0}}}},
      {{{-1, {2, 1, 0}}}, {{1, {3, 0, 0}}, {1, {1, 0, 2}}, {1, {0, 4, 0}}, {1, {0, 0, 0}}}},
      {{{7, {1, 1, 1}}}, {{1, {3, 0, 0}}, {1, {2, 1, 0}}, {7, {1, 1, 1}}, {1, {1, 0, 2}}, {1, {0, 4, 0}}, {1, {0, 0, 0}}}},
      {{{2, {0, 0, 1000}}, {-2, {0, 0, 1000}}}, {{1, {3, 0, 0}}, {1, {2, 1, 0}}, {1, {1, 0, 2}}, {1, {0, 4, 0}}, {1, {0, 0, 0}}}},
      {{{4, {9, 0, 0}}, {0, {0, 1, 0}}}, {{4, {9, 0, 0}}, {1, {3, 0, 0}}, {1, {2, 1, 0}}, {1, {1, 0, 2}}, {1, {0, 4, 0}}, {1, {0, 0, 0}}}},
  };
  for (const Case& k : cases) {
    FlintMpoly run(ctx);  // x^3 + x^2y + xz^2 + y^4 + 1, sorted
    for (const std::vector<uint64_t>& e : std::vector<std::vector<uint64_t>>{{3, 0, 0}, {2, 1, 0}, {1, 0, 2}, {0, 4, 0}, {0, 0, 0}}) {
      run.push_term(BigInt(int64_t{1}), e.data());
    }
    FlintMpoly tail(ctx);
    for (const auto& [coeff, e] : k.tail) tail.push_term(BigInt(coeff), e.data());
    // The tail is appended raw, before its own finish_terms, and must come through unchanged,
    // since it is appended once more below and then finished for the comparison.
    run.append_terms(tail);
    run.finish_terms();
    // Appended to an empty polynomial, the terms keep their own packing.
    FlintMpoly alone(ctx);
    alone.append_terms(tail);
    alone.finish_terms();
    tail.finish_terms();
    EXPECT_TRUE(alone == tail);
    // Stops the test on a wrong length, because the loop below reads terms of run by the indices
    // of expected.
    ASSERT_EQ(run.length(), k.expected.size());
    std::vector<uint64_t> exps;
    // Compares position by position, so the order counts as well: lexicographic with x first,
    // which puts xyz before xz^2.
    for (size_t i = 0; i < k.expected.size(); ++i) {
      EXPECT_EQ(run.term_coeff(i), BigInt(k.expected[i].first)) << i;
      run.term_exponents(i, exps);
      EXPECT_EQ(exps, k.expected[i].second) << i;
    }
  }
}

// Partial derivatives: d/dx (x^2·y + 3y) = 2xy, d/dy = x^2 + 3, and the
// product rule on a product of two.
TEST(FlintMpoly, PartialDerivatives) {
  MpolyCtxRef ctx = FlintMpolyCtx::create(2);
  const FlintMpoly x = FlintMpoly::gen(ctx, 0), y = FlintMpoly::gen(ctx, 1);
  const FlintMpoly three = FlintMpoly::constant(ctx, BigInt(3));
  const FlintMpoly p = FlintMpoly::add(FlintMpoly::mul(FlintMpoly::mul(x, x), y), FlintMpoly::mul(three, y));
  EXPECT_EQ(p.derivative(0), FlintMpoly::mul(FlintMpoly::constant(ctx, BigInt(2)), FlintMpoly::mul(x, y)));
  EXPECT_EQ(p.derivative(1), FlintMpoly::add(FlintMpoly::mul(x, x), three));
  EXPECT_TRUE(three.derivative(0).is_zero());
  // q = x + y^2, like p, depends on both variables, so neither term of the product rule vanishes
  // for v = 0 or v = 1.
  const FlintMpoly q = FlintMpoly::add(x, FlintMpoly::mul(y, y));
  for (uint64_t v : {0u, 1u}) {
    EXPECT_EQ(FlintMpoly::mul(p, q).derivative(v),
              FlintMpoly::add(FlintMpoly::mul(p.derivative(v), q), FlintMpoly::mul(p, q.derivative(v))));
  }
}

}  // namespace
}  // namespace quorvane
