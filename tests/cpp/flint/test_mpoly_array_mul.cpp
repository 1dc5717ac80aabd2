// FLINT's array product run chunk by chunk (core/flint/mpoly_array_mul.cpp):
// which products it takes, and that each is FLINT's own product term for
// term, at every accumulator width FLINT picks (sums within one, two and
// three words, and past them), in two to seven variables, where sums cancel
// to zero, and when stopped by a poll between runs of pairs.
#include <flint/fmpz.h>
#include <flint/fmpz_mpoly.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/mpoly_array_mul.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

struct Ctx {
  explicit Ctx(slong nvars) { fmpz_mpoly_ctx_init(c, nvars, ORD_LEX); }
  ~Ctx() { fmpz_mpoly_ctx_clear(c); }
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;
  fmpz_mpoly_ctx_t c;
};

struct Poly {
  explicit Poly(const Ctx& ctx) : ctx_(ctx) { fmpz_mpoly_init(p, ctx.c); }
  ~Poly() { fmpz_mpoly_clear(p, ctx_.c); }
  Poly(const Poly&) = delete;
  Poly& operator=(const Poly&) = delete;
  fmpz_mpoly_t p;
  const Ctx& ctx_;
};

// Each monomial of total degree at most `degree` and degree at most `each`
// in each variable kept with probability `density`, a coefficient of up to
// `bits` bits of either sign.
void random_dense(Poly& out, const Ctx& ctx, ulong degree, double density, int bits, std::mt19937_64& rng,
                  ulong each = UINT64_MAX) {
  each = std::min(each, degree);
  const slong n = fmpz_mpoly_ctx_nvars(ctx.c);
  std::vector<ulong> exps(static_cast<size_t>(n), 0);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  fmpz_t c;
  fmpz_init(c);
  // Every exponent vector of total degree <= degree, as an odometer.
  for (;;) {
    ulong total = 0;
    for (ulong e : exps) total += e;
    if (total <= degree && coin(rng) < density) {
      fmpz_zero(c);
      for (int b = 0; b < bits; b += 32) {
        fmpz_mul_2exp(c, c, 32);
        fmpz_add_ui(c, c, rng() & 0xffffffffu);
      }
      fmpz_fdiv_q_2exp(c, c, static_cast<ulong>((bits + 31) / 32 * 32 - bits));
      fmpz_add_ui(c, c, 1);
      if (rng() % 2 == 0) fmpz_neg(c, c);
      fmpz_mpoly_push_term_fmpz_ui(out.p, c, exps.data(), ctx.c);
    }
    size_t v = 0;
    while (v < exps.size() && ++exps[v] > each) exps[v++] = 0;
    if (v == exps.size()) break;
  }
  fmpz_clear(c);
  fmpz_mpoly_sort_terms(out.p, ctx.c);
  fmpz_mpoly_combine_like_terms(out.p, ctx.c);
}

const char* kXyz[] = {"x", "y", "z"};

struct ArrayCase {
  const char* name;
  slong nvars;
  ulong degree;
  double density;
  int bits;
  ulong each;
};

// Sums of one word (small coefficients), two, three, and past three (the
// accumulators become FLINT integers), in 3 variables; then 2, 5 and 7.
const ArrayCase kCases[] = {
    {"one-word sums", 3, 14, 0.6, 8, 14},    {"two-word sums", 3, 14, 0.6, 40, 14},
    {"three-word sums", 3, 14, 0.6, 62, 14}, {"integer sums", 3, 14, 0.6, 130, 14},
    {"two variables", 2, 60, 0.5, 20, 60},   {"five variables", 5, 6, 0.8, 30, 6},
    {"seven variables", 7, 7, 0.9, 100, 1},
};

TEST(FlintMpolyArrayProduct, EqualsFlintsOwnProductAtEveryWidth) {
  for (const ArrayCase& k : kCases) {
    SCOPED_TRACE(k.name);
    Ctx ctx(k.nvars);
    std::mt19937_64 rng(static_cast<uint64_t>(k.bits) * 31 + static_cast<uint64_t>(k.nvars));
    Poly a(ctx), b(ctx), want(ctx), got(ctx);
    random_dense(a, ctx, k.degree, k.density, k.bits, rng, k.each);
    random_dense(b, ctx, k.degree, k.density, k.bits, rng, k.each);
    const std::optional<ArrayProductShape> shape = array_product_shape(a.p, b.p, ctx.c);
    ASSERT_TRUE(shape.has_value());
    fmpz_mpoly_mul(want.p, a.p, b.p, ctx.c);
    // Runs of 1,000 pairs and of any number: the runs do not change the sums.
    for (uint64_t poll_pairs : {uint64_t(1000), UINT64_MAX}) {
      array_product(got.p, a.p, b.p, *shape, ctx.c, poll_pairs);
      EXPECT_TRUE(fmpz_mpoly_is_canonical(got.p, ctx.c));
      EXPECT_TRUE(fmpz_mpoly_equal(got.p, want.p, ctx.c));
    }
  }
}

