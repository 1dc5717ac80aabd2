#include "core/lean/certificate.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/kernel/children.hpp"
#include "core/lean/lean_term.hpp"
#include "core/lean/step_relation.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/lean/lean_text.hpp"
#include "core/render/derivation_text.hpp"
#include "core/render/display.hpp"

namespace quorvane {

namespace {

struct RuleTactic {
  std::string_view rule;
  const char* tactic;
};

constexpr const char* kRing = "by ring";
constexpr RuleTactic kTactics[] = {
    {"add_zero", "by simp [add_zero]"},
    {"mul_one", "by simp [mul_one]"},
    {"mul_zero", "by simp [mul_zero]"},
    {"pow_one", "by simp [pow_one]"},
    {"pow_zero", "by simp [pow_zero]"},
    {"sin_neg", "by simp [Real.sin_neg]"},
    {"cos_neg", "by simp [Real.cos_neg]"},
    {"log_of_exp", "by simp [Real.log_exp]"},
    {"exp_of_log", "by simp [Real.exp_log (by positivity)]"},
    {"log_of_product", "by rw [Real.log_mul (by positivity) (by positivity)]"},
    {"log_of_pow", "by rw [Real.log_pow]"},
    {"sin_sq_plus_cos_sq", "by rw [Real.sin_sq_add_cos_sq]"},
    {"tan_expand", "by rw [Real.tan_eq_sin_div_cos]"},
    {"int_sin", "by simp [MeasureTheory.integral_sin]"},
    {"int_cos", "by simp [MeasureTheory.integral_cos]"},
    {"int_exp", "by simp [MeasureTheory.integral_exp]"},
    {"log_rule", "by simp [MeasureTheory.integral_inv_of_pos (by positivity)]"},
    {"const_fold", "by norm_num"},
    {"power_rule", kRing},
    {"constant_rule", kRing},
    {"sum_rule", kRing},
    {"constant_multiple_rule", kRing},
    {"collect_add_terms", kRing},
    {"collect_mul_factors", kRing},
    {"flatten_mul", kRing},
    {"flatten_add", kRing},
    {"canonical_order", kRing},
    {"expand_mul", kRing},
};

void append(std::string& out, const std::string& text) {
  out += text;
  check_text_limit(out, kMaxTextBytes);
}

}  // namespace

const char* lean_tactic(std::string_view rule) noexcept {
  for (const RuleTactic& t : kTactics) {
    if (t.rule == rule) return t.tactic;
  }
  return "by ring_nf; simp";
}

std::string lean_header() {
  return "import Mathlib.Tactic\n"
         "import Mathlib.Analysis.SpecialFunctions.Trigonometric.Basic\n"
         "import Mathlib.Analysis.SpecialFunctions.Log.Basic\n"
         "import Mathlib.MeasureTheory.Integral.IntervalIntegral\n"
         "\n"
         "open Real MeasureTheory\n"
         "\n";
}

namespace {

// " (_ : 0 < x) (_ : y ≠ 0)": the hypotheses as anonymous binders, so no
// name of theirs can capture a symbol of the statement (the tactics find
// them by type).
// A term as the certificate writes it: with the shared terms' names where it
// has them.
void write_term(const ExprPool& pool, ExprId id, const LeanTermNames* names, std::string& out, Budget* budget) {
  if (names == nullptr) {
    write_lean_term(pool, id, out, budget);
  } else {
    write_lean_term_with_names(pool, id, *names, out, budget);
  }
}

std::string lean_binders(const std::vector<SideCondition>& hypotheses, const ExprPool& pool,
                         const LeanTermNames* names, Budget* budget) {
  std::string out;
  for (const SideCondition& c : hypotheses) {
    const Domain d = c.kind == SideConditionKind::InDomain ? c.domain : Domain::Real;
    std::string term;
    write_term(pool, c.expr, names, term, budget);
    if (c.kind == SideConditionKind::Positive || d == Domain::Positive) {
      out += " (_ : 0 < " + term + ")";
    } else if (c.kind == SideConditionKind::NonZero || d == Domain::NonZero) {
      out += " (_ : " + term + " ≠ 0)";
    } else if (d == Domain::NonNegative) {
      out += " (_ : 0 ≤ " + term + ")";
    } else if (d == Domain::Integer) {
      out += " (_ : " + term + " ∈ Set.range (Int.cast : ℤ → ℝ))";
    }
    check_text_limit(out, kMaxTextBytes);
  }
  return out;
}

std::string equation_with(const std::string& binders, ExprId before, ExprId after, const ExprPool& pool,
                          const LeanTermNames* names, Budget* budget) {
  std::string out = "example" + binders + " : ";
  write_term(pool, before, names, out, budget);
  out += " = ";
  write_term(pool, after, names, out, budget);
  return out;
}

}  // namespace

std::string lean_equation(ExprId before, ExprId after, const ExprPool& pool, Budget* budget) {
  return equation_with("", before, after, pool, nullptr, budget);
}

namespace {

// "deriv (fun (v : ℝ) => f) (v : ℝ) = df": the statement of a derivative.
std::string lean_derivative(const std::string& binders, ExprId f, ExprId df, const std::string& variable,
                            const ExprPool& pool, const LeanTermNames* names, Budget* budget) {
  const std::string v = "(" + lean_identifier(variable) + " : ℝ)";
  std::string out = "example" + binders + " : deriv (fun " + v + " => ";
  write_term(pool, f, names, out, budget);
  out += ") " + v + " = ";
  write_term(pool, df, names, out, budget);
  return out;
}

// "by simp [...]" with the derivative lemmas the function table names for
// the functions of `f`, in first-seen order.
std::string derivative_tactic(ExprId f, const ExprPool& pool) {
  std::vector<const char*> lemmas;
  std::unordered_set<ExprId> seen;
  std::vector<ExprId> stack{f};
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    const PrimitiveRow* row = builtin_row(pool.function_head(id));
    if (row != nullptr && row->lean_theorem != nullptr &&
        std::find(lemmas.begin(), lemmas.end(), std::string_view(row->lean_theorem)) == lemmas.end()) {
      lemmas.push_back(row->lean_theorem);
    }
    const ChildList kids(pool.node(id));
    for (size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i]);
  }
  if (lemmas.empty()) return "by simp";
  std::string out = "by simp [";
  for (size_t i = 0; i < lemmas.size(); ++i) out += (i == 0 ? "" : ", ") + std::string(lemmas[i]);
  return out + "]";
}

}  // namespace

