// The polynomial tests' name for the shared expression fixture
// (expr_fixture.hpp): a pool with x, y and z and the builders n, big, pw, add
// and mul among the others.
#pragma once

#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane::test {

using PolyExprFixture = ExprFixture;

}  // namespace quorvane::test
