// quorvane.Event and HybridODE: records and texts only, nothing simulates.
#include "core/render/display.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/hybrid/objects.hpp"
#include "python/kernel/objects.hpp"
#include "python/ode/objects.hpp"

namespace quorvane::py {

namespace {

using EventObject = PyEvent::Object;
using HybridObject = PyHybridODE::Object;

// Gives the text event_repr prints for a direction: "1" for Rising, "-1" for Falling. Any other
// value falls through to "0", so an enumerator added later would also print as "0" until it gets a
// case here.
const char* direction_name(EventDirection d) {
  return d == EventDirection::Rising ? "1" : d == EventDirection::Falling ? "-1" : "0";
}

// --- Event ------------------------------------------------------------------------------

constexpr Param kEventParams[] = {{"name"}, {"condition"}, {"reset_map"}};
constexpr Signature kEventNewSig{
    "new", "Event", SigKind::StaticMethod, kEventParams,
    "An event named `name` that fires when `condition` crosses zero (either way until rising() or falling() "
    "says otherwise) and applies `reset_map`, a sequence of (variable, value) pairs of the condition's pool."};
// The condition decides the pool: its pool is taken first, the reset pairs are converted against
// it, and the finished Event is wrapped with it. Nothing is built until all checks have passed, so
// a bad argument leaves no half-made Event.
PyRef event_new(ModuleState& st, const BoundArgs<3>& a) {
  std::string name = str_arg(a[0], "name");
  PyObject* pool = pool_of(expr_arg(st, a[1], "condition"));
  std::vector<std::pair<ExprId, ExprId>> resets;
  for_each_sequence_item(a[2], "reset_map", [&](PyObject* item) {
    // Only a tuple of the wrong length is caught here, to give its length in the message: (x, 1,
    // 2) is refused as "a tuple of length 3". Pairs, and items that are no tuple at all, go on to
    // expr_pair_item.
    if (PyTuple_Check(item) && PyTuple_GET_SIZE(item) != 2) {
      throw_type_error("a reset is a (variable, value) tuple, not a tuple of length " +
                       std::to_string(PyTuple_GET_SIZE(item)));
    }
    resets.push_back(expr_pair_item(st, item, "reset_map", pool));
  });
  const ExprPool& core = core_pool(pool);
  // Runs after the whole sequence is converted, so a malformed later item is reported before a
  // non-Symbol variable in an earlier one. Only the left side must be a Symbol; the value may be
  // an expression of another kind. An empty reset_map passes.
  for (const auto& [variable, value] : resets) {
    if (core.kind(variable) != NodeKind::Symbol) {
      throw_value_error("argument 'reset_map': a reset assigns a state variable (a Symbol), not " +
                        to_plain(core, variable));
    }
  }
  // a[1] can be read as an Expr without another test because expr_arg accepted it above.
  Event e = Event::make(std::move(name), PyExpr::value(a[1]).id, std::move(resets));
  return wrap_pool_bound<EventClass>(st, std::move(e), pool);
}

// The direction is a template parameter, so one body yields a separate function for each of
// rising() and falling(). It changes the Event in place and returns None, so calls cannot be
// chained and the last one wins. Systems that already took a copy through add_event keep the
// direction the event had then.
template <EventDirection D>
PyObject* event_set_direction(ModuleState&, EventObject& self, const BoundArgs<0>&) {
  self.value.core.direction = D;
  Py_RETURN_NONE;
}
constexpr Signature kRisingSig{"rising", "Event", SigKind::Method, kNone,
                               "Makes this event fire on upward zero crossings only."};
constexpr Signature kFallingSig{"falling", "Event", SigKind::Method, kNone,
                                "Makes this event fire on downward zero crossings only."};

// Shows the name and direction only; the condition and the resets are left out. After falling(),
// an event named hit reads Event(name='hit', direction=-1).
PyRef event_repr(ModuleState&, EventObject& self) {
  const Event& e = self.value.core;
  return py_str("Event(name='" + e.name + "', direction=" + direction_name(e.direction) + ")");
}

// --- HybridODE ----------------------------------------------------------------------------

PyRef wrap_hybrid(ModuleState& st, HybridODE h, PyObject* pool) {
  return wrap_pool_bound<HybridODEClass>(st, std::move(h), pool);
}

constexpr Param kOdeParam[] = {{"ode"}};
constexpr Signature kHybridNewSig{"new", "HybridODE", SigKind::StaticMethod, kOdeParam,
                                  "The continuous system `ode` without events."};
// Starts from the ODE's core with an empty event list and takes over the ODE object's pool. That
// pool is the one hybrid_add_event later compares with each event's pool.
PyRef hybrid_new(ModuleState& st, const BoundArgs<1>& a) {
  const PoolBound<ODE>& ode = PyODE::arg(st, a[0], "ode").value;
  return wrap_hybrid(st, HybridODE{ode.core, {}}, ode.pool.get());
}

constexpr Signature kNEventsSig{"n_events", "HybridODE", SigKind::Method, kNone, "The number of events."};
PyRef hybrid_n_events(ModuleState&, HybridObject& self, const BoundArgs<0>&) {
  return PyRef::checked(PyLong_FromSize_t(self.value.core.events.size()));
}

constexpr Signature kGuardsSig{"guards", "HybridODE", SigKind::Method, kNone,
                               "The condition of every event, in the order the events were added."};
// The guards are bare ids, so they are turned into Exprs with the pool stored beside the system,
// the one the ids belong to.
PyRef hybrid_guards(ModuleState& st, HybridObject& self, const BoundArgs<0>&) {
  return expr_list_to_py(st, self.value.pool.get(), self.value.core.guards());
}

constexpr Param kEventParam[] = {{"event"}};
constexpr Signature kAddEventSig{"add_event", "HybridODE", SigKind::Method, kEventParam,
                                 "A new HybridODE with a copy of `event` (of this system's pool) appended."};
PyRef hybrid_add_event(ModuleState& st, HybridObject& self, const BoundArgs<1>& a) {
  const PoolBound<Event>& e = PyEvent::arg(st, a[0], "event").value;
  // Pools are compared by object identity: two pools with the same contents still count as
  // different, since an id is meaningful only in the pool that issued it.
  if (e.pool.get() != self.value.pool.get()) throw_pool_mismatch();
  // The event is added to a temporary copy of the core, so self stays as it was. Adding to a
  // system with one event gives a new object with two, while the old one still reports n_events()
  // == 1.
  return wrap_hybrid(st, HybridODE(self.value.core).add_event(e.core), self.value.pool.get());
}

PyRef hybrid_repr(ModuleState&, HybridObject& self) {
  // The core holds ids only, so the stored pool is passed in to let it print the expressions.
  return py_str(self.value.core.fmt(PyExprPool::value(self.value.pool.get())));
}

}  // namespace

ClassDef EventClass::definition() {
  using C = PyEvent;
  return {
      .methods =
          {
              static_method<kEventNewSig, event_new>(),
              C::method<kRisingSig, event_set_direction<EventDirection::Rising>>(),
              C::method<kFallingSig, event_set_direction<EventDirection::Falling>>(),
          },
      .slots = {C::unary<Py_tp_repr, event_repr>()},
  };
}

ClassDef HybridODEClass::definition() {
  using C = PyHybridODE;
  return {
      .doc = "Ordinary differential equation system with discrete events.\n\n"
             "A continuous ODE and a list of Event objects; an event's reset map applies when its guard "
             "crosses zero.",
      .methods =
          {
              static_method<kHybridNewSig, hybrid_new>(),
              C::method<kNEventsSig, hybrid_n_events>(),
              C::method<kGuardsSig, hybrid_guards>(),
              C::method<kAddEventSig, hybrid_add_event>(),
          },
      .slots = {C::unary<Py_tp_repr, hybrid_repr>()},
  };
}

}  // namespace quorvane::py
