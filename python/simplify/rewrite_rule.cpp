// quorvane.RewriteRule, make_rule, simplify_with and match_pattern: user
// rewrite rules with wildcards (symbols whose name starts with a lower-case
// letter) and the search for pattern matches.
//
// A RewriteRule keeps its pool object, so a rule made in one pool and applied
// in another raises PoolError instead of reading foreign ids. simplify_with
// bounds the firings of user rules (a rule list that rewrites forever ends in
// ValueError); match_pattern reports at most the matcher's cap of matches.
#include "core/pattern/matcher.hpp"
#include "core/simplify/engine.hpp"
#include "core/simplify/pattern_rule.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/simplify/derived_result.hpp"
#include "python/simplify/registration.hpp"

namespace quorvane::py {

namespace {

constexpr Param kMakeRuleParams[] = {{"lhs"}, {"rhs"}};
constexpr Signature kMakeRuleSig{"make_rule", nullptr, SigKind::Function, kMakeRuleParams,
                                 "A rewrite rule lhs -> rhs; symbols whose name starts with a lower-case letter are "
                                 "wildcards, and every wildcard of rhs must occur in lhs (ValueError otherwise)."};
PyRef py_make_rule(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& lhs = expr_arg(st, a[0], "lhs");
  ExprId rhs = expr_arg_in(st, a[1], "rhs", pool_of(lhs));
  // A wildcard the left side never binds would come out of the rule as a
  // plain symbol.
  if (std::optional<std::string> name = unbound_wildcard(lhs.value.id, rhs, core_pool_of(lhs))) {
    throw_value_error("make_rule: the wildcard '" + *name +
                      "' of rhs does not occur in lhs, so no match binds it; use it in lhs, or a name that "
                      "starts with an upper-case letter for a plain symbol");
  }
  return PyRewriteRule::wrap(st, RuleValue{PyRef::borrow(pool_of(lhs)), lhs.value.id, rhs});
}

// The rules of a sequence (not a str), in order, each of `pool_object`.
RuleList rule_list_arg(ModuleState& st, PyObject* value, PyObject* pool_object) {
  RuleList rules;
  for_each_sequence_item(value, "rules", [&](PyObject* item) {
    const RuleValue& r = PyRewriteRule::item(st, item).value;
    if (r.pool.get() != pool_object) throw_pool_mismatch();
    rules.push_back(std::make_unique<PatternRule>(r.lhs, r.rhs));
  });
  return rules;
}

constexpr Param kSimplifyWithParams[] = {{"expr"}, {"rules"}};
constexpr Signature kSimplifyWithSig{"simplify_with", nullptr, SigKind::Function, kSimplifyWithParams,
                                     "Rewrite with the given RewriteRules only, children first, to a fixpoint. "
                                     "Rules that keep rewriting (more than 1000 rewrites at one node or 1000000 in "
                                     "all) raise ValueError."};
PyRef py_simplify_with(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  RuleList rules = rule_list_arg(st, a[1], pool_of(e));
  SimplifyConfig config;
  config.firing_limits = kUserRuleFiringLimits;
  DerivedResult r = simplify_with(e.value.id, core_pool_of(e), rules, std::move(config), &st.interrupt);
  return make_derived_result(st, pool_of(e), std::move(r));
}

constexpr Param kMatchParams[] = {{"pattern_expr"}, {"expr"}, {"wildcards", "True", true}};
constexpr Signature kMatchSig{"match_pattern", nullptr, SigKind::Function, kMatchParams,
                              "Every match of the pattern inside expr, in pre-order, as dicts from wildcard name to "
                              "Expr; Add and Mul operands match in any order. At most 100000 matches are reported."};
PyRef py_match_pattern(ModuleState& st, const BoundArgs<3>& a) {
  ExprObject& p = expr_arg(st, a[0], "pattern_expr");
  ExprId e = expr_arg_in(st, a[1], "expr", pool_of(p));
  bool wildcards = a[2] != nullptr ? bool_arg(a[2], "wildcards") : true;
  std::vector<Bindings> matches = match_pattern(p.value.id, e, core_pool_of(p), wildcards);
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(matches.size())));
  for (size_t i = 0; i < matches.size(); ++i) {
    PyRef d = PyRef::checked(PyDict_New());
    for (const auto& [name, id] : matches[i]) {
      if (PyDict_SetItem(d.get(), py_str(name).get(), make_expr(st, pool_of(p), id).get()) < 0) {
        throw PythonErrorSet{};
      }
    }
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), d.release());
  }
  return list;
}

}  // namespace

void add_pattern_function(ModuleBuilder& m, std::string_view name) {
  if (name == "make_rule") return m.add_function(function<kMakeRuleSig, py_make_rule>());
  if (name == "simplify_with") return m.add_function(function<kSimplifyWithSig, py_simplify_with>());
  if (name == "match_pattern") return m.add_function(function<kMatchSig, py_match_pattern>());
  contract_fail("add_simplify_function: unknown function " + std::string(name));
}

ClassDef RewriteRuleClass::definition() { return {}; }

}  // namespace quorvane::py
