// The rule-based simplification functions: each runs one rule list on one
// expression and returns a DerivedResult of the expression's pool object.
#include <cstring>
#include <functional>

#include "python/binding/args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/simplify/derived_result.hpp"
#include "core/simplify/engine.hpp"
#include "python/simplify/registration.hpp"
#include "core/simplify/rulesets.hpp"

namespace quorvane::py {

// Defined in rewrite_rule.cpp.
void add_pattern_function(ModuleBuilder& m, std::string_view name);

namespace {

#define QV_FAST(fn) PyObject* fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

using Simplifier = DerivedResult (*)(ExprId, ExprPool&);

const Param kExprParam[] = {{"expr"}};

// Binds `expr`, runs the simplifier, wraps the result.
PyObject* run_simplifier(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         Simplifier simplifier) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(sig, args, nargs, kwnames);
    ExprObject* e = expr_arg(a[0], "expr");
    DerivedResult r = simplifier(e->id, core_pool_of(e));
    return make_derived_result(e->pool, std::move(r)).release();
  });
}

DerivedResult with_list(ExprId id, ExprPool& pool, RuleList rules) {
  return simplify_with(id, pool, rules, SimplifyConfig{});
}

DerivedResult run_default(ExprId id, ExprPool& pool) { return simplify(id, pool); }
DerivedResult run_expanded(ExprId id, ExprPool& pool) { return simplify_expanded(id, pool); }
DerivedResult run_collect(ExprId id, ExprPool& pool) { return with_list(id, pool, rules_for_config({})); }
DerivedResult run_trig(ExprId id, ExprPool& pool) { return with_list(id, pool, trig_rules()); }
DerivedResult run_log_exp(ExprId id, ExprPool& pool) { return with_list(id, pool, log_exp_rules()); }
DerivedResult run_with_appended(ExprId id, ExprPool& pool, RuleList extra) {
  RuleList rules = rules_for_config({});
  for (auto& r : extra) rules.push_back(std::move(r));
  return with_list(id, pool, std::move(rules));
}
DerivedResult run_pauli(ExprId id, ExprPool& pool) { return run_with_appended(id, pool, pauli_rules()); }
DerivedResult run_clifford(ExprId id, ExprPool& pool) {
  return run_with_appended(id, pool, clifford_orthogonal_rules());
}

#define QV_SIMPLIFIER(fn, pyname, doc, runner)                                  \
  const Signature k_##fn##_sig{pyname, nullptr, SigKind::Function, kExprParam, doc}; \
  QV_FAST(fn) { return run_simplifier(k_##fn##_sig, args, nargs, kwnames, runner); }

QV_SIMPLIFIER(py_simplify, "simplify",
              "Simplify with the default arithmetic rules; returns a DerivedResult whose log names every rewrite.",
              run_default)
QV_SIMPLIFIER(py_simplify_par, "simplify_par",
              "Parallel variant of ``simplify``; runs the same computation and returns the same result.",
              run_default)
QV_SIMPLIFIER(py_simplify_expanded, "simplify_expanded",
              "Simplify with the default rules plus distribution of products over sums (``expand_mul``) "
              "and of integer powers of sums (``expand_pow``).",
              run_expanded)
QV_SIMPLIFIER(py_collect_like_terms, "collect_like_terms",
              "Collect like terms and like factors with the default rules (the same result as ``simplify``).",
              run_collect)
QV_SIMPLIFIER(py_simplify_trig, "simplify_trig",
              "Apply the trigonometric rules alone: sin_neg, cos_neg, tan_expand, sin_sq_plus_cos_sq.", run_trig)
QV_SIMPLIFIER(py_simplify_log_exp, "simplify_log_exp",
              "Apply the log/exp rules alone: log_of_exp, exp_of_log, log_of_product, log_of_pow "
              "(the last two record that their arguments must be positive).",
              run_log_exp)
QV_SIMPLIFIER(py_simplify_pauli, "simplify_pauli",
              "The default rules followed by the Pauli product table of the symbols sx, sy, sz.", run_pauli)
QV_SIMPLIFIER(py_simplify_clifford, "simplify_clifford_orthogonal",
              "The default rules followed by the anticommutation of the generators cliff_e1 and cliff_e2.",
              run_clifford)

const Param kDrParam[] = {{"dr"}};
const Signature kContextSig{"_derived_result_context_simplify", nullptr, SigKind::Function, kDrParam,
                            "Re-simplify the value of a DerivedResult, extending its log with a "
                            "\"context_simplify\" step and the rule steps."};
QV_FAST(py_context_simplify) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kContextSig, args, nargs, kwnames);
    PyObject* dr = a[0];
    with_argument("dr", [&] {
      if (!is_derived_result(dr)) throw_conversion_error(dr, "DerivedResult");
      return 0;
    });
    auto* r = reinterpret_cast<DerivedResultObject*>(dr);
    ExprPool& pool = core_pool(r->pool);
    const ExprId old_value = r->result->value;
    DerivedResult s = simplify(old_value, pool);
    DerivedResult out{r->result->log, old_value};
    if (s.value != old_value) {
      out.log.push(DerivationStep{{}, "context_simplify", old_value, s.value});
      out.log.extend(std::move(s.log));
      out.value = s.value;
    }
    return make_derived_result(r->pool, std::move(out)).release();
  });
}

struct Entry {
  const char* name;
  const Signature* sig;
  FastMethod fn;
};

const Entry kEntries[] = {
    {"simplify", &k_py_simplify_sig, py_simplify},
    {"simplify_par", &k_py_simplify_par_sig, py_simplify_par},
    {"simplify_expanded", &k_py_simplify_expanded_sig, py_simplify_expanded},
    {"collect_like_terms", &k_py_collect_like_terms_sig, py_collect_like_terms},
    {"simplify_trig", &k_py_simplify_trig_sig, py_simplify_trig},
    {"simplify_log_exp", &k_py_simplify_log_exp_sig, py_simplify_log_exp},
    {"simplify_pauli", &k_py_simplify_pauli_sig, py_simplify_pauli},
    {"simplify_clifford_orthogonal", &k_py_simplify_clifford_sig, py_simplify_clifford},
    {"_derived_result_context_simplify", &kContextSig, py_context_simplify},
};

}  // namespace

void add_simplify_function(ModuleBuilder& m, std::string_view name) {
  for (const Entry& e : kEntries) {
    if (name == e.name) {
      m.add_function(*e.sig, e.fn);
      return;
    }
  }
  add_pattern_function(m, name);
}

}  // namespace quorvane::py
