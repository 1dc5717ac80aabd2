#include "python/binding/module_state.hpp"

namespace quorvane::py {

namespace {

template <class F>
void for_each_reference(ModuleState& st, F&& visit) {
  for (PyObject*& t : st.class_types) visit(t);
  visit(st.root_error);
  for (PyObject*& t : st.area_errors) visit(t);
  visit(st.internal_error);
}

int state_traverse(PyObject* module, visitproc visit, void* arg) {
  ModuleState* st = static_cast<ModuleState*>(PyModule_GetState(module));
  if (st == nullptr) return 0;
  int result = 0;
  for_each_reference(*st, [&](PyObject*& ref) {
    if (result == 0 && ref != nullptr) result = visit(ref, arg);
  });
  return result;
}

int state_clear(PyObject* module) {
  ModuleState* st = static_cast<ModuleState*>(PyModule_GetState(module));
  if (st == nullptr) return 0;
  for_each_reference(*st, [](PyObject*& ref) { Py_CLEAR(ref); });
  return 0;
}

void state_free(void* module) { state_clear(static_cast<PyObject*>(module)); }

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
  for (Py_ssize_t i = 1; i < PyTuple_GET_SIZE(mro); ++i) {
    auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i));
    if (made_here(base)) return state_of_type_module(base);
  }
  return nullptr;
}

ModuleState& state_of_class(PyTypeObject* type) noexcept { return *state_of_type_module(type); }

size_t allocate_class_cell() noexcept {
  static size_t next = 0;
  return next < kMaxClasses ? next++ : kMaxClasses;
}

}  // namespace quorvane::py
