// A pool with short builders of relations, connectives and quantifiers,
// shared by the logic and real-algebra tests. Polynomial sides are parsed
// ("x^2 - 2"), so symbols are Real and commutative.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/kernel/pool.hpp"
#include "core/logic/formula.hpp"
#include "core/parse/parser.hpp"

namespace quorvane::test {

// Builders return ids in the fixture's one pool, and texts are parsed against its one symbol
// table, so parts built by separate calls can be combined. A test nests relations, connectives and
// quantifiers into one ExprId, then passes it to read() for a Formula.
class FormulaFixture : public ::testing::Test {
 protected:
  ExprPool pool;
  SymbolTable names;

  ExprId e(std::string_view text) { return parse_expr(text, pool, names); }
  ExprId q(int64_t num, int64_t den) { return pool.rational(BigInt(num), BigInt(den)); }
  ExprId rel(PredicateKind k, ExprId lhs, ExprId rhs) { return pool.predicate(k, {lhs, rhs}); }
  // Parses both sides, then hands over to the id overload; the six named relations below come
  // through here.
  ExprId rel(PredicateKind k, std::string_view lhs, std::string_view rhs) { return rel(k, e(lhs), e(rhs)); }
  ExprId lt(std::string_view a, std::string_view b) { return rel(PredicateKind::Lt, a, b); }
  ExprId le(std::string_view a, std::string_view b) { return rel(PredicateKind::Le, a, b); }
  ExprId gt(std::string_view a, std::string_view b) { return rel(PredicateKind::Gt, a, b); }
  ExprId ge(std::string_view a, std::string_view b) { return rel(PredicateKind::Ge, a, b); }
  ExprId eq(std::string_view a, std::string_view b) { return rel(PredicateKind::Eq, a, b); }
  ExprId ne(std::string_view a, std::string_view b) { return rel(PredicateKind::Ne, a, b); }
  // The bound variable is parsed like any other text, with the same table as the body: all("x",
  // gt("x^2", "-1")).
  ExprId all(std::string_view var, ExprId body) { return pool.forall(e(var), body); }
  ExprId some(std::string_view var, ExprId body) { return pool.exists(e(var), body); }
  ExprId both(ExprId a, ExprId b) { return pool.pred_and({a, b}); }
  ExprId either(ExprId a, ExprId b) { return pool.pred_or({a, b}); }
  ExprId no(ExprId a) { return pool.pred_not(a); }

  Formula read(ExprId id) {
    FormulaReading r = formula_from_expr(pool, id);
    // A failed reading is recorded as a non-fatal failure with its reason, and the constant false
    // is returned, so the test runs on with a rooted formula instead of dereferencing an empty
    // optional.
    if (!r.formula) {
      ADD_FAILURE() << "not a formula: " << r.failure;
      Formula f;
      f.set_root(f.make_false());
      return f;
    }
    return std::move(*r.formula);
  }
};

}  // namespace quorvane::test
