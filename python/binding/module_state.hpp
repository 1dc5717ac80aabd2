// The module's state: every class type and exception type of the module lives
// here, in the state block of the module object, never in a global.
//
// Ownership: the state holds one strong reference to each type it has made;
// the module object owns the state and visits and clears it for the garbage
// collector. The module object itself lives for the rest of the process once
// imported (one interpreter only, see module.cpp), so the state does too.
//
// Finding the state: a module function receives the module object; a static
// method is bound to its class; a method, slot, property or constructor finds
// it from the type of its receiver or operand through find_state. Every type the module makes frees
// its instances with instance_free, which marks it as the module's own without
// a call; its module (ht_module) holds the state. find_state walks the MRO for
// a subclass, as PyType_GetModuleByDef does, and answers nullptr (setting no
// error) for a foreign type. Nothing here takes a lock: the interpreter lock
// is held on every path.
#pragma once

#include <array>
#include <cstddef>

#include "core/base/budget.hpp"
#include "core/base/polled_call.hpp"
#include "core/errors/area_error.hpp"
#include "python/binding/ref.hpp"

namespace quorvane::py {

// The classes of the refusals that are also OverflowErrors (AlsoOverflow, errors.hpp).
inline constexpr size_t kAlsoOverflowCount = 3;

struct ModuleState {
  PyObject* module;  // borrowed: the module object that owns this state
  // One cell per class of the module, class_cell_count() of them: every class
  // took its cell as the library loaded, so the table is made at its final
  // size with the state (init_module_state) and freed with it.
  PyObject** class_types;
  PyObject* root_error;
  std::array<PyObject*, kErrorAreaCount> area_errors;
  PyObject* internal_error;
  // The refusals that are also OverflowErrors (throw_also_overflow,
  // errors.hpp), in AlsoOverflow order.
  std::array<PyObject*, kAlsoOverflowCount> also_overflow_errors;
  // The interrupt budget every call hands to the computations it runs: no work
  // limit, and a poll that runs the interpreter's pending signal handlers
  // (binding/interrupt.hpp), so Ctrl-C stops them. One for the module: the
  // interpreter lock serialises the calls that charge it, and without a limit
  // its count only decides when the next poll falls.
  Budget interrupt;
  // The owner of the helper threads on which the budget's long library calls
  // run (core/base/polled_call.hpp): at most one operation abandoned by a
  // stop runs on after its call, and freeing the state joins it. Owned here,
  // made with the state.
  PolledHelper* polled_helper;
};

// The module's definition: its name, empty docstring, state size and the
// functions that visit, clear and free the state (the class table included).
PyModuleDef& module_definition() noexcept;

// The state of a module object made from module_definition().
ModuleState& state_of_module(PyObject* module) noexcept;

// tp_free of every type the module makes.
void instance_free(void* object) noexcept;

// The state of the module that made `type` or one of its bases; nullptr for a
// type this module did not make (never sets an error). Every call of the
// module passes here, so the common case (a type the module made) is inline.
ModuleState* find_state_in_bases(PyTypeObject* type) noexcept;
inline ModuleState* find_state(PyTypeObject* type) noexcept {
  if (type->tp_free == instance_free) {
    PyObject* module = reinterpret_cast<PyHeapTypeObject*>(type)->ht_module;
    if (module != nullptr) return static_cast<ModuleState*>(PyModule_GetState(module));
  }
  return find_state_in_bases(type);
}

// The state of a class this module made.
ModuleState& state_of_class(PyTypeObject* type) noexcept;

// The cell index of a new class, given once per class as the library loads.
size_t allocate_class_cell() noexcept;
// The cells given so far: every class of the module once the library is loaded.
size_t class_cell_count() noexcept;

// Completes the zeroed state of a new module object: its module, the class
// table, the interrupt budget and its helper. False with MemoryError set
// when the table or the helper cannot be made.
bool init_module_state(ModuleState& st, PyObject* module) noexcept;

}  // namespace quorvane::py