namespace {

std::string step_example(const DerivationStep& step, const StepReading& reading, const ExprPool& pool,
                         const LeanTermNames* names, Budget* budget) {
  // The statement holds where the check looked, so it assumes what the check
  // assumed.
  const std::string binders = lean_binders(reading.hypotheses, pool, names, budget);
  std::string out;
  switch (reading.relation) {
    case StepRelation::Equal:
      out = equation_with(binders, step.before, step.after, pool, names, budget) + " :=\n  " + lean_tactic(step.rule);
      break;
    case StepRelation::Derivative:
      out = lean_derivative(binders, step.before, step.after, reading.variable, pool, names, budget) + " :=\n  " +
            derivative_tactic(step.before, pool);
      break;
    case StepRelation::Antiderivative:
      out = "-- The result is an antiderivative: its derivative is the integrand.\n" +
            lean_derivative(binders, step.after, step.before, reading.variable, pool, names, budget) + " :=\n  " +
            derivative_tactic(step.after, pool);
      break;
    case StepRelation::NotShownDifferentiable:
      return "-- Not restated: the step is a derivative in " + lean_comment_text(reading.variable) +
             ", which holds only where its function is differentiable, and the hypotheses do not show that it is.";
    case StepRelation::Unconfirmed:
      return "-- Not restated: the two sides could be confirmed neither equal nor one the derivative of the other.";
  }
  for (size_t i = 0; i < step.side_conditions.size(); ++i) {
    append(out, (i == 0 ? "\n  -- Side conditions: " : ", ") +
                    lean_comment_text(side_condition_text(pool, step.side_conditions[i])));
  }
  return out;
}

}  // namespace

std::string lean_step_example(const DerivationStep& step, const ExprPool& pool, Budget* budget) {
  StepSamples samples(pool);
  return step_example(step, read_step(step, samples, budget), pool, nullptr, budget);
}

