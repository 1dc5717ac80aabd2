// A pool with three symbols and short expression builders, shared by the
// polynomial tests that start from expressions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane::test {

class PolyExprFixture : public ::testing::Test {
 protected:
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  ExprId z = pool.symbol("z", Domain::Real);

  ExprId n(int64_t v) { return pool.integer_i64(v); }
  ExprId big(const std::string& text) { return pool.integer(*BigInt::from_string(text)); }
  ExprId pw(ExprId b, ExprId e) { return pool.pow(b, e); }
  ExprId add(std::vector<ExprId> t) { return pool.add(std::move(t)); }
  ExprId mul(std::vector<ExprId> f) { return pool.mul(std::move(f)); }
};

}  // namespace quorvane::test
