// The product run in slices (core/flint/mpoly_mul.cpp): past a million term
// pairs FlintMpoly::mul multiplies the shorter operand by runs of the longer
// one's terms, sized by the time the last run took, and merges their
// products. Each case is checked against the same product made of pieces
// small enough to be single FLINT calls, added by FLINT: outputs that fill
// few monomials (merged as they come), outputs with as many terms as pairs
// (merged once at the end), sums that cancel across slices, and wide
// coefficients. A stop between two slices ends the product.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/mpoly.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

// a * b as products of a by runs of 100 of b's terms (each below the
// slicing threshold for the operands below), added by FLINT.
FlintMpoly product_by_pieces(const FlintMpoly& a, const FlintMpoly& b) {
  FlintMpoly sum(a.ctx());
  std::vector<uint64_t> exps;
  for (size_t from = 0; from < b.length(); from += 100) {
    FlintMpoly piece(b.ctx());
    for (size_t i = from; i < std::min(b.length(), from + 100); ++i) {
      b.term_exponents(i, exps);
      piece.push_term(b.term_coeff(i), exps.data());
    }
    piece.finish_terms();
    sum = FlintMpoly::add(sum, FlintMpoly::mul(a, piece));
  }
  return sum;
}

FlintMpoly linear_sum(const MpolyCtxRef& ctx, const BigInt& constant) {
  FlintMpoly p = FlintMpoly::constant(ctx, constant);
  for (uint64_t v = 0; v < ctx->nvars(); ++v) p = FlintMpoly::add(p, FlintMpoly::gen(ctx, v));
  return p;
}

// `terms` random terms of degree at most `degree` in each variable, with
// coefficients of either sign below 2^`bits`.
FlintMpoly random_poly(const MpolyCtxRef& ctx, size_t terms, uint64_t degree, int bits, std::mt19937_64& rng) {
  FlintMpoly p(ctx);
  std::vector<uint64_t> exps(ctx->nvars());
  for (size_t t = 0; t < terms; ++t) {
    for (uint64_t& e : exps) e = rng() % (degree + 1);
    BigInt c(static_cast<int64_t>(rng() % (uint64_t(1) << bits)) + 1);
    if (rng() % 2 == 0) c.negate();
    p.push_term(c, exps.data());
  }
  p.finish_terms();
  return p;
}

// p plus 2^(2^20) times the monomial of degree `degree` in every variable.
// The first slice is sized by the widest coefficient (a few hundred pairs
// here) and each next one grows at most sixteenfold, so a product with such
// a term runs in several slices however fast its pairs are.
FlintMpoly with_one_huge_term(const FlintMpoly& p, uint64_t degree) {
  FlintMpoly out = p;
  const std::vector<uint64_t> exps(p.nvars(), degree);
  BigInt huge(int64_t{1});
  huge.mul_2exp(uint64_t(1) << 20);
  out.push_term(huge, exps.data());
  out.finish_terms();
  return out;
}

struct ProductCase {
  const char* name;
  FlintMpoly (*shorter)();
  FlintMpoly (*longer)();
};

const ProductCase kProducts[] = {
    // 126 x 10,627 terms into 31,465 monomials, dense in four variables:
    // FLINT's array method, run chunk by chunk.
    {"powers of a sum of four variables",
     [] { return linear_sum(FlintMpolyCtx::create(4), BigInt(int64_t{1})).pow(5); },
     [] { return with_one_huge_term(linear_sum(FlintMpolyCtx::create(4), BigInt(int64_t{2})).pow(20), 30); }},
    // 300 x 5,001 random terms in eight variables: nearly every pair its own
    // monomial, merged once at the end.
    {"random terms with as many monomials as pairs",
     [] {
       std::mt19937_64 rng(7);
       return random_poly(FlintMpolyCtx::create(8), 300, 30, 20, rng);
     },
     [] {
       std::mt19937_64 rng(8);
       return with_one_huge_term(random_poly(FlintMpolyCtx::create(8), 5000, 30, 20, rng), 31);
     }},
    // 495 x 3,004 terms into 43,759 monomials in eight variables (FLINT's
    // heap): the slices' products fill the same monomials and are merged as
    // they come, their coefficients of a word or two copied, the huge
    // term's products moved.
    {"powers of a sum of eight variables",
     [] { return linear_sum(FlintMpolyCtx::create(8), BigInt(int64_t{1})).pow(4); },
     [] { return with_one_huge_term(linear_sum(FlintMpolyCtx::create(8), BigInt(int64_t{2})).pow(6), 7); }},
    // Coefficients of up to 25 words in every pair.
    {"powers with wide coefficients",
     [] { return linear_sum(FlintMpolyCtx::create(4), *BigInt::from_string("1000000000000000000000000000000")).pow(10); },
     [] { return linear_sum(FlintMpolyCtx::create(4), BigInt(int64_t{-3})).pow(11); }},
};