namespace {

// The terms a step's statement writes: its sides (unless it is left out) and
// its hypotheses' expressions.
void statement_terms(const DerivationStep& step, const StepReading& reading, std::vector<ExprId>& out) {
  if (reading.relation == StepRelation::NotShownDifferentiable || reading.relation == StepRelation::Unconfirmed) {
    return;
  }
  for (const SideCondition& c : reading.hypotheses) out.push_back(c.expr);
  out.push_back(step.before);
  out.push_back(step.after);
}

// Shared terms: a subterm written more than once in the certificate whose
// text would take at least kSharedTermBytes gets a name, "ℓ1", "ℓ2", ...,
// declared once as a local notation of its term and written as its name
// everywhere else, so the certificate grows with the expressions' DAG, not
// with their trees: each step of a derivative restates most of the step
// before it. A notation is expanded before elaboration, so the statements
// and their proofs are those of the written-out terms; hygiene is off so that
// its symbols are the statement's own (bound by `fun`, or implicit). It is
// turned off by a command of its own, and on again after the declarations:
// `set_option … in` wraps the one command after it in a section, and a local
// notation declared there would end with that section.
constexpr uint64_t kSharedTermBytes = 256;

struct SharedTerms {
  LeanTermNames names;
  std::string declarations;
};

SharedTerms shared_terms(const std::vector<ExprId>& roots, const ExprPool& pool, Budget* budget) {
  // The distinct subterms, children before parents (an iterative depth-first
  // walk), and each one's subterms.
  std::vector<ExprId> order;
  std::unordered_map<ExprId, size_t> position;  // in `order`
  std::vector<std::vector<ExprId>> children;
  {
    std::unordered_map<ExprId, bool> seen;
    std::vector<std::pair<ExprId, bool>> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.emplace_back(*it, false);
    std::vector<ExprId> kids;
    while (!stack.empty()) {
      auto [id, expanded] = stack.back();
      stack.pop_back();
      if (expanded) {
        position.emplace(id, order.size());
        order.push_back(id);
        kids.clear();
        lean_term_children(pool, id, kids);
        children.push_back(kids);
        continue;
      }
      if (!seen.emplace(id, true).second) continue;
      charge(budget);
      stack.emplace_back(id, true);
      kids.clear();
      lean_term_children(pool, id, kids);
      for (auto k = kids.rbegin(); k != kids.rend(); ++k) {
        if (!seen.count(*k)) stack.emplace_back(*k, false);
      }
    }
  }
  // How often each is written, were nothing named (2 standing for more):
  // parents before children.
  std::vector<uint8_t> uses(order.size(), 0);
  auto add_uses = [](uint8_t& u, uint8_t more) { u = static_cast<uint8_t>(std::min(2, u + more)); };
  for (ExprId r : roots) add_uses(uses[position.at(r)], 1);
  for (size_t i = order.size(); i-- > 0;) {
    for (ExprId c : children[i]) add_uses(uses[position.at(c)], uses[i]);
  }
  // Children first: a term's text estimated with its named subterms as their
  // names; one written twice and long enough is named.
  SharedTerms shared;
  std::vector<uint64_t> bytes(order.size(), 0);
  std::string leaf;
  for (size_t i = 0; i < order.size(); ++i) {
    const ExprId id = order[i];
    uint64_t estimate = 0;
    if (children[i].empty()) {
      leaf.clear();
      write_lean_term(pool, id, leaf, budget);
      estimate = leaf.size();
    } else {
      estimate = 8;
      for (ExprId c : children[i]) estimate = std::min<uint64_t>(estimate + 3 + bytes[position.at(c)], UINT64_MAX / 4);
    }
    if (children[i].empty() || uses[i] < 2 || estimate < kSharedTermBytes) {
      bytes[i] = estimate;
      continue;
    }
    const std::string name = "\xE2\x84\x93" + std::to_string(shared.names.size() + 1);  // ℓk
    shared.declarations += "local notation:max \"" + name + "\" => ";
    write_lean_term_with_names(pool, id, shared.names, shared.declarations, budget);
    shared.declarations += "\n";
    check_text_limit(shared.declarations, kMaxTextBytes);
    shared.names.emplace(id, name);
    bytes[i] = name.size() + 2;
  }
  return shared;
}

}  // namespace

std::string to_lean(const DerivedResult& result, const ExprPool& pool, Budget* budget) {
  std::string out = lean_header();
  const std::vector<DerivationStep>& steps = result.log.steps();
  if (steps.empty()) {
    const std::string value = lean_term(pool, result.value, budget);
    append(out, "-- No rewrite steps recorded.\nexample : " + value + " = " + value + " :=\n  rfl\n");
    return out;
  }
  // One set of samples: the steps' sides share most of their nodes.
  StepSamples samples(pool);
  std::vector<StepReading> readings;
  readings.reserve(steps.size());
  std::vector<ExprId> terms;
  for (const DerivationStep& step : steps) {
    readings.push_back(read_step(step, samples, budget));
    statement_terms(step, readings.back(), terms);
  }
  const SharedTerms shared = shared_terms(terms, pool, budget);
  if (!shared.declarations.empty()) {
    append(out, "-- Terms the steps share, each written once.\nset_option hygiene false\n" + shared.declarations +
                    "set_option hygiene true\n\n");
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    append(out, "-- Step " + std::to_string(i + 1) + ": " + lean_comment_text(steps[i].rule) + "\n");
    append(out, step_example(steps[i], readings[i], pool, &shared.names, budget) + "\n\n");
  }
  return out;
}

}  // namespace quorvane
