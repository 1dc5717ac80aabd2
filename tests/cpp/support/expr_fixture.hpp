// The expression fixture the C++ tests share: a pool, the Real symbols x, y
// and z, and short builders of numbers, sums, products, powers and calls.
//
// The builders go through the pool's constructors, so sums are stored sorted
// and commuting factors too; a test that needs a node exactly as written
// interns it itself (the printer tests' RenderFixture does). Module fixtures
// derive from these and add only their own helpers:
// - ExprBuilders: the pool and the builders, no symbol (a fixture whose own
//   symbols must come first, as the model tests' t does);
// - ExprsXyz: those with x, y and z made first, in that order, so their ids
//   are the pool's first and every node a test makes comes after them;
// - ExprFixture: ExprsXyz as a GoogleTest fixture (TEST_F).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/kernel/derivation.hpp"
#include "core/kernel/pool.hpp"
#include "core/render/display.hpp"

namespace quorvane::test {

struct ExprBuilders {
  ExprPool pool;

  ExprId sym(std::string_view name) { return pool.symbol(name, Domain::Real); }
  ExprId n(int64_t v) { return pool.integer_i64(v); }
  ExprId q(int64_t num, int64_t den) { return pool.rational(BigInt(num), BigInt(den)); }
  ExprId big(std::string_view decimal) { return pool.integer(*BigInt::from_string(decimal)); }
  ExprId flt(double v, uint32_t prec = 53) { return pool.float_(v, prec); }
  ExprId add(std::vector<ExprId> terms) { return pool.add(std::move(terms)); }
  ExprId mul(std::vector<ExprId> factors) { return pool.mul(std::move(factors)); }
  ExprId neg(ExprId e) { return pool.mul({n(-1), e}); }
  ExprId sub(ExprId a, ExprId b) { return add({a, neg(b)}); }
  ExprId pw(ExprId base, ExprId exponent) { return pool.pow(base, exponent); }
  ExprId fn(std::string_view name, std::vector<ExprId> args) { return pool.func(std::string(name), std::move(args)); }

  std::string text(ExprId e) const { return to_plain(pool, e); }
  // The rules a derivation fired, in order.
  static std::vector<std::string> rule_names(const DerivedResult& r) {
    std::vector<std::string> out;
    for (const auto& s : r.log.steps()) out.push_back(s.rule);
    return out;
  }
};

struct ExprsXyz : ExprBuilders {
  ExprId x = sym("x");
  ExprId y = sym("y");
  ExprId z = sym("z");
};

class ExprFixture : public ::testing::Test, public ExprsXyz {};

}  // namespace quorvane::test