TEST(FlintMpolySlicedProduct, EqualsTheProductOfSmallPieces) {
  for (const ProductCase& c : kProducts) {
    SCOPED_TRACE(c.name);
    const FlintMpoly a = c.shorter(), b = c.longer();
    ASSERT_GT(static_cast<double>(a.length()) * static_cast<double>(b.length()), double(uint64_t(1) << 20));
    const FlintMpoly product = FlintMpoly::mul(a, b);
    EXPECT_TRUE(product == product_by_pieces(a, b));
    std::optional<FlintMpoly> back = FlintMpoly::divides(product, a);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == b);
  }
}

TEST(FlintMpolySlicedProduct, SumsThatCancelAcrossSlicesLeaveNoZeroTerm) {
  // (sum of x^i y^j, i, j < 1100) (1 - x)(1 - y) = (1 - x^1100)(1 - y^1100):
  // 1.2 million terms times four, every slice's product cancelled by the
  // next ones' but at the edges (a huge term apart makes several slices).
  MpolyCtxRef ctx = FlintMpolyCtx::create(2);
  FlintMpoly square(ctx);
  for (uint64_t i = 0; i < 1100; ++i) {
    for (uint64_t j = 0; j < 1100; ++j) {
      const uint64_t e[] = {i, j};
      square.push_term(BigInt(int64_t{1}), e);
    }
  }
  square.finish_terms();
  const FlintMpoly one = FlintMpoly::constant(ctx, BigInt(int64_t{1}));
  const FlintMpoly x = FlintMpoly::gen(ctx, 0), y = FlintMpoly::gen(ctx, 1);
  const FlintMpoly edges = FlintMpoly::mul(FlintMpoly::sub(one, x), FlintMpoly::sub(one, y));
  const FlintMpoly huge = FlintMpoly::sub(with_one_huge_term(square, 2000), square);
  const FlintMpoly product = FlintMpoly::mul(FlintMpoly::add(square, huge), edges);
  const FlintMpoly want = FlintMpoly::add(
      FlintMpoly::mul(FlintMpoly::sub(one, x.pow(1100)), FlintMpoly::sub(one, y.pow(1100))),
      FlintMpoly::mul(huge, edges));
  EXPECT_EQ(product.length(), 8u);
  EXPECT_TRUE(product == want);
}

struct PollCount {
  int polls = 0;
  int stop_at = 0;  // 0: never
};

bool count_polls(void* context) {
  auto* count = static_cast<PollCount*>(context);
  ++count->polls;
  return count->stop_at != 0 && count->polls >= count->stop_at;
}

TEST(FlintMpolySlicedProduct, PollsBetweenSlicesAndStopsAtTheSignal) {
  const FlintMpoly a = kProducts[1].shorter(), b = kProducts[1].longer();
  PollCount count;
  Budget budget(Budget::kUnlimited, count_polls, &count);
  CurrentBudgetScope scope(&budget);
  const FlintMpoly product = FlintMpoly::mul(a, b);
  EXPECT_GT(count.polls, 2);
  count = PollCount{0, 2};
  EXPECT_THROW(FlintMpoly::mul(a, b), Interrupted);
  EXPECT_EQ(count.polls, 2);
  // A product below the threshold runs as one call, unpolled.
  count = PollCount{0, 1};
  EXPECT_EQ(FlintMpoly::mul(linear_sum(a.ctx(), BigInt(int64_t{1})), a).length() > 0, true);
  EXPECT_EQ(count.polls, 0);
}

// Every monomial in three variables of total degree at most 34 (7,770
// terms), with random coefficients of 63 bits: FLINT's own product of two
// such takes its dense method, a fifth of a second in one call.
FlintMpoly dense_three_variable(const MpolyCtxRef& ctx, uint64_t seed) {
  FlintMpoly p(ctx);
  std::mt19937_64 rng(seed);
  for (uint64_t i = 0; i <= 34; ++i) {
    for (uint64_t j = 0; i + j <= 34; ++j) {
      for (uint64_t k = 0; i + j + k <= 34; ++k) {
        const uint64_t e[] = {i, j, k};
        BigInt c = BigInt::from_u64((rng() >> 1) | (uint64_t(1) << 62));
        if (rng() % 2 == 0) c.negate();
        p.push_term(c, e);
      }
    }
  }
  p.finish_terms();
  return p;
}

TEST(FlintMpolyDenseProduct, RunsInOneCallWhereNoStopCanComeElseItsArrayPolled) {
  MpolyCtxRef ctx = FlintMpolyCtx::create(3);
  const FlintMpoly a = dense_three_variable(ctx, 1), b = dense_three_variable(ctx, 2);
  const FlintMpoly whole = FlintMpoly::mul(a, b);  // no budget: FLINT's dense method here
  testing::StopAtPoll count{0, INT_MAX};
  Budget budget(Budget::kUnlimited, testing::StopAtPoll::poll, &count);
  CurrentBudgetScope scope(&budget);
  // A budget that polls and has no helper thread: the array, polled.
  EXPECT_TRUE(FlintMpoly::mul(a, b) == whole);
  EXPECT_GT(count.calls, 10);
  std::optional<FlintMpoly> back = FlintMpoly::divides(whole, a);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == b);
}

}  // namespace
}  // namespace quorvane
