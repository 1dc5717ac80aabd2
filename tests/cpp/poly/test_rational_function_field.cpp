// The field's operations on coefficients of millions of bits (a series at a
// point of 2^(10^7) + 1 holds powers of it): the same values whether they
// run in place or, under a budget that polls, on the helper thread, and a
// stop asked for while one runs ends it with Interrupted without waiting
// for its gcds.
#include <gtest/gtest.h>

#include <gmp.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/base/polled_call.hpp"
#include "core/poly/rational_function_field.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// A poll that never stops the computation: the budget polls, so large
// operations go to the helper.
bool never_stop(void*) { return false; }

class RationalFunctionFieldTest : public test::ExprFixture {
 protected:
  RationalFunctionFieldTest() : field({x, y}) { gmp_randinit_default(state); }
  ~RationalFunctionFieldTest() override { gmp_randclear(state); }

  BigInt random_bits(uint64_t bits) {
    BigInt out;
    mpz_urandomb(out.get_mutable(), state, bits);
    mpz_setbit(out.get_mutable(), 0);
    return out;
  }
  // (a·x + b·y + c) / d over the field's variables: random odd numbers,
  // taken as they are (making them lowest terms costs what the operations
  // cost).
  RationalFunction element(uint64_t bits) {
    const MultiPoly n = MultiPoly::from_terms({x, y}, {{{1}, random_bits(bits)}, {{0, 1}, random_bits(bits)},
                                                       {{}, random_bits(bits)}});
    return RationalFunction::from_lowest_terms(n, MultiPoly::from_terms({x, y}, {{{}, random_bits(bits)}}));
  }

  RationalFunctionField field;
  gmp_randstate_t state;
};

TEST_F(RationalFunctionFieldTest, LargeOperationsOnTheHelperGiveThePlainValues) {
  gmp_randseed_ui(state, 81);
  PolledHelper helper;
  Budget budget(Budget::kUnlimited, &never_stop, nullptr);
  budget.set_helper(&helper);
  const CurrentBudgetScope scope(&budget);
  // Below and above kLargeOperandBits of work: in place, then heard.
  for (uint64_t bits : {uint64_t{1000}, uint64_t{1} << 16}) {
    SCOPED_TRACE(bits);
    const RationalFunction a = element(bits), b = element(bits);
    // A polynomial and a small monomial: linear, in place at any size.
    const RationalFunction p = RationalFunction::make(a.numerator(), MultiPoly::constant({x, y}, 1));
    const RationalFunction k = field.from_i64(3);
    const auto same = [this](const RationalFunction& got, const RationalFunction& want) {
      EXPECT_TRUE(field.eq(got, want));
      EXPECT_EQ(got.debug_string(), want.debug_string());
    };
    same(field.add(a, b), RationalFunction::add(a, b));
    same(field.sub(a, b), RationalFunction::sub(a, b));
    same(field.mul(a, b), RationalFunction::mul(a, b));
    same(*field.inv(a), RationalFunction::make(a.denominator(), a.numerator()));
    same(field.add(p, p), RationalFunction::add(p, p));
    same(field.mul(p, k), RationalFunction::mul(p, k));
    // a·(1/a) is 1 through the helper's copies and back.
    EXPECT_TRUE(field.eq(field.mul(a, *field.inv(a)), field.one()));
  }
}

// Answers "stop" from a moment on, and notes when it first did.
struct StopAfter {
  std::chrono::steady_clock::time_point from;
  std::optional<std::chrono::steady_clock::time_point> stopped;
  static bool poll(void* self) {
    auto* p = static_cast<StopAfter*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (now < p->from) return false;
    if (!p->stopped) p->stopped = now;
    return true;
  }
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST_F(RationalFunctionFieldTest, AStopDuringALargeOperationEndsIt) {
  gmp_randseed_ui(state, 82);
  // The sum's contents are gcds of its 2^21-bit coefficients, each a single
  // GMP call of tenths of a second; polled between them only, a stop asked
  // for during one was heard when it ended.
  const RationalFunction a = element(uint64_t{1} << 20), b = element(uint64_t{1} << 20);
  const auto gcd_started = std::chrono::steady_clock::now();
  const BigInt common = BigInt::gcd(a.numerator().coeff(0) * b.denominator().coeff(0),
                               b.numerator().coeff(0) * a.denominator().coeff(0));
  const double one_gcd = seconds_since(gcd_started);
  ASSERT_FALSE(common.is_zero());
  StopAfter stop{std::chrono::steady_clock::now() + std::chrono::milliseconds(30), std::nullopt};
  auto helper = std::make_unique<PolledHelper>();
  Budget budget(Budget::kUnlimited, &StopAfter::poll, &stop);
  budget.set_helper(helper.get());
  {
    const CurrentBudgetScope scope(&budget);
    EXPECT_THROW(field.add(a, b), Interrupted);
  }
  ASSERT_TRUE(stop.stopped.has_value());
  // Heard within a poll of the helper's caller, not after the gcd.
  EXPECT_LT(seconds_since(stop.from), one_gcd / 2) << "one gcd takes " << one_gcd << " s";
  // The helper's owner waits for the abandoned operation.
  helper.reset();
}

}  // namespace
}  // namespace quorvane
