// The expression fixture with the infix parser: e("sin(x) + y") is the
// expression as the parser reads it, over the fixture's x, y and z and any
// symbol a test adds to `names` first.
#pragma once

#include <string_view>

#include "core/parse/parser.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane::test {

class ParsedExprFixture : public ExprFixture {
 protected:
  SymbolTable names{{"x", x}, {"y", y}, {"z", z}};
  ExprId e(std::string_view text) { return parse_expr(text, pool, names); }
};

}  // namespace quorvane::test
