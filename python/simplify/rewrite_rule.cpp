// quorvane.RewriteRule, make_rule, simplify_with and match_pattern: user
// rewrite rules with wildcards (symbols whose name starts with a lower-case
// letter) and the search for pattern matches.
//
// A RewriteRule keeps its pool object, so a rule made in one pool and applied
// in another raises PoolError instead of reading foreign ids. simplify_with
// bounds the firings of user rules (a rule list that rewrites forever ends in
// ValueError); match_pattern reports at most the matcher's cap of matches.
#include "python/binding/args.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "core/pattern/matcher.hpp"
#include "python/simplify/derived_result.hpp"
#include "core/simplify/engine.hpp"
#include "core/simplify/pattern_rule.hpp"
#include "python/simplify/registration.hpp"

namespace quorvane::py {

namespace {

struct RewriteRuleObject {
  PyObject_HEAD
  PyObject* pool;
  ExprId lhs;
  ExprId rhs;
};

PyTypeObject* g_rule_type = nullptr;

void rule_dealloc(PyObject* self) {
  Py_XDECREF(reinterpret_cast<RewriteRuleObject*>(self)->pool);
  free_instance(self);
}

#define QV_FAST(fn) PyObject* fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

const Param kMakeRuleParams[] = {{"lhs"}, {"rhs"}};
const Signature kMakeRuleSig{"make_rule", nullptr, SigKind::Function, kMakeRuleParams,
                             "A rewrite rule lhs -> rhs; symbols whose name starts with a lower-case letter are "
                             "wildcards."};
QV_FAST(py_make_rule) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kMakeRuleSig, args, nargs, kwnames);
    ExprObject* lhs = expr_arg(a[0], "lhs");
    ExprId rhs = expr_arg_in(a[1], "rhs", lhs->pool);
    auto* obj = alloc_instance<RewriteRuleObject>(rewrite_rule_type());
    Py_INCREF(lhs->pool);
    obj->pool = lhs->pool;
    obj->lhs = lhs->id;
    obj->rhs = rhs;
    return reinterpret_cast<PyObject*>(obj);
  });
}

// The rules of a sequence (not a str), in order, each of `pool_object`.
RuleList rule_list_arg(PyObject* value, PyObject* pool_object) {
  RuleList rules;
  for_each_sequence_item(value, "rules", [&](PyObject* item) {
    if (!PyObject_TypeCheck(item, rewrite_rule_type())) throw_conversion_error(item, "RewriteRule");
    auto* r = reinterpret_cast<RewriteRuleObject*>(item);
    if (r->pool != pool_object) throw_pool_mismatch();
    rules.push_back(std::make_unique<PatternRule>(r->lhs, r->rhs));
  });
  return rules;
}

const Param kSimplifyWithParams[] = {{"expr"}, {"rules"}};
const Signature kSimplifyWithSig{"simplify_with", nullptr, SigKind::Function, kSimplifyWithParams,
                                 "Rewrite with the given RewriteRules only, children first, to a fixpoint. "
                                 "Rules that keep rewriting (more than 1000 rewrites at one node or 1000000 in "
                                 "all) raise ValueError."};
QV_FAST(py_simplify_with) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kSimplifyWithSig, args, nargs, kwnames);
    ExprObject* e = expr_arg(a[0], "expr");
    RuleList rules = rule_list_arg(a[1], e->pool);
    SimplifyConfig config;
    config.firing_limits = kUserRuleFiringLimits;
    DerivedResult r = simplify_with(e->id, core_pool_of(e), rules, std::move(config));
    return make_derived_result(e->pool, std::move(r)).release();
  });
}

const Param kMatchParams[] = {{"pattern_expr"}, {"expr"}, {"wildcards", "True", true}};
const Signature kMatchSig{"match_pattern", nullptr, SigKind::Function, kMatchParams,
                          "Every match of the pattern inside expr, in pre-order, as dicts from wildcard name to "
                          "Expr; Add and Mul operands match in any order. At most 100000 matches are reported."};
QV_FAST(py_match_pattern) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<3> a(kMatchSig, args, nargs, kwnames);
    ExprObject* p = expr_arg(a[0], "pattern_expr");
    ExprId e = expr_arg_in(a[1], "expr", p->pool);
    bool wildcards = a[2] != nullptr ? bool_arg(a[2], "wildcards") : true;
    std::vector<Bindings> matches = match_pattern(p->id, e, core_pool_of(p), wildcards);
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(matches.size())));
    for (size_t i = 0; i < matches.size(); ++i) {
      PyRef d = PyRef::checked(PyDict_New());
      for (const auto& [name, id] : matches[i]) {
        if (PyDict_SetItem(d.get(), py_str(name).get(), make_expr(p->pool, id).get()) < 0) throw PythonErrorSet{};
      }
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), d.release());
    }
    return list.release();
  });
}

}  // namespace

void add_pattern_function(ModuleBuilder& m, std::string_view name) {
  if (name == "make_rule") return m.add_function(kMakeRuleSig, py_make_rule);
  if (name == "simplify_with") return m.add_function(kSimplifyWithSig, py_simplify_with);
  if (name == "match_pattern") return m.add_function(kMatchSig, py_match_pattern);
  contract_fail("add_simplify_function: unknown function " + std::string(name));
}

PyTypeObject* rewrite_rule_type() {
  if (g_rule_type != nullptr) return g_rule_type;
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(rule_dealloc)},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.RewriteRule", sizeof(RewriteRuleObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"RewriteRule", nullptr, nullptr, &type_spec};
  return class_type(cls, g_rule_type);
}

}  // namespace quorvane::py