TEST(FlintMpolyArrayProduct, SumsThatCancelLeaveNoZeroTerm) {
  // (the box of x^i y^j z^k, i, j, k < 12) times (1 - x)(1 - y)(1 - z)(1 +
  // xyz + x^2y^2z^2 + x^3y^3z^3): all but the corners of each cube cancel.
  Ctx ctx(3);
  Poly box(ctx), edges(ctx), factor(ctx), got(ctx), want(ctx);
  for (ulong i = 0; i < 12; ++i) {
    for (ulong j = 0; j < 12; ++j) {
      for (ulong k = 0; k < 12; ++k) {
        const ulong e[] = {i, j, k};
        fmpz_mpoly_push_term_si_ui(box.p, 1, e, ctx.c);
      }
    }
  }
  fmpz_mpoly_sort_terms(box.p, ctx.c);
  fmpz_mpoly_set_str_pretty(edges.p, "(1 - x)*(1 - y)*(1 - z)*(1 + x*y*z + x^2*y^2*z^2 + x^3*y^3*z^3)", kXyz,
                            ctx.c);
  ASSERT_GE(edges.p->length, 20);
  const std::optional<ArrayProductShape> shape = array_product_shape(box.p, edges.p, ctx.c);
  ASSERT_TRUE(shape.has_value());
  array_product(got.p, box.p, edges.p, *shape, ctx.c, 100);
  fmpz_mpoly_set_str_pretty(
      want.p, "(1 - x^12)*(1 - y^12)*(1 - z^12)*(1 + x*y*z + x^2*y^2*z^2 + x^3*y^3*z^3)", kXyz, ctx.c);
  EXPECT_TRUE(fmpz_mpoly_is_canonical(got.p, ctx.c));
  EXPECT_TRUE(fmpz_mpoly_equal(got.p, want.p, ctx.c));
}

TEST(FlintMpolyArrayProduct, TakesTheProductsFlintWouldTakeItsArrayOrDenseMethodFor) {
  std::mt19937_64 rng(5);
  // Dense in three variables: the array; FLINT's dense method where the
  // pairs pass 128 times the dense array.
  Ctx three(3);
  Poly a(three), b(three);
  random_dense(a, three, 14, 0.6, 20, rng);
  random_dense(b, three, 14, 0.6, 20, rng);
  std::optional<ArrayProductShape> shape = array_product_shape(a.p, b.p, three.c);
  ASSERT_TRUE(shape.has_value());
  std::vector<slong> da(3), db(3);
  fmpz_mpoly_degrees_si(da.data(), a.p, three.c);
  fmpz_mpoly_degrees_si(db.data(), b.p, three.c);
  EXPECT_EQ(shape->dense_size, static_cast<double>((da[0] + db[0] + 1) * (da[1] + db[1] + 1) * (da[2] + db[2] + 1)));
  EXPECT_EQ(shape->dense, shape->dense_size < static_cast<double>(a.p->length) * b.p->length / 128.0);
  Poly c(three), d(three);
  random_dense(c, three, 40, 0.9, 20, rng);
  random_dense(d, three, 40, 0.9, 20, rng);
  shape = array_product_shape(c.p, d.p, three.c);
  ASSERT_TRUE(shape.has_value());
  EXPECT_TRUE(shape->dense);
  // Fewer than 20 terms in one operand: FLINT's heap.
  Poly few(three);
  fmpz_mpoly_set_str_pretty(few.p, "1 + x + y + z", kXyz, three.c);
  EXPECT_FALSE(array_product_shape(few.p, a.p, three.c).has_value());
  // Sparse: the dense array would be less than a tenth full.
  Poly sparse(three);
  for (ulong i = 0; i < 60; ++i) {
    const ulong e[] = {(i * 37) % 100, (i * 53) % 100, (i * 71) % 100};
    fmpz_mpoly_push_term_si_ui(sparse.p, 1, e, three.c);
  }
  fmpz_mpoly_sort_terms(sparse.p, three.c);
  fmpz_mpoly_combine_like_terms(sparse.p, three.c);
  EXPECT_FALSE(array_product_shape(sparse.p, sparse.p, three.c).has_value());
  // Eight variables: FLINT's heap.
  Ctx eight(8);
  Poly e(eight);
  random_dense(e, eight, 3, 0.5, 20, rng);
  ASSERT_GE(e.p->length, 50);
  EXPECT_FALSE(array_product_shape(e.p, e.p, eight.c).has_value());
  // A main degree past FLINT's bound of 300 output degrees, too sparse for
  // its dense method: its heap.
  Ctx two(2);
  Poly tall(two);
  for (ulong i = 0; i < 200; ++i) {
    const ulong ex[] = {i, i % 3};
    fmpz_mpoly_push_term_si_ui(tall.p, 1, ex, two.c);
  }
  fmpz_mpoly_sort_terms(tall.p, two.c);
  EXPECT_FALSE(array_product_shape(tall.p, tall.p, two.c).has_value());
}

