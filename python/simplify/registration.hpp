// The simplification surface of the module: its functions and the RewriteRule
// class, each registered by module.cpp at its place of the fixed order.
#pragma once

#include <string_view>

#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

// Adds the simplification function `name` ("simplify", "match_pattern", ...);
// an unknown name is a contract violation.
void add_simplify_function(ModuleBuilder& m, std::string_view name);

// A rewrite rule lhs -> rhs of one pool object.
struct RuleValue {
  PyRef pool;
  ExprId lhs;
  ExprId rhs;
};

struct RewriteRuleClass {
  static constexpr const char* name = "RewriteRule";
  using Value = RuleValue;
  static ClassDef definition();
};
using PyRewriteRule = PyClass<RewriteRuleClass>;

}  // namespace quorvane::py
