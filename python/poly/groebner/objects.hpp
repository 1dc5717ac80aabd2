// The Python objects of Groebner bases: GbPoly and GroebnerBasis.
//
// A GbPoly object owns one GbPoly value and nothing else (no variable names,
// no pool). A GroebnerBasis object owns its basis and, optionally, a variable
// context: the ids its exponent slots belong to and a strong reference to the
// ExprPool object that issued them; only a basis with a context accepts
// expressions. Both are immutable and have no Python constructor.
#pragma once

#include <vector>

#include "core/kernel/pool.hpp"
#include "core/poly/groebner/groebner_basis.hpp"
#include "python/binding/py_class.hpp"

namespace quorvane::py {

struct GbPolyClass {
  static constexpr const char* name = "GbPoly";
  using Value = GbPoly;
  static ClassDef definition();
};
using PyGbPoly = PyClass<GbPolyClass>;

// A basis with its variable context (vars empty and pool null: none).
struct BasisWithContext {
  GroebnerBasis basis;
  std::vector<ExprId> vars;
  PyRef pool;
};

struct GroebnerBasisClass {
  static constexpr const char* name = "GroebnerBasis";
  using Value = BasisWithContext;
  static ClassDef definition();
};
using PyGroebnerBasis = PyClass<GroebnerBasisClass>;

}  // namespace quorvane::py
