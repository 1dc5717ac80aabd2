// quorvane.diophantine and DiophantineSolution. Failures are raised as
// DiophantineError with the solver's codes (E-DIOPH-001 to 004).
#include "python/solver/diophantine.hpp"

#include <string>
#include <vector>

#include "core/solver/diophantine/diophantine.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

using Object = PyDiophantineSolution::Object;

// None is a shared object, not one created here, so it is wrapped with borrow; results of calls
// that return a new reference go through checked instead.
PyRef none() { return PyRef::borrow(Py_None); }
// Builds the Expr in the pool stored with the answer, the one the equation came from; the solver's
// ids mean nothing in another pool.
PyRef expr(ModuleState& st, const Object& self, ExprId id) { return make_expr(st, self.value.pool.get(), id); }
PyRef pair_list(ModuleState& st, const Object& self, const ExprPair& p) {
  return expr_list_to_py(st, self.value.pool.get(), {p[0], p[1]});
}
// Pell pairs become tuples, while families and points become lists through pair_list; Python
// callers can see the difference, so the two helpers are not interchangeable. PyTuple_Pack takes
// its own references to both items, so `a` and `b` may release theirs on return.
PyRef pair_tuple(ModuleState& st, const Object& self, const ExprPair& p) {
  PyRef a = expr(st, self, p[0]), b = expr(st, self, p[1]);
  return PyRef::checked(PyTuple_Pack(2, a.get(), b.get()));
}
// f(the answer) when it has the shape, else None.
template <class Shape, class F>
PyRef when(const Object& self, F&& f) {
  // The answer is a variant holding one shape at a time, and get_if yields null for any shape but
  // the current one. A property of another kind thus reads as None instead of raising, and `f`
  // runs only with a valid shape.
  const Shape* s = std::get_if<Shape>(&self.value.core);
  return s != nullptr ? f(*s) : none();
}

// The name comes from the shape held in the variant, so it cannot disagree with which properties
// are None; repr uses the same call.
PyRef kind(ModuleState&, Object& self) { return py_str(diophantine_kind(self.value.core)); }
// Reads family 0 without testing the size, so a ParametricLinear answer must hold at least one
// family. When there are two, as for X = sY and X = -sY, this shows just the first and `families`
// shows both.
PyRef parametric(ModuleState& st, Object& self) {
  return when<ParametricLinear>(self, [&](const ParametricLinear& s) { return pair_list(st, self, s.families[0]); });
}
PyRef families(ModuleState& st, Object& self) {
  return when<ParametricLinear>(self, [&](const ParametricLinear& s) {
    return py_list(s.families.size(), [&](size_t i) { return pair_list(st, self, s.families[i]); });
  });
}
// A Finite answer gives a list even if it has no points; None means that the answer has another
// shape.
PyRef points(ModuleState& st, Object& self) {
  return when<Finite>(self, [&](const Finite& s) {
    return py_list(s.points.size(), [&](size_t i) { return pair_list(st, self, s.points[i]); });
  });
}
PyRef parameter(ModuleState& st, Object& self) {
  return when<ParametricLinear>(self, [&](const ParametricLinear& s) { return expr(st, self, s.parameter); });
}
// The one property served by two shapes: PellFundamental is tried first, then `when` handles
// PellGeneralized and turns the remaining shapes into None.
PyRef pell_d(ModuleState& st, Object& self) {
  if (auto* s = std::get_if<PellFundamental>(&self.value.core)) return expr(st, self, s->d);
  return when<PellGeneralized>(self, [&](const PellGeneralized& s) { return expr(st, self, s.d); });
}
// Answers for PellFundamental only. A PellGeneralized answer carries its unit in `pell_unit`, so
// code that wants the unit for either kind has to look at both properties.
PyRef fundamental(ModuleState& st, Object& self) {
  return when<PellFundamental>(self, [&](const PellFundamental& s) { return pair_tuple(st, self, s.fundamental); });
}
// None for PellFundamental too, although `pell_d` is set there: that shape is read for its D and
// its fundamental pair alone.
PyRef pell_n(ModuleState& st, Object& self) {
  return when<PellGeneralized>(self, [&](const PellGeneralized& s) { return expr(st, self, s.n); });
}
// Like `parametric`, takes element 0 unchecked and so relies on a PellGeneralized answer listing
// at least one particular solution.
PyRef pell_particular(ModuleState& st, Object& self) {
  return when<PellGeneralized>(self,
                               [&](const PellGeneralized& s) { return pair_tuple(st, self, s.particulars[0]); });
}
PyRef pell_particulars(ModuleState& st, Object& self) {
  return when<PellGeneralized>(self, [&](const PellGeneralized& s) {
    return py_list(s.particulars.size(), [&](size_t i) { return pair_tuple(st, self, s.particulars[i]); });
  });
}
PyRef pell_unit(ModuleState& st, Object& self) {
  return when<PellGeneralized>(self, [&](const PellGeneralized& s) { return pair_tuple(st, self, s.unit); });
}
PyRef repr(ModuleState&, Object& self) {
  return py_str(std::string("DiophantineSolution(kind=\"") + diophantine_kind(self.value.core) + "\")");
}

