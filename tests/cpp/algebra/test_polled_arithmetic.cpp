// Operations on integers and fractions of millions of bits that hear a stop
// during them: the same values as the plain ring and field, whether they run
// in place or on the helper thread, and a stop asked for while one runs ends
// it with Interrupted without waiting for it.
#include <gtest/gtest.h>

#include <gmp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/algebra/fraction_free.hpp"
#include "core/algebra/integer_ring.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {
namespace {

BigInt random_bits(gmp_randstate_t state, uint64_t bits) {
  BigInt out;
  mpz_urandomb(out.get_mutable(), state, bits);
  mpz_setbit(out.get_mutable(), 0);
  return out;
}

// Counts its polls; answers "stop" from the `stop_at`-th on.
struct CountingPoll {
  uint64_t calls = 0;
  uint64_t stop_at = UINT64_MAX;
  static bool poll(void* self) {
    auto* p = static_cast<CountingPoll*>(self);
    return ++p->calls >= p->stop_at;
  }
};

TEST(PolledArithmetic, LargeOperationsGiveThePlainValues) {
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, 72);
  CountingPoll counter;
  PolledHelper helper;
  Budget budget(Budget::kUnlimited, &CountingPoll::poll, &counter);
  budget.set_helper(&helper);
  const PolledIntegerRing z(&budget);
  const PolledRationalField q(&budget);
  // Below and above kLargeOperandBits: in place, then on the helper thread.
  for (uint64_t bits : {uint64_t{1000}, uint64_t{3} << 20}) {
    SCOPED_TRACE(bits);
    const BigInt a = random_bits(state, bits), b = random_bits(state, bits);
    EXPECT_EQ(z.mul(a, b), a * b);
    EXPECT_EQ(z.divexact(a * b, b), a);
    EXPECT_EQ(z.lcm(a, b), BigInt::lcm(a, b));
    EXPECT_TRUE(z.divisible(a * b, b));
    EXPECT_FALSE(z.divisible(a * b + BigInt(int64_t{1}), b));
    EXPECT_EQ(z.fraction(a * b, b * b), BigRat(a, b));
    const BigRat r(a, b), s(b, a + b), product = r * s;
    EXPECT_EQ(q.mul(r, s), product);
    EXPECT_EQ(q.add(r, s), r + s);
    EXPECT_EQ(q.sub(r, s), r - s);
    BigRat sum = r, scratch;
    q.add_product(sum, r, s, scratch);
    EXPECT_EQ(sum, r + product);
  }
  EXPECT_GT(counter.calls, 0u);
  // The generic fraction-free step over it is the step over Z.
  std::vector<std::vector<BigInt>> rows;
  for (int i = 0; i < 4; ++i) {
    rows.emplace_back();
    for (int j = 0; j < 4; ++j) rows.back().push_back(random_bits(state, i == j ? uint64_t{1} << 20 : 64));
  }
  EXPECT_EQ(bareiss_determinant(z, rows, &budget), bareiss_determinant(IntegerRing{}, rows));
  gmp_randclear(state);
}

TEST(PolledArithmetic, AStopDuringALargeOperationEndsIt) {
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, 76);
  // A gcd of 2^23-bit numbers takes a second or more; the third poll, made
  // while it runs, stops it.
  const BigInt a = random_bits(state, uint64_t{1} << 23), b = random_bits(state, uint64_t{1} << 23);
  CountingPoll counter{.stop_at = 3};
  auto helper = std::make_unique<PolledHelper>();
  Budget budget(Budget::kUnlimited, &CountingPoll::poll, &counter);
  budget.set_helper(helper.get());
  EXPECT_THROW(PolledIntegerRing(&budget).lcm(a, b), Interrupted);
  EXPECT_EQ(counter.calls, 3u);
  // The helper finishes the abandoned gcd alone. A second large operation
  // meanwhile waits for it, polling: a second stop is heard during the
  // wait, not after an operation run in place beside the abandoned one.
  EXPECT_FALSE(helper->available());
  CountingPoll second{.stop_at = 2};
  Budget other(Budget::kUnlimited, &CountingPoll::poll, &second);
  other.set_helper(helper.get());
  EXPECT_THROW(PolledIntegerRing(&other).mul(a, b), Interrupted);
  EXPECT_EQ(second.calls, 2u);
  // Without a stop the wait ends with the abandoned operation, and the
  // operation runs on the helper; at most one abandoned operation: the
  // helper's owner joins it.
  CountingPoll patient;
  Budget waiting(Budget::kUnlimited, &CountingPoll::poll, &patient);
  waiting.set_helper(helper.get());
  EXPECT_EQ(PolledIntegerRing(&waiting).mul(a, b), a * b);
  EXPECT_TRUE(helper->available());
  helper.reset();
  // Without a budget that polls, or without a helper, the same call runs in
  // place to its end.
  Budget silent;
  EXPECT_EQ(PolledIntegerRing(&silent).mul(a, b), a * b);
  CountingPoll third{.stop_at = 2};
  Budget no_helper(Budget::kUnlimited, &CountingPoll::poll, &third);
  EXPECT_EQ(PolledIntegerRing(&no_helper).mul(a, b), a * b);
  gmp_randclear(state);
}

// An operation abandoned on a stop and still running (here: until the test
// lets it end) keeps the helper; a later large call waits for it while
// polling, so its own stop ends it without running anything, and without a
// stop it runs on the helper once the abandoned one has ended.
TEST(PolledArithmetic, ASecondStopIsHeardWhileTheAbandonedOperationRuns) {
  std::atomic<bool> release{false};
  std::atomic<bool> second_ran{false};
  auto helper = std::make_unique<PolledHelper>();
  CountingPoll first{.stop_at = 2};
  Budget budget(Budget::kUnlimited, &CountingPoll::poll, &first);
  budget.set_helper(helper.get());
  const uint64_t large = kLargeOperandBits + 1;
  EXPECT_THROW(polled_call(&budget, large,
                           [&release] {
                             while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             return 1;
                           }),
               Interrupted);
  ASSERT_FALSE(helper->available());
  CountingPoll second{.stop_at = 3};
  Budget other(Budget::kUnlimited, &CountingPoll::poll, &second);
  other.set_helper(helper.get());
  EXPECT_THROW(polled_call(&other, large,
                           [&second_ran] {
                             second_ran.store(true);
                             return 2;
                           }),
               Interrupted);
  EXPECT_FALSE(second_ran.load());
  EXPECT_EQ(second.calls, 3u);
  // The same wait before a check of the memory left.
  EXPECT_THROW(await_helper(&other), Interrupted);
  std::thread releaser([&release] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.store(true);
  });
  CountingPoll patient;
  Budget waiting(Budget::kUnlimited, &CountingPoll::poll, &patient);
  waiting.set_helper(helper.get());
  EXPECT_EQ(polled_call(&waiting, large, [] { return 3; }), 3);
  releaser.join();
  EXPECT_TRUE(helper->available());
}

}  // namespace
}  // namespace quorvane
