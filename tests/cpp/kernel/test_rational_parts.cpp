// rational_parts_written: which parts a reader is asked of, and how its
// answers are written back. The reader here is a table of the parts it
// knows, so each row shows whether a part was asked whole, with the other
// free operands of its sum or product, or not at all.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/kernel/queries.hpp"
#include "core/kernel/rational_parts.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class RationalParts : public test::ExprFixture {
 protected:
  ExprId a = sym("a"), b = sym("b");
  std::map<ExprId, BigRat> known;
  std::set<ExprId> asked;
  ExprId written(ExprId e) {
    return rational_parts_written(pool, e, x, [&](ExprId id) -> std::optional<BigRat> {
      asked.insert(id);
      auto it = known.find(id);
      return it == known.end() ? std::nullopt : std::optional<BigRat>(it->second);
    });
  }
};

TEST_F(RationalParts, FreePartsWholeAndTogether) {
  const ExprId aa = pool.mul({a, a});
  known[aa] = BigRat::from_i64(3);
  // A whole part free of x, inside a product with x.
  EXPECT_EQ(written(pool.mul({aa, x})), pool.mul({n(3), x}));
  // The free factors of a product taken together: a·a beside x.
  known.clear();
  asked.clear();
  known[pool.mul({a, b})] = BigRat(BigInt(1), BigInt(2));
  EXPECT_EQ(written(pool.mul({a, b, x})), pool.mul({x, pool.rational_i32(1, 2)}));
  // The free terms of a sum together; numbers are not asked about.
  known.clear();
  asked.clear();
  known[pool.add({a, b})] = BigRat::from_i64(-1);
  EXPECT_EQ(written(pool.add({a, b, pool.pow(x, n(2))})), pool.add({pool.pow(x, n(2)), n(-1)}));
  EXPECT_EQ(written(pool.add({n(5), x})), pool.add({n(5), x}));
  EXPECT_FALSE(asked.contains(n(5)));
  // What the reader does not read stays, and so does every part with x.
  known.clear();
  const ExprId e = pool.add({pool.mul({a, x}), pool.func("sin", {pool.add({x, b})})});
  EXPECT_EQ(written(e), e);
  EXPECT_FALSE(asked.contains(e));
}

}  // namespace
}  // namespace quorvane