constexpr Param kDiophantineParams[] = {{"equation"}, {"vars"}};
// In the text below, the literal is split between the bytes of the root sign and the letter D on
// purpose. A hex escape takes in as many hex digits as follow, and D is one, so "\x9AD" would be
// read as a single oversized escape.
constexpr Signature kDiophantineSig{
    "diophantine", nullptr, SigKind::Function, kDiophantineParams,
    "The integer solutions (x, y) of `equation` = 0, a polynomial with integer coefficients in exactly the two "
    "variables `vars` = [x, y]. Linear equations give a parametric family in the integer symbol _t; x\xC2\xB2 + "
    "y\xC2\xB2 = n (equal coefficients) every point with x, y \xE2\x89\xA5 0; a\xC2\xB7X\xC2\xB2 \xE2\x88\x92 "
    "D\xC2\xB7Y\xC2\xB2 = N (opposite signs, X the variable of the positive square) for N = 0 both lines X = "
    "\xC2\xB1s\xC2\xB7Y, else D, N, the fundamental unit and a particular solution from every class: every "
    "solution is \xC2\xB1(x0 + y0\xE2\x88\x9A" "D)(x1 + y1\xE2\x88\x9A" "D)^k for a listed (x0, y0). Families and "
    "points are (x, y) pairs, Pell pairs (X, Y). An equation proven to have no integer solution, of any kind, "
    "answers kind \"no_solution\". Raises DiophantineError; searches past their documented caps are Unsupported "
    "(\"search bound exceeded\"), never \"no integer solution\"."};
// The order of `vars` matters: it decides which variable is x and which is y in the pairs
// returned.
PyRef diophantine_py(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& equation = expr_arg(st, a[0], "equation");
  // The equation's pool governs the call: the variables are converted against it, the solver adds
  // its expressions to it, and the result is wrapped with it so that later property reads can
  // build Exprs.
  PyObject* pool = pool_of(equation);
  std::vector<ExprId> vars = expr_list_arg(st, a[1], "vars", pool);
  // Counted before the solver starts, so a list of one or three variables is a ValueError and not
  // a DiophantineError.
  if (vars.size() != 2) throw_value_error("diophantine requires exactly two Expr variables");
  DiophantineSolution s = solve_diophantine(core_pool(pool), equation.value.id, vars, &st.interrupt);
  return wrap_pool_bound<DiophantineSolutionClass>(st, std::move(s), pool);
}

}  // namespace

void add_diophantine_function(ModuleBuilder& m) { m.add_function(function<kDiophantineSig, diophantine_py>()); }

ClassDef DiophantineSolutionClass::definition() {
  using C = PyDiophantineSolution;
  // Designated initializers must follow the order in which ClassDef declares its members, so a new
  // one has to go in at its place. Each property pairs a getter above with its Python name; a new
  // answer shape needs getters here and a case wherever a getter accepts several shapes.
  return {
      .doc = "Integer Diophantine solver (linear parametric families, sum of two squares, Pell-type).",
      .properties =
          {
              C::property<kind>("kind", "\"parametric_linear\", \"finite\", \"pell_fundamental\", "
                                        "\"pell_generalized\" or \"no_solution\"."),
              C::property<parametric>("parametric", "[x(t), y(t)]: the first family, or None."),
              C::property<points>("points", "Every solution as [x, y], or None."),
              C::property<parameter>("parameter", "The parameter t (Symbol \"_t\", Integer domain), or None."),
              C::property<pell_d>("pell_d", "D of X\xC2\xB2 \xE2\x88\x92 D\xC2\xB7Y\xC2\xB2 = N, or None."),
              C::property<fundamental>("fundamental", "(x1, y1), the least solution of X\xC2\xB2 \xE2\x88\x92 "
                                                      "D\xC2\xB7Y\xC2\xB2 = 1, or None."),
              C::property<pell_n>("pell_n", "N, or None."),
              C::property<pell_particular>("pell_particular", "The first of pell_particulars, or None."),
              C::property<pell_unit>("pell_unit", "(x1, y1), the least solution of X\xC2\xB2 \xE2\x88\x92 "
                                                  "D\xC2\xB7Y\xC2\xB2 = 1, or None."),
              C::property<families>("families", "Every family [x(t), y(t)] (two for X\xC2\xB2 = "
                                                "s\xC2\xB2\xC2\xB7Y\xC2\xB2, X = \xC2\xB1s\xC2\xB7Y), or None."),
              C::property<pell_particulars>("pell_particulars", "One (x0, y0) per class, least |y0| first, or "
                                                                "None."),
          },
      .slots = {C::unary<Py_tp_repr, repr>()},
  };
}

}  // namespace quorvane::py
