// quorvane.radical and quorvane.primary_decomposition: the radical and the
// primary decomposition of the ideal of polynomial expressions, computed in
// lex order over the given variables.
#include "core/ideal/primary.hpp"
#include "core/ideal/radical.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/module_builder.hpp"
#include "python/groebner/objects.hpp"

namespace quorvane::py {

namespace {

// The converted arguments shared by radical_py and primary_decomposition_py. `pool` is a plain
// pointer that holds no reference, so a result that outlives the call must take its own, as the
// components do with PyRef::borrow.
struct IdealInput {
  PyObject* pool = nullptr;
  std::vector<ExprId> vars;
  std::vector<GbPoly> polys;
};

// Reads both sequences, refuses an empty one with the caller's message, then converts the
// expressions to polynomials. The empty test comes before the conversion, so the core is not
// called with no generators or no variables.
IdealInput ideal_input(ModuleState& st, const BoundArgs<2>& a, const char* empty_message) {
  PolySystemArgs args = poly_system_args(st, a[0], "polys", a[1]);
  if (args.empty()) throw_value_error(empty_message);
  IdealInput in;
  in.pool = args.pool;
  in.polys = exprs_to_gbpolys_py(st, in.pool, args.exprs, args.vars);
  // Moved only after the conversion above has read args.vars; moving it earlier would convert the
  // expressions over an emptied variable list.
  in.vars = std::move(args.vars);
  return in;
}

constexpr Param kIdealParams[] = {{"polys"}, {"vars"}};

constexpr Signature kRadicalSig{
    "radical", nullptr, SigKind::Function, kIdealParams,
    "The radical of the ideal the expressions `polys` generate, as a lex GroebnerBasis over `vars`. It is "
    "returned only when shown radical (zero-dimensional ideals by Seidenberg's lemma, principal and monomial "
    "ideals, or through a certified primary decomposition); otherwise ValueError."};
// The polynomials are moved into the core, which works without the pool. The variables are kept
// aside and rejoin the basis at the end, because they tell which symbol each exponent slot stands
// for.
PyRef radical_py(ModuleState& st, const BoundArgs<2>& a) {
  IdealInput in = ideal_input(st, a, "radical requires at least one polynomial and one variable");
  GroebnerBasis basis = radical(std::move(in.polys), MonomialOrder::Lex, &st.interrupt);
  return wrap_basis(st, std::move(basis), std::move(in.vars), in.pool);
}

constexpr Signature kPrimarySig{
    "primary_decomposition", nullptr, SigKind::Function, kIdealParams,
    "The primary components of the ideal the expressions `polys` generate, each with its associated prime "
    "(lex bases over `vars`); their intersection is the ideal, and the unit ideal has none. ValueError when "
    "a component cannot be certified primary, or for the recursion limit.", CallCost::Long};
PyRef primary_decomposition_py(ModuleState& st, const BoundArgs<2>& a) {
  IdealInput in = ideal_input(st, a, "primary_decomposition requires at least one polynomial and one variable");
  std::vector<PrimaryComponent> components =
      primary_decomposition(std::move(in.polys), MonomialOrder::Lex, &st.interrupt);
  // Each component is moved out of the vector, so the callback must run once per index. The
  // variables are copied instead: every component needs its own list, and moving them would leave
  // the second one without any. With no components the result is an empty list.
  return py_list(components.size(), [&](size_t i) {
    return PyPrimaryComponent::wrap(st, ComponentWithContext{std::move(components[i]), in.vars, PyRef::borrow(in.pool)});
  });
}

}  // namespace

void add_ideal_functions(ModuleBuilder& m) {
  m.add_function(function<kPrimarySig, primary_decomposition_py>());
  m.add_function(function<kRadicalSig, radical_py>());
}

}  // namespace quorvane::py
