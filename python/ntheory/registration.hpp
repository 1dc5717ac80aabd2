// The number-theory surface: the DirichletChi class and the nt_* functions.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

PyTypeObject* dirichlet_chi_type();

// Registers nt_isprime, nt_factorint, nt_nextprime, nt_totient, nt_jacobi,
// nt_nthroot_mod and nt_discrete_log, in that order.
void add_number_theory_functions(ModuleBuilder& m);

}  // namespace quorvane::py
