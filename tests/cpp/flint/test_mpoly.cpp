#include <gtest/gtest.h>

#include "core/flint/mpoly.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using testing::contract_message;

TEST(FlintMpoly, ContextIsSharedByReferenceCount) {
  std::weak_ptr<const FlintMpolyCtx> watch;
  FlintMpoly survivor(FlintMpolyCtx::create(1));
  {
    MpolyCtxRef ctx = FlintMpolyCtx::create(3);
    watch = ctx;
    FlintMpoly a = FlintMpoly::gen(ctx, 2);
    FlintMpoly b = a;  // a copy holds the context too
    survivor = std::move(b);
    EXPECT_EQ(watch.use_count(), 3);
  }
  // The moved-to polynomial keeps the context its storage was made for.
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(survivor.nvars(), 3u);
  EXPECT_EQ(survivor.degrees(), (std::vector<uint64_t>{0, 0, 1}));
  survivor = FlintMpoly(FlintMpolyCtx::create(1));
  EXPECT_TRUE(watch.expired());
}

TEST(FlintMpoly, PreconditionsAreCheckedBeforeFlint) {
  MpolyCtxRef ctx = FlintMpolyCtx::create(2);
  FlintMpoly x = FlintMpoly::gen(ctx, 0), zero(ctx);
  EXPECT_NE(contract_message([] { FlintMpolyCtx::create(0); }).find("at least one variable"), std::string::npos);
  EXPECT_NE(contract_message([&] { FlintMpoly::gen(ctx, 2); }).find("out of range"), std::string::npos);
  EXPECT_NE(contract_message([&] { FlintMpoly::divides(x, zero); }).find("zero polynomial"), std::string::npos);
  EXPECT_NE(contract_message([&] { FlintMpoly::divrem(x, zero); }).find("zero polynomial"), std::string::npos);
  EXPECT_NE(contract_message([&] { zero.factor(); }).find("zero polynomial"), std::string::npos);
  EXPECT_NE(contract_message([&] { FlintMpoly::resultant(x, x, 5); }).find("out of range"), std::string::npos);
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
  const uint64_t e0[] = {0, 1}, e1[] = {2, 0};
  p.push_term(BigInt(int64_t{3}), e0);
  p.push_term(*BigInt::from_string("123456789012345678901234567890"), e1);
  p.push_term(BigInt(int64_t{-3}), e0);
  p.finish_terms();
  ASSERT_EQ(p.length(), 1u);
  EXPECT_EQ(p.term_coeff(0).to_string(10), "123456789012345678901234567890");
  std::vector<uint64_t> exps;
  p.term_exponents(0, exps);
  EXPECT_EQ(exps, (std::vector<uint64_t>{2, 0}));
  EXPECT_EQ(p.max_bits(), 97u);
}

}  // namespace
}  // namespace quorvane
