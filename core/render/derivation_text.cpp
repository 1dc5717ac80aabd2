/*
 * Turns a derivation log into numbered lines, one per step, each with the rule, the expressions
 * before and after, and its side conditions in brackets.
 */
#include "core/render/derivation_text.hpp"

#include "core/render/display.hpp"

namespace quorvane {

std::string side_condition_text(const ExprPool& pool, const SideCondition& condition) {
  std::string e = to_plain(pool, condition.expr);
  switch (condition.kind) {
    case SideConditionKind::NonZero: return e + " \xE2\x89\xA0 0";
    case SideConditionKind::Positive: return e + " > 0";
    case SideConditionKind::InDomain: return e + " \xE2\x88\x88 " + domain_name(condition.domain);
  }
  // Reached only by a kind outside the three cases; the bare expression is then the text.
  return e;
}

std::string derivation_text(const ExprPool& pool, const DerivationLog& log) {
  if (log.steps().empty()) return "(no steps)";
  std::string out;
  for (size_t i = 0; i < log.steps().size(); ++i) {
    const DerivationStep& s = log.steps()[i];
    if (i > 0) out += '\n';
    out += "step " + std::to_string(i + 1) + ": " + s.rule + " applied to ";
    write_plain(pool, s.before, out);
    out += " \xE2\x86\x92 ";  // →
    write_plain(pool, s.after, out);
    for (const SideCondition& c : s.side_conditions) out += "  [" + side_condition_text(pool, c) + "]";
    // Each condition was capped only as a string of its own, so the accumulated text is measured
    // again here.
    check_text_limit(out, kMaxTextBytes);
  }
  return out;
}

}  // namespace quorvane
