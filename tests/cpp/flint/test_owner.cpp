// The owner template: what each FLINT owner may do follows from its
// primitives, moves leave a valid value, copies are deep, and the operator
// families agree in their copying and consuming forms. Run under ASan, these
// also show each value initialised and cleared once.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "core/flint/integer.hpp"
#include "core/flint/mat.hpp"
#include "core/flint/mpoly.hpp"
#include "core/flint/nmod_poly.hpp"
#include "core/flint/poly.hpp"
#include "core/flint/rat_mat.hpp"
#include "core/flint/rat_poly.hpp"

namespace quorvane {
namespace {

template <class T, bool Copy, bool Move, bool CopyAssign, bool MoveAssign>
constexpr bool kAbilities = std::is_copy_constructible_v<T> == Copy && std::is_move_constructible_v<T> == Move &&
                            std::is_copy_assignable_v<T> == CopyAssign &&
                            std::is_move_assignable_v<T> == MoveAssign &&
                            (!Move || std::is_nothrow_move_constructible_v<T>) &&
                            (!MoveAssign || std::is_nothrow_move_assignable_v<T>);

// Values: every operation. Shaped values (a modulus, a shape): copied and
// moved, never assigned. Scratch lists and contexts: neither.
static_assert(kAbilities<FlintInteger, true, true, true, true>);
static_assert(kAbilities<FlintPoly, true, true, true, true>);
static_assert(kAbilities<FlintRatPoly, true, true, true, true>);
static_assert(kAbilities<FlintMpoly, true, true, true, true>);
static_assert(kAbilities<NmodPoly, true, true, false, false>);
static_assert(kAbilities<FlintMat, true, true, false, false>);
static_assert(kAbilities<FlintRatMat, false, true, false, false>);
static_assert(kAbilities<FlintPolyFactor, false, false, false, false>);
static_assert(kAbilities<NmodPolyFactor, false, false, false, false>);
static_assert(kAbilities<FlintMpolyCtx, false, false, false, false>);
static_assert(std::is_nothrow_default_constructible_v<FlintInteger> &&
              std::is_nothrow_default_constructible_v<FlintPoly> &&
              std::is_nothrow_default_constructible_v<FlintRatPoly>);

FlintInteger value_of(FlintInteger*, int64_t k) { return FlintInteger::from_i64(k * 1000003 - 7); }
FlintPoly value_of(FlintPoly*, int64_t k) { return FlintPoly::from_i64_coeffs({k, -3, 0, k + 1}); }
FlintRatPoly value_of(FlintRatPoly*, int64_t k) {
  const BigRat c[] = {BigRat(BigInt(k), BigInt(3)), BigRat(BigInt(-1), BigInt(7)), BigRat(BigInt(k + 2))};
  return FlintRatPoly::from_rationals(c);
}

template <class T>
class FlintValue : public ::testing::Test {
 protected:
  static T make(int64_t k) { return value_of(static_cast<T*>(nullptr), k); }
};
using Values = ::testing::Types<FlintInteger, FlintPoly, FlintRatPoly>;
TYPED_TEST_SUITE(FlintValue, Values);

TYPED_TEST(FlintValue, CopiesAreDeepAndMovesLeaveTheZeroValue) {
  const TypeParam zero;
  TypeParam a = this->make(5);
  TypeParam copy = a;
  EXPECT_TRUE(copy == a);
  copy = copy * this->make(2);  // changing the copy leaves the original
  EXPECT_TRUE(a == this->make(5));
  EXPECT_FALSE(copy == a);
  TypeParam moved = std::move(a);
  EXPECT_TRUE(moved == this->make(5));
  EXPECT_TRUE(a == zero);  // NOLINT: a moved-from owner is a valid zero
  a = moved;               // and can be assigned again
  EXPECT_TRUE(a == moved);
  const TypeParam& self = a;
  a = self;  // self-assignment keeps the value
  EXPECT_TRUE(a == this->make(5));
  TypeParam b = this->make(9);
  b = std::move(a);
  EXPECT_TRUE(b == this->make(5));
}

TYPED_TEST(FlintValue, ConsumingOperatorsAgreeWithCopyingOnes) {
  for (int64_t i = -2; i <= 2; ++i) {
    for (int64_t j = -2; j <= 2; ++j) {
      const TypeParam x = this->make(i), y = this->make(j);
      EXPECT_TRUE(TypeParam(x) * y == x * y) << i << " " << j;
      EXPECT_TRUE(TypeParam(x) - y == x - y) << i << " " << j;
      // (x - y) + y = x wherever + exists.
      if constexpr (requires { x + y; }) {
        EXPECT_TRUE(TypeParam(x) + y == x + y) << i << " " << j;
        EXPECT_TRUE((x - y) + y == x) << i << " " << j;
      }
    }
  }
}

TEST(FlintOwner, ShapedValuesKeepTheirShapeThroughCopiesAndMoves) {
  NmodPoly p(7);
  p.set_coeff(3, 12);
  const NmodPoly copy = p;
  NmodPoly moved = std::move(p);
  EXPECT_EQ(copy.modulus(), 7u);
  EXPECT_EQ(copy.coeff(3), 5u);
  EXPECT_EQ(moved.coeff(3), 5u);
  EXPECT_EQ(p.modulus(), 7u);  // NOLINT: the source keeps its modulus, empty
  EXPECT_TRUE(p.is_zero());
  FlintMat m(2, 3);
  m.set_entry(1, 2, FlintInteger::from_i64(-4));
  const FlintMat mcopy = m;
  FlintMat mmoved = std::move(m);
  EXPECT_TRUE(mcopy == mmoved);
  EXPECT_EQ(mcopy.entry(1, 2).to_i64(), -4);
  EXPECT_FALSE(mcopy == FlintMat(3, 2));
  EXPECT_TRUE(FlintMat(2, 3) == FlintMat(2, 3));
}

TEST(FlintOwner, MultivariateValuesStayWithTheirContext) {
  const MpolyCtxRef two = FlintMpolyCtx::create(2), three = FlintMpolyCtx::create(3);
  FlintMpoly a = FlintMpoly::add(FlintMpoly::gen(two, 1), FlintMpoly::constant(two, BigInt(4)));
  FlintMpoly b = FlintMpoly::mul(FlintMpoly::gen(three, 2), FlintMpoly::gen(three, 0));
  const FlintMpoly b_before = b;
  a = b;  // copy assignment takes the source's context with its value
  EXPECT_EQ(a.nvars(), 3u);
  EXPECT_EQ(a.ctx(), three);
  EXPECT_TRUE(a == b_before);
  FlintMpoly c = FlintMpoly::gen(two, 0);
  c = std::move(a);  // and so does move assignment
  EXPECT_EQ(c.nvars(), 3u);
  EXPECT_TRUE(c == b_before);
  EXPECT_EQ(a.nvars(), 2u);  // NOLINT: the source holds the old value and context
  EXPECT_TRUE(a == FlintMpoly::gen(two, 0));
  FlintMpoly moved = std::move(c);
  EXPECT_TRUE(c.is_zero());  // NOLINT: a moved-from polynomial is zero on its context
  EXPECT_EQ(c.nvars(), 3u);
  EXPECT_EQ(moved.total_degree(), 2u);
}

}  // namespace
}  // namespace quorvane
