// Filling the module object: every add appends the name to __all__ and sets
// the attribute, in the one registration order of module.cpp; the binding
// layer's own exception classes are set outside __all__ (add_outside_all).
#pragma once

#include <string>
#include <vector>

#include "python/binding/entry.hpp"
#include "python/binding/module_state.hpp"
#include "python/binding/py_class.hpp"
#include "python/binding/ref.hpp"

namespace quorvane::py {

class ModuleBuilder {
 public:
  ModuleBuilder(PyObject* module, ModuleState& st) : module_(module), st_(st) {}

  ModuleState& state() noexcept { return st_; }
  // The names added so far, in order (what __all__ holds).
  const std::vector<std::string>& added() const noexcept { return added_; }

  // Appends `name` to __all__ (creating the list on first use) and sets it.
  void add(const char* name, PyObject* value);
  // Sets the attribute only: a name the module answers to that is not part of
  // its surface (__all__, and so `from quorvane import *`).
  void add_outside_all(const char* name, PyObject* value);
  // A module function from its entry (function<Sig, Body>()); added under its
  // own __name__.
  void add_function(const FunctionEntry& entry);
  // A function without parameters (METH_NOARGS) and its doc text.
  void add_noargs_function(const char* name, PyCFunction fn, const char* doc);
  // A class, its type made in the module state and added under its bare name.
  template <class T>
  void add_class() {
    add(T::name, reinterpret_cast<PyObject*>(PyClass<T>::type(st_)));
    const ClassDef definition = T::definition();
    if (definition.constructor.sig != nullptr) note_cost(*definition.constructor.sig);
    for (const MethodEntry& e : definition.methods) note_cost(*e.sig);
  }
  // Sets __long_calls__: the qualified names ("Matrix.det", "solve") of the
  // bindings added so far whose signature says CallCost::Long.
  void add_long_calls();

 private:
  void note_cost(const SignatureView& sig);

  PyObject* module_;
  ModuleState& st_;
  std::vector<std::string> added_;
  std::vector<std::string> long_calls_;
};

// Batches registered by their own files, each in its place of the order.
void add_subs_function(ModuleBuilder& m);
void add_elementary_functions(ModuleBuilder& m);
void add_factor_mod_p_functions(ModuleBuilder& m);
void add_lattice_functions(ModuleBuilder& m);   // lat_lll_reduce_rows
void add_relation_functions(ModuleBuilder& m);  // guess_relation
void add_poly_normal_function(ModuleBuilder& m);
void add_resultant_functions(ModuleBuilder& m);
void add_solve_function(ModuleBuilder& m);
void add_triangularize_function(ModuleBuilder& m);
void add_ideal_functions(ModuleBuilder& m);  // primary_decomposition, radical

// The registration body: the whole module surface, in the order of its table
// (module.cpp).
void register_module(ModuleBuilder& m);

}  // namespace quorvane::py
