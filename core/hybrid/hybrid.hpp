// Hybrid systems: an ODE with discrete events, each a named guard whose zero
// crossing fires it, a reset map applied when it fires, and the crossing
// direction it reacts to. Records and their texts only: nothing simulates.
//
// Contract:
// - Plain values owning their lists; ids are nodes of the pool passed to the
//   operations that read nodes. Transforms return new records.
// - guard_depends_on looks into every node kind (free_of,
//   core/kernel/dependence.hpp).
// - Texts are the plain rendering; a text past the printer's cap is
//   LimitExceeded. Nothing else fails.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ode/ode.hpp"

namespace quorvane {

enum class EventDirection : int8_t { Rising = 1, Falling = -1, Both = 0 };

struct Event {
  std::string name;
  std::vector<std::pair<ExprId, ExprId>> reset_map;  // (variable, value), in the given order
  ExprId condition = 0;
  EventDirection direction = EventDirection::Both;

  static Event make(std::string name, ExprId condition, std::vector<std::pair<ExprId, ExprId>> reset_map);
  // "event '{name}' {↑|↓|↕} [{condition}]: {v := value, ...}" or "...: no reset".
  std::string fmt(const ExprPool& pool) const;
  // For i below the shorter list, the value the map assigns to variables[i]
  // (the last assignment of a variable wins), else values[i].
  std::vector<ExprId> apply_reset(const std::vector<ExprId>& values, const std::vector<ExprId>& variables) const;
};

struct HybridODE {
  ODE ode;
  std::vector<Event> events;

  HybridODE add_event(Event event) &&;
  // The condition of every event, in event order.
  std::vector<ExprId> guards() const;
  // Every variable some reset map assigns, once, in order of first appearance.
  std::vector<ExprId> reset_variables() const;
  bool guard_depends_on(ExprId variable, const ExprPool& pool) const;
  // The ODE as it is; every condition and reset value simplified by the default rules.
  HybridODE simplify_events(ExprPool& pool, Budget* budget = nullptr) const;
  // "Continuous dynamics:", the ODE's text, then "Events:" and "  {event}"
  // per event when there is one; joined by "\n".
  std::string fmt(const ExprPool& pool) const;
};

}  // namespace quorvane
