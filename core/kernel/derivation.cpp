/*
 * Renders side conditions and derivation logs as text from ids alone, and builds logs by joining
 * two or by starting from a single step.
 */
#include "core/kernel/derivation.hpp"


namespace quorvane {

std::string SideCondition::plain() const {
  switch (kind) {
    case SideConditionKind::NonZero: return "nonzero(" + expr_id_text(expr) + ")";
    case SideConditionKind::Positive: return "positive(" + expr_id_text(expr) + ")";
    case SideConditionKind::InDomain:
      return "in_domain(" + expr_id_text(expr) + ", " + domain_name(domain) + ")";
  }
  // Reached only when kind holds a value outside the enumerators, as each named case returns.
  return "";
}

void DerivationLog::extend(DerivationLog other) {
  // An empty log takes over the other vector whole; otherwise the other's steps are moved in after
  // the existing ones, keeping both orders.
  if (steps_.empty()) {
    steps_ = std::move(other.steps_);
    return;
  }
  steps_.reserve(steps_.size() + other.steps_.size());
  for (auto& s : other.steps_) steps_.push_back(std::move(s));
}

std::string DerivationLog::plain() const {
  if (steps_.empty()) return "(no steps)";
  std::string out;
  for (size_t i = 0; i < steps_.size(); ++i) {
    const DerivationStep& s = steps_[i];
    if (i > 0) out += '\n';
    out += "step " + std::to_string(i + 1) + ": " + s.rule + " (" + expr_id_text(s.before) + " \xE2\x86\x92 " +
           expr_id_text(s.after) + ")";
  }
  return out;
}

DerivedResult DerivedResult::with_step(ExprId value, DerivationStep step) {
  DerivedResult r{DerivationLog{}, value};
  r.log.push(std::move(step));
  return r;
}

}  // namespace quorvane
