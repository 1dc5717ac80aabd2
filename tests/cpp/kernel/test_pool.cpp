#include <gtest/gtest.h>

#include "kernel/pool.hpp"

namespace quorvane {
namespace {

TEST(ExprPool, FreshPoolIsEmpty) {
  ExprPool pool;
  EXPECT_EQ(pool.len(), 0u);
  EXPECT_TRUE(pool.is_empty());
}

}  // namespace
}  // namespace quorvane
