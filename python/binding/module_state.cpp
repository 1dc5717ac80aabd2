/*
 * Builds, finds and tears down the state block inside the module object. Classes take their cell
 * numbers first, then init_module_state sizes the table by that count, so no cell may be given out
 * afterwards. The collector's visit and clear functions share one walk over the references, and
 * freeing clears them before it releases the table.
 */
#include "python/binding/module_state.hpp"

#include <new>

#include "python/binding/interrupt.hpp"

namespace quorvane::py {

namespace {

// Constant-initialized, so it is already zero when initializers in other source files take cells
// during loading.
size_t g_class_cells = 0;

template <class F>
void for_each_reference(ModuleState& st, F&& visit) {
  // The table is null before init_module_state has run and again after state_free.
  if (st.class_types != nullptr) {
    for (size_t i = 0; i < g_class_cells; ++i) visit(st.class_types[i]);
  }
  visit(st.root_error);
  for (PyObject*& t : st.area_errors) visit(t);
  visit(st.internal_error);
  for (PyObject*& t : st.also_overflow_errors) visit(t);
}

int state_traverse(PyObject* module, visitproc visit, void* arg) {
  ModuleState* st = static_cast<ModuleState*>(PyModule_GetState(module));
  if (st == nullptr) return 0;
  int result = 0;
  for_each_reference(*st, [&](PyObject*& ref) {
    // A nonzero result from visit must be handed back unchanged, so later references are skipped.
    if (result == 0 && ref != nullptr) result = visit(ref, arg);
  });
  return result;
}

int state_clear(PyObject* module) {
  ModuleState* st = static_cast<ModuleState*>(PyModule_GetState(module));
  if (st == nullptr) return 0;
  // Py_CLEAR empties the cell before dropping the reference, so clearing twice, by the collector
  // and then by state_free, does no harm.
  for_each_reference(*st, [](PyObject*& ref) { Py_CLEAR(ref); });
  return 0;
}

void state_free(void* module) {
  state_clear(static_cast<PyObject*>(module));
  ModuleState* st = static_cast<ModuleState*>(PyModule_GetState(static_cast<PyObject*>(module)));
  if (st == nullptr) return;
  PyMem_Free(st->class_types);
  st->class_types = nullptr;
  // Waits for an operation a stop abandoned, which owns what it reads.
  st->interrupt.set_helper(nullptr);
  delete st->polled_helper;
  st->polled_helper = nullptr;
}

PyModuleDef g_definition = {
    PyModuleDef_HEAD_INIT,
    "quorvane",
    "",
    sizeof(ModuleState),
    nullptr,
    nullptr,
    state_traverse,
    state_clear,
    state_free,
};

// A type made by create_class_type: the module that made it is its ht_module.
bool made_here(PyTypeObject* type) noexcept {
  // The tp_free test comes first because a static type has no ht_module field to read.
  return type->tp_free == instance_free && reinterpret_cast<PyHeapTypeObject*>(type)->ht_module != nullptr;
}

ModuleState* state_of_type_module(PyTypeObject* type) noexcept {
  return static_cast<ModuleState*>(PyModule_GetState(reinterpret_cast<PyHeapTypeObject*>(type)->ht_module));
}

}  // namespace

PyModuleDef& module_definition() noexcept { return g_definition; }

ModuleState& state_of_module(PyObject* module) noexcept {
  return *static_cast<ModuleState*>(PyModule_GetState(module));
}

void instance_free(void* object) noexcept { PyObject_Free(object); }

ModuleState* find_state_in_bases(PyTypeObject* type) noexcept {
  PyObject* mro = type->tp_mro;
  if (mro == nullptr || !PyTuple_Check(mro)) return nullptr;
  // Entry 0 is the type itself, which find_state has already tested.
  for (Py_ssize_t i = 1; i < PyTuple_GET_SIZE(mro); ++i) {
    auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i));
    if (made_here(base)) return state_of_type_module(base);
  }
  return nullptr;
}

ModuleState& state_of_class(PyTypeObject* type) noexcept { return *state_of_type_module(type); }

size_t allocate_class_cell() noexcept { return g_class_cells++; }

size_t class_cell_count() noexcept { return g_class_cells; }

bool init_module_state(ModuleState& st, PyObject* module) noexcept {
  st.module = module;
  // Calloc of zero cells may answer null: one more keeps a table to point at.
  st.class_types = static_cast<PyObject**>(PyMem_Calloc(g_class_cells + 1, sizeof(PyObject*)));
  if (st.class_types == nullptr) {
    PyErr_NoMemory();
    return false;
  }
  // The block is raw zeroed memory on which no constructor has run, so the budget is constructed
  // in place.
  new (&st.interrupt) Budget(interrupt_budget());
  st.polled_helper = new (std::nothrow) PolledHelper();
  if (st.polled_helper == nullptr) {
    PyErr_NoMemory();
    return false;
  }
  st.interrupt.set_helper(st.polled_helper);
  return true;
}

}  // namespace quorvane::py
