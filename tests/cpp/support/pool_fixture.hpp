// A pool with the symbols x and y and a few node makers: the fixture of the
// tests that build expressions by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane::testing {

class PoolTest : public ::testing::Test {
 protected:
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  ExprId num(int64_t v) { return pool.integer_i64(v); }
  ExprId big(const std::string& digits) { return pool.integer(*BigInt::from_string(digits)); }
  ExprId fn(const char* name, std::vector<ExprId> args) { return pool.func(name, std::move(args)); }
};

}  // namespace quorvane::testing
