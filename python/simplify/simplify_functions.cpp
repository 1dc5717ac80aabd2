// The rule-based simplification functions: each runs one rule list on one
// expression and returns a DerivedResult of the expression's pool object.
#include <cstring>
#include <functional>

#include "core/egraph_simplify/egraph_simplify.hpp"
#include "core/simplify/engine.hpp"
#include "core/simplify/rulesets.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/simplify/derived_result.hpp"
#include "python/simplify/registration.hpp"

namespace quorvane::py {

// Defined in rewrite_rule.cpp.
void add_pattern_function(ModuleBuilder& m, std::string_view name);

namespace {

using Simplifier = DerivedResult (*)(ExprId, ExprPool&, Budget*);

// One entry, matching the BoundArgs<1> that run_simplifier reads; a second parameter here would
// need a wider BoundArgs there as well.
constexpr Param kExprParam[] = {{"expr"}};

// Every simplification function: `expr` in, the simplifier's DerivedResult out.
template <Simplifier Run>
PyRef run_simplifier(ModuleState& st, const BoundArgs<1>& a) {
  // Everything after this line works on the pool of `expr`: the simplifier adds its expressions
  // there, and the result object is tied to the same pool, since an ExprId has meaning only in the
  // pool that issued it.
  ExprObject& e = expr_arg(st, a[0], "expr");
  DerivedResult r = Run(e.value.id, core_pool_of(e), &st.interrupt);
  return make_derived_result(st, pool_of(e), std::move(r));
}

// The rule list replaces the choice of rules only; the configuration stays SimplifyConfig{} for
// each caller, so the simplifiers built on this one differ in their lists and in nothing else.
DerivedResult with_list(ExprId id, ExprPool& pool, RuleList rules, Budget* budget) {
  return simplify_with(id, pool, rules, SimplifyConfig{}, budget);
}

DerivedResult run_default(ExprId id, ExprPool& pool, Budget* budget) { return simplify(id, pool, budget); }
DerivedResult run_expanded(ExprId id, ExprPool& pool, Budget* budget) { return simplify_expanded(id, pool, budget); }
// Fetches the default list itself and passes it to simplify_with instead of calling simplify. The
// promise of the same result as `simplify` therefore rests on both using the same rules.
DerivedResult run_collect(ExprId id, ExprPool& pool, Budget* budget) {
  return with_list(id, pool, rules_for_config({}), budget);
}
// The trig list stands alone here: no default arithmetic rule is added, unlike in
// run_with_appended. The log/exp variant below works the same way.
DerivedResult run_trig(ExprId id, ExprPool& pool, Budget* budget) { return with_list(id, pool, trig_rules(), budget); }
DerivedResult run_log_exp(ExprId id, ExprPool& pool, Budget* budget) {
  return with_list(id, pool, log_exp_rules(), budget);
}
// Takes `extra` by value because the loop moves its rules out one by one. The default rules keep
// their order at the front and the extra ones follow in theirs, so with defaults [a, b] and extras
// [p, q] the engine receives [a, b, p, q].
DerivedResult run_with_appended(ExprId id, ExprPool& pool, RuleList extra, Budget* budget) {
  RuleList rules = rules_for_config({});
  for (auto& r : extra) rules.push_back(std::move(r));
  return with_list(id, pool, std::move(rules), budget);
}
DerivedResult run_pauli(ExprId id, ExprPool& pool, Budget* budget) {
  return run_with_appended(id, pool, pauli_rules(), budget);
}
DerivedResult run_clifford(ExprId id, ExprPool& pool, Budget* budget) {
  return run_with_appended(id, pool, clifford_orthogonal_rules(), budget);
}

constexpr Signature kSimplifySig{
    "simplify", nullptr, SigKind::Function, kExprParam,
    "Simplify with the default arithmetic rules; returns a DerivedResult whose log names every rewrite.", CallCost::Long};
// Bound in kEntries to the same run_default as `simplify`, so a change to run_default alters both
// Python functions.
constexpr Signature kSimplifyParSig{
    "simplify_par", nullptr, SigKind::Function, kExprParam,
    "Parallel variant of ``simplify``; runs the same computation and returns the same result."};
constexpr Signature kSimplifyExpandedSig{"simplify_expanded", nullptr, SigKind::Function, kExprParam,
                                         "Simplify with the default rules plus distribution of products over sums "
                                         "(``expand_mul``) and of integer powers of sums (``expand_pow``)."};
constexpr Signature kCollectLikeTermsSig{
    "collect_like_terms", nullptr, SigKind::Function, kExprParam,
    "Collect like terms and like factors with the default rules (the same result as ``simplify``)."};
constexpr Signature kSimplifyTrigSig{
    "simplify_trig", nullptr, SigKind::Function, kExprParam,
    "Apply the trigonometric rules alone: sin_neg, cos_neg, tan_expand, sin_sq_plus_cos_sq."};
constexpr Signature kSimplifyLogExpSig{"simplify_log_exp", nullptr, SigKind::Function, kExprParam,
                                       "Apply the log/exp rules alone: log_of_exp, exp_of_log, log_of_product, "
                                       "log_of_pow (the last two record that their arguments must be positive)."};
constexpr Signature kSimplifyPauliSig{
    "simplify_pauli", nullptr, SigKind::Function, kExprParam,
    "The default rules followed by the Pauli product table of the symbols sx, sy, sz."};
constexpr Signature kSimplifyCliffordSig{
    "simplify_clifford_orthogonal", nullptr, SigKind::Function, kExprParam,
    "The default rules followed by the anticommutation of the generators cliff_e1 and cliff_e2."};

// Its table entry passes the core function simplify_egraph straight to run_simplifier with no
// adapter, so that function has to keep the exact parameter and return types of Simplifier.
constexpr Signature kSimplifyEgraphSig{"simplify_egraph", nullptr, SigKind::Function, kExprParam,
                                       "Simplify by equality saturation with the default EgraphConfig; returns a "
                                       "DerivedResult with at most one step (\"egraph_simplify\")."};

constexpr Param kDrParam[] = {{"dr"}};
constexpr Signature kContextSig{"_derived_result_context_simplify", nullptr, SigKind::Function, kDrParam,
                                "Re-simplify the value of a DerivedResult, extending its log with a "
                                "\"context_simplify\" step and the rule steps."};
// Simplifies the value a DerivedResult already holds and returns a new object; the argument keeps
// its own log and value. Unlike the other functions it takes no Expr, so the pool comes from the
// result object instead of expr_arg.
PyRef py_context_simplify(ModuleState& st, const BoundArgs<1>& a) {
  const DerivedValue& r = PyDerivedResult::arg(st, a[0], "dr").value;
  ExprPool& pool = core_pool(r.pool.get());
  const ExprId old_value = r.result.value;
  DerivedResult s = simplify(old_value, pool, &st.interrupt);
  // Starts from a copy of the earlier log, because `r` still belongs to the caller's object and
  // the pushes below must not reach it.
  DerivedResult out{r.result.log, old_value};
  // An unchanged id means there was nothing to simplify: the answer then carries the old log and
  // value, with no "context_simplify" step. Otherwise a log of 2 steps and a run of 3 rule steps
  // give 2 + 1 + 3 = 6 steps.
  if (s.value != old_value) {
    // This step spans the whole change from the old value to the final one and precedes the rule
    // steps that explain it, so the log is not a plain chain in which each step starts where the
    // last ended.
    out.log.push(DerivationStep{{}, "context_simplify", old_value, s.value});
    out.log.extend(std::move(s.log));
    out.value = s.value;
  }
  return make_derived_result(st, r.pool.get(), std::move(out));
}

// In no particular order: module.cpp names each at its place.
const FunctionEntry kEntries[] = {
    function<kSimplifySig, run_simplifier<run_default>>(),
    function<kSimplifyParSig, run_simplifier<run_default>>(),
    function<kSimplifyExpandedSig, run_simplifier<run_expanded>>(),
    function<kCollectLikeTermsSig, run_simplifier<run_collect>>(),
    function<kSimplifyTrigSig, run_simplifier<run_trig>>(),
    function<kSimplifyLogExpSig, run_simplifier<run_log_exp>>(),
    function<kSimplifyPauliSig, run_simplifier<run_pauli>>(),
    function<kSimplifyCliffordSig, run_simplifier<run_clifford>>(),
    function<kContextSig, py_context_simplify>(),
    function<kSimplifyEgraphSig, run_simplifier<simplify_egraph>>(),
};

}  // namespace

// Registers one function per call, which lets the caller fix the order of registration. The scan
// stops at the first match, so two entries with the same name would leave the second unreachable.
void add_simplify_function(ModuleBuilder& m, std::string_view name) {
  for (const FunctionEntry& e : kEntries) {
    if (name == e.sig->name) {
      m.add_function(e);
      return;
    }
  }
  // Any name absent from kEntries ends up here, a misspelled one included, so a new simplifier
  // needs its row in the table before its name is registered.
  add_pattern_function(m, name);
}

}  // namespace quorvane::py
