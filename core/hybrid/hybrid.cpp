/*
 * Builds, queries, rewrites and prints ODE records that carry guarded events. An event is made
 * first and moved into a system with add_event; the system's other operations then walk the event
 * list in insertion order. Expressions are held as ids, so the pool that owns them must be passed
 * wherever a node is read or rewritten. The system's text is put together from the ODE's text and
 * each event's own.
 */
#include "core/hybrid/hybrid.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/kernel/dependence.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

// The direction stays at its default, Both; a caller that wants a single crossing direction sets
// the field on the returned event.
Event Event::make(std::string name, ExprId condition, std::vector<std::pair<ExprId, ExprId>> reset_map) {
  Event e;
  e.name = std::move(name);
  e.reset_map = std::move(reset_map);
  e.condition = condition;
  return e;
}

std::string Event::fmt(const ExprPool& pool) const {
  std::string out = "event '" + name + "' ";
  // The escapes are the UTF-8 bytes of the up, down and up-down arrows.
  out += direction == EventDirection::Rising ? "\xE2\x86\x91" : direction == EventDirection::Falling ? "\xE2\x86\x93"
                                                                                                       : "\xE2\x86\x95";
  out += " [";
  write_plain(pool, condition, out);
  out += "]: ";
  if (reset_map.empty()) out += "no reset";
  for (size_t i = 0; i < reset_map.size(); ++i) {
    if (i > 0) out += ", ";
    write_plain(pool, reset_map[i].first, out);
    out += " := ";
    write_plain(pool, reset_map[i].second, out);
  }
  return out;
}

// Reset expressions are inserted as they stand, with no current value substituted into them:
// variables [x, y], values [a, b] and the map x := y give [y, b].
std::vector<ExprId> Event::apply_reset(const std::vector<ExprId>& values, const std::vector<ExprId>& variables) const {
  std::unordered_map<ExprId, ExprId> assigned;
  for (const auto& [var, value] : reset_map) assigned[var] = value;
  const size_t n = std::min(values.size(), variables.size());
  std::vector<ExprId> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto it = assigned.find(variables[i]);
    out.push_back(it != assigned.end() ? it->second : values[i]);
  }
  return out;
}

// Callable only on an rvalue, so calls chain on a temporary, while a named system must be passed
// through std::move and reassigned.
HybridODE HybridODE::add_event(Event event) && {
  events.push_back(std::move(event));
  return std::move(*this);
}

std::vector<ExprId> HybridODE::guards() const {
  std::vector<ExprId> out;
  out.reserve(events.size());
  for (const Event& e : events) out.push_back(e.condition);
  return out;
}

std::vector<ExprId> HybridODE::reset_variables() const {
  std::vector<ExprId> out;
  std::unordered_set<ExprId> seen;
  for (const Event& e : events) {
    for (const auto& [var, value] : e.reset_map) {
      // The set only filters repeats; the order of the result comes from the scan.
      if (seen.insert(var).second) out.push_back(var);
    }
  }
  return out;
}

bool HybridODE::guard_depends_on(ExprId variable, const ExprPool& pool) const {
  for (const Event& e : events) {
    if (!free_of(pool, e.condition, variable)) return true;
  }
  return false;
}

HybridODE HybridODE::simplify_events(ExprPool& pool, Budget* budget) const {
  HybridODE out = *this;
  for (Event& e : out.events) {
    e.condition = simplify(e.condition, pool, budget).value;
    // Only the value is rewritten. The variable id stays untouched because apply_reset matches
    // variables by id.
    for (auto& [var, value] : e.reset_map) value = simplify(value, pool, budget).value;
  }
  return out;
}

std::string HybridODE::fmt(const ExprPool& pool) const {
  std::string out = "Continuous dynamics:\n" + ode.fmt(pool);
  if (!events.empty()) {
    out += "\nEvents:";
    for (const Event& e : events) out += "\n  " + e.fmt(pool);
  }
  return out;
}

}  // namespace quorvane
