// to_lean and the certificate text DerivedResult.certificate shares with it.
#pragma once

#include <string>

#include "core/kernel/derivation.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

void add_to_lean_function(ModuleBuilder& m);

// The Lean 4 certificate of a core result; a name Lean cannot carry is a
// plain ValueError.
std::string lean_certificate(const DerivedResult& result, const ExprPool& pool);

}  // namespace quorvane::py
