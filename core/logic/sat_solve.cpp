/*
 * Turns signed literals into variable and sign pairs, then alternates unit propagation with
 * guesses. Both write through `assign`, so `value` and `trail` stay in step and a decision's trail
 * mark is enough to undo all that followed it. A conflict unwinds to the latest choice whose true
 * branch is untried; when none is left, there is no solution.
 */
#include "core/logic/sat_solve.hpp"

#include <string>

#include "core/base/contract.hpp"

namespace quorvane {

namespace {

enum class Value : int8_t { False = 0, True = 1, Unassigned = 2 };

struct Literal {
  uint32_t var;
  bool positive;
};

}  // namespace

std::optional<std::vector<bool>> sat_solve(const std::vector<std::vector<int32_t>>& clauses,
                                           uint32_t variable_count, Budget* budget) {
  std::vector<std::vector<Literal>> cls;
  cls.reserve(clauses.size());
  for (const auto& clause : clauses) {
    std::vector<Literal>& lits = cls.emplace_back();
    for (int32_t lit : clause) {
      // Widened before negating, since the negation of INT32_MIN does not fit in int32_t.
      const int64_t v = lit < 0 ? -int64_t(lit) : int64_t(lit);
      if (v == 0 || v > int64_t(variable_count)) {
        contract_fail("sat_solve: literal " + std::to_string(lit) + " outside " + std::to_string(variable_count) +
                      " variables");
      }
      lits.push_back({static_cast<uint32_t>(v - 1), lit > 0});
    }
  }

  std::vector<Value> value(variable_count, Value::Unassigned);
  std::vector<uint32_t> trail;  // every assigned variable, in assignment order
  auto assign = [&](uint32_t var, bool truth) {
    value[var] = truth ? Value::True : Value::False;
    trail.push_back(var);
  };
  // Unit propagation to a fixpoint; false on a conflict.
  auto propagate = [&]() -> bool {
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& clause : cls) {
        charge(budget);
        bool satisfied = false;
        const Literal* open = nullptr;
        size_t open_count = 0;
        for (const Literal& l : clause) {
          const Value v = value[l.var];
          if (v == Value::Unassigned) {
            open = &l;
            ++open_count;
          } else if ((v == Value::True) == l.positive) {
            satisfied = true;
            break;
          }
        }
        if (satisfied) continue;
        // An empty clause also ends here, so it rules out every assignment.
        if (open_count == 0) return false;
        // Counts literals, not variables: an unassigned x listed twice gives 2 and forces nothing
        // until x is chosen.
        if (open_count == 1) {
          assign(open->var, open->positive);
          changed = true;
        }
      }
    }
    return true;
  };

  // One entry per open choice: where the trail stood before it, the variable
  // and whether true has been tried yet.
  struct Decision {
    size_t trail_mark;
    uint32_t var;
    bool tried_true;
  };
  std::vector<Decision> decisions;
  // Every variable below this index is assigned, so undoing must lower it again.
  uint32_t lowest_open = 0;
  for (;;) {
    if (propagate()) {
      while (lowest_open < variable_count && value[lowest_open] != Value::Unassigned) ++lowest_open;
      if (lowest_open == variable_count) {
        std::vector<bool> out(variable_count);
        for (uint32_t v = 0; v < variable_count; ++v) out[v] = value[v] == Value::True;
        return out;
      }
      // Marked before the guess is assigned, so undoing removes the guess too.
      decisions.push_back({trail.size(), lowest_open, false});
      assign(lowest_open, false);
      continue;
    }
    // A conflict: put back everything since the latest choice with a branch
    // left, and take that branch.
    for (;;) {
      if (decisions.empty()) return std::nullopt;
      Decision& d = decisions.back();
      while (trail.size() > d.trail_mark) {
        value[trail.back()] = Value::Unassigned;
        if (trail.back() < lowest_open) lowest_open = trail.back();
        trail.pop_back();
      }
      if (!d.tried_true) {
        d.tried_true = true;
        // The decision stays on the stack, so a second conflict pops it. With clauses {1, 2} and
        // {1, -2}, variable 0 false forces variable 1 true and conflicts; both are undone and
        // variable 0 becomes true.
        assign(d.var, true);
        break;
      }
      decisions.pop_back();
    }
  }
}

}  // namespace quorvane
