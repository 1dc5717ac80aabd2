// The Python objects of Groebner bases: GbPoly, GroebnerBasis, and the
// records of ideal decompositions, RegularChain and PrimaryComponent.
//
// A GbPoly object owns one GbPoly value and nothing else (no variable names,
// no pool). A GroebnerBasis object owns its basis and, optionally, a variable
// context: the ids its exponent slots belong to and a strong reference to the
// ExprPool object that issued them; only a basis with a context accepts
// expressions. A RegularChain object owns its chain (no pool); a
// PrimaryComponent owns its two bases with their variable context. All are
// immutable and have no Python constructor.
#pragma once

#include <vector>

#include "core/kernel/pool.hpp"
#include "core/ideal/primary.hpp"
#include "core/groebner/groebner_basis.hpp"
#include "core/solver/regular_chains.hpp"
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

struct RegularChainClass {
  static constexpr const char* name = "RegularChain";
  using Value = RegularChain;
  static ClassDef definition();
};
using PyRegularChain = PyClass<RegularChainClass>;

struct ComponentWithContext {
  PrimaryComponent component;
  std::vector<ExprId> vars;
  PyRef pool;
};

struct PrimaryComponentClass {
  static constexpr const char* name = "PrimaryComponent";
  using Value = ComponentWithContext;
  static ClassDef definition();
};
using PyPrimaryComponent = PyClass<PrimaryComponentClass>;

// A polynomial system given as two sequence arguments, the expressions
// (parameter `exprs_param`) and the variables ("vars"): Exprs of one pool,
// that of the first item (PoolError otherwise).
struct PolySystemArgs {
  PyObject* pool = nullptr;
  std::vector<ExprId> exprs;
  std::vector<ExprId> vars;
  bool empty() const noexcept { return exprs.empty() || vars.empty(); }
};
PolySystemArgs poly_system_args(ModuleState& st, PyObject* exprs, const char* exprs_param, PyObject* vars);

// A GroebnerBasis object over `vars` of `pool` (vars empty and pool null: no
// variable context).
PyRef wrap_basis(ModuleState& st, GroebnerBasis basis, std::vector<ExprId> vars, PyObject* pool);
// The expressions over `vars` as GbPolys; an expression that is not a
// polynomial in them is a ValueError with the solver's text and no code.
// Ctrl-C stops the conversion.
std::vector<GbPoly> exprs_to_gbpolys_py(ModuleState& st, PyObject* pool, const std::vector<ExprId>& ids,
                                        const std::vector<ExprId>& vars);

}  // namespace quorvane::py
