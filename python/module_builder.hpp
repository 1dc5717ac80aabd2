// Filling the module object: every add appends the name to __all__ and sets
// the attribute, in the one registration order of module.cpp.
#pragma once

#include "python/binding/args.hpp"
#include "python/binding/ref.hpp"

namespace quorvane::py {

class ModuleBuilder {
 public:
  explicit ModuleBuilder(PyObject* module) : module_(module) {}

  // Appends `name` to __all__ (creating the list on first use) and sets it.
  void add(const char* name, PyObject* value);
  // A module function from its signature; added under its own __name__.
  void add_function(const Signature& sig, FastMethod fn);
  // A function without parameters (METH_NOARGS) and its doc text.
  void add_noargs_function(const char* name, PyCFunction fn, const char* doc);
  // A class, added under its bare name.
  void add_class(PyTypeObject* type);

 private:
  PyObject* module_;
};

// Batches registered by their own files, each in its place of the order.
void add_subs_function(ModuleBuilder& m);
void add_elementary_functions(ModuleBuilder& m);
void add_factor_mod_p_functions(ModuleBuilder& m);
void add_lattice_functions(ModuleBuilder& m);   // lat_lll_reduce_rows
void add_relation_functions(ModuleBuilder& m);  // guess_relation
void add_poly_normal_function(ModuleBuilder& m);
void add_resultant_functions(ModuleBuilder& m);

// The registration body: the whole module surface, in order.
void register_module(ModuleBuilder& m);

}  // namespace quorvane::py
