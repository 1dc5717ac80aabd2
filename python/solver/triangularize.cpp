// quorvane.triangularize: the triangular decomposition of a polynomial system
// into regular chains.
#include "core/solver/regular_chains.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/module_builder.hpp"
#include "python/groebner/objects.hpp"

namespace quorvane::py {

namespace {

// Binds the regular-chain decomposition to Python. Both arguments are read into one polynomial
// system over a single pool, the core solver runs on it with the module's interrupt flag, and the
// chains come back as a Python list in the solver's order.
constexpr Param kTriangularizeParams[] = {{"equations"}, {"vars"}};
constexpr Signature kTriangularizeSig{
    "triangularize", nullptr, SigKind::Function, kTriangularizeParams,
    "Regular chains whose zero sets make up that of the polynomial `equations` in `vars` (lex order, variable "
    "0 most significant), split on the irreducible factors of the polynomial in the last variable alone; [] "
    "for an inconsistent system. Raises SolverError.", CallCost::Long};
PyRef triangularize_py(ModuleState& st, const BoundArgs<2>& a) {
  PolySystemArgs in = poly_system_args(st, a[0], "equations", a[1]);
  // An empty system is refused with a ValueError, because an empty result list already means an
  // inconsistent system.
  if (in.empty()) throw_value_error("triangularize requires at least one equation and one variable");
  std::vector<RegularChain> chains = triangularize(core_pool(in.pool), in.exprs, in.vars, &st.interrupt);
  // Each chain is moved out of the vector, so an index may be visited only once and the vector is
  // spent afterwards.
  return py_list(chains.size(), [&](size_t i) { return PyRegularChain::wrap(st, std::move(chains[i])); });
}

}  // namespace

void add_triangularize_function(ModuleBuilder& m) { m.add_function(function<kTriangularizeSig, triangularize_py>()); }

}  // namespace quorvane::py
