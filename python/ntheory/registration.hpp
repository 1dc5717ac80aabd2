// The number-theory surface: the DirichletChi class and the nt_* functions.
#pragma once

#include "core/ntheory/dirichlet_chi.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

struct DirichletChiClass {
  static constexpr const char* name = "DirichletChi";
  using Value = DirichletChi;
  static ClassDef definition();
};
using PyDirichletChi = PyClass<DirichletChiClass>;

// Registers nt_isprime, nt_factorint, nt_nextprime, nt_totient, nt_jacobi,
// nt_nthroot_mod and nt_discrete_log, in that order.
void add_number_theory_functions(ModuleBuilder& m);

}  // namespace quorvane::py
