// A pool with a few symbols and short builders for the printer tests. The
// builders intern nodes exactly as given (no sorting), so a case controls the
// stored order of terms and factors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/display.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane::testing {

struct RenderFixture : ::testing::Test {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  ExprId z = pool.symbol("z", Domain::Real);

  ExprId sym(const char* name) { return pool.symbol(name, Domain::Real); }
  ExprId num(int64_t v) { return pool.integer_i64(v); }
  ExprId big(const char* decimal) { return pool.integer(*BigInt::from_string(decimal)); }
  ExprId rat(int64_t p, int64_t q) { return pool.rational(BigInt(p), BigInt(q)); }
  ExprId flt(double v) { return pool.float_(v, 53); }
  ExprId add(std::vector<ExprId> terms) { return pool.intern(AddNode{std::move(terms)}); }
  ExprId mul(std::vector<ExprId> factors) { return pool.intern(MulNode{std::move(factors)}); }
  ExprId pow(ExprId b, ExprId e) { return pool.pow(b, e); }
  ExprId fn(const char* name, std::vector<ExprId> args) { return pool.func(name, std::move(args)); }
  ExprId neg(ExprId e) { return mul({num(-1), e}); }
};

// A table of (expression, exact text) rows; a failure names the row by its
// plain-text form.
using RenderTable = std::vector<std::pair<ExprId, std::string>>;

template <class Render>
void expect_renders(const ExprPool& pool, const RenderTable& table, Render render) {
  for (const auto& [id, expected] : table) {
    EXPECT_EQ(render(pool, id), expected) << "for " << to_plain(pool, id);
  }
}

}  // namespace quorvane::testing