// Where the array's bounds fail, FLINT's dense method has none: a product
// past them that FLINT would take its dense method for keeps that method
// (sliced, each slice took FLINT's heap, 6 to 15 times slower), and one
// variable takes FLINT's univariate product, tried before anything else.
TEST(FlintMpolyArrayProduct, KeepsTheDenseMethodPastTheArraysBounds) {
  std::mt19937_64 rng(11);
  struct Past {
    const char* name;
    slong nvars;
    ulong degree, each;
  };
  // Main degrees 150 each (301 output degrees); an array of 25^4 > 300,000
  // entries past the main variable; eight variables.
  for (const Past& k : {Past{"main degree", 2, 300, 150}, Past{"array size", 5, 60, 12}, Past{"eight", 8, 16, 2}}) {
    SCOPED_TRACE(k.name);
    Ctx ctx(k.nvars);
    Poly a(ctx), b(ctx);
    random_dense(a, ctx, k.degree, 1.0, 20, rng, k.each);
    random_dense(b, ctx, k.degree, 1.0, 20, rng, k.each);
    const std::optional<ArrayProductShape> shape = array_product_shape(a.p, b.p, ctx.c);
    ASSERT_TRUE(shape.has_value());
    EXPECT_TRUE(shape->dense);
    EXPECT_FALSE(shape->array);
  }
  // One variable: dense where the product's degree is at most the pairs (a
  // quarter of them where the coefficients' bits pass a word together),
  // whatever the lengths; else FLINT's heap.
  Ctx one(1);
  struct Univariate {
    ulong step, degree;
    int bits;
    bool dense;
  };
  for (const Univariate& k : {Univariate{7, 156, 32, true}, Univariate{7, 157, 32, false},
                              Univariate{1, 39, 33, true}, Univariate{1, 40, 33, false}}) {
    SCOPED_TRACE(k.degree);
    // 12 by 13 terms, 12 of each `step` apart, b's last making the
    // product's degree `degree`.
    Poly a(one), b(one);
    fmpz_t c;
    fmpz_init_set_ui(c, 1);
    fmpz_mul_2exp(c, c, static_cast<ulong>(k.bits - 1));
    for (ulong i = 0; i < 12; ++i) {
      fmpz_mpoly_push_term_fmpz_ui(a.p, c, std::vector<ulong>{i * k.step}.data(), one.c);
      fmpz_mpoly_push_term_fmpz_ui(b.p, c, std::vector<ulong>{i * k.step}.data(), one.c);
    }
    fmpz_mpoly_push_term_fmpz_ui(b.p, c, std::vector<ulong>{k.degree - 11 * k.step}.data(), one.c);
    fmpz_clear(c);
    fmpz_mpoly_sort_terms(a.p, one.c);
    fmpz_mpoly_sort_terms(b.p, one.c);
    ASSERT_EQ(a.p->length * b.p->length, 156);
    const std::optional<ArrayProductShape> shape = array_product_shape(a.p, b.p, one.c);
    ASSERT_EQ(shape.has_value(), k.dense);
    if (k.dense) {
      EXPECT_TRUE(shape->dense);
      EXPECT_FALSE(shape->array);
      EXPECT_EQ(shape->dense_size, static_cast<double>(k.degree + 1));
    }
  }
}

TEST(FlintMpolyArrayProduct, PollsBetweenRunsOfPairsAndStopsAtTheSignal) {
  Ctx ctx(3);
  std::mt19937_64 rng(9);
  Poly a(ctx), b(ctx), got(ctx);
  random_dense(a, ctx, 14, 0.6, 130, rng);
  random_dense(b, ctx, 14, 0.6, 130, rng);
  const std::optional<ArrayProductShape> shape = array_product_shape(a.p, b.p, ctx.c);
  ASSERT_TRUE(shape.has_value());
  const uint64_t pairs = static_cast<uint64_t>(a.p->length) * static_cast<uint64_t>(b.p->length);
  testing::StopAtPoll count{0, INT_MAX};
  Budget budget(Budget::kUnlimited, testing::StopAtPoll::poll, &count);
  CurrentBudgetScope scope(&budget);
  array_product(got.p, a.p, b.p, *shape, ctx.c, pairs / 20);
  EXPECT_GE(count.calls, 15);
  count = testing::StopAtPoll{0, 5};
  EXPECT_THROW(array_product(got.p, a.p, b.p, *shape, ctx.c, pairs / 20), Interrupted);
  EXPECT_EQ(count.calls, 5);
  // What was written before the stop is a valid polynomial.
  EXPECT_TRUE(fmpz_mpoly_is_canonical(got.p, ctx.c));
}

}  // namespace
}  // namespace quorvane
