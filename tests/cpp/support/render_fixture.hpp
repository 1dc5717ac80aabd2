// The printer tests' fixture: the shared expression fixture whose sums,
// products and negations are interned exactly as given (no sorting), so a
// case controls the stored order of terms and factors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/display.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane::testing {

struct RenderFixture : test::ExprFixture {
  // Stored exactly as given, where the shared builders would sort.
  ExprId add(std::vector<ExprId> terms) { return pool.intern(AddNode{std::move(terms)}); }
  ExprId mul(std::vector<ExprId> factors) { return pool.intern(MulNode{std::move(factors)}); }
  ExprId neg(ExprId e) { return mul({n(-1), e}); }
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
