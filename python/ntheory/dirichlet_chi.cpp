// quorvane.DirichletChi: the quadratic character n -> (n | N) of an odd,
// square-free conductor N >= 3.
#include "core/ntheory/arguments.hpp"
#include "core/ntheory/dirichlet_chi.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/ntheory/decimal_text.hpp"
#include "python/ntheory/registration.hpp"

namespace quorvane::py {

namespace {

using ChiObject = PyDirichletChi::Object;

constexpr Param kNewParams[] = {{"conductor"}};
constexpr Signature kNewSig{"DirichletChi", "DirichletChi", SigKind::Constructor, kNewParams};
// The conductor takes the same path as the nt_* arguments: decimal_text, then
// parse_decimal_integer, so an int and its decimal string give the same character. make runs to
// its end before emplace_in is entered; if it throws, nothing has been placed in `type`.
PyRef chi_new(ModuleState& st, PyTypeObject* type, const BoundArgs<1>& a) {
  return PyDirichletChi::emplace_in(type, DirichletChi::make(parse_decimal_integer(decimal_text(a[0])), &st.interrupt));
}

// Serves both repr() and str(). The conductor stands without quotes, as in DirichletChi(15), which
// reads back as a constructor call with an int.
PyRef chi_repr(ModuleState&, ChiObject& self) {
  return py_str("DirichletChi(" + self.value.conductor().to_string(10) + ")");
}

// Text, not an int: for conductor 15 this is "15", which Python does not count as equal to 15.
PyRef chi_conductor(ModuleState&, ChiObject& self) { return py_str(self.value.conductor().to_string(10)); }

constexpr Param kEvalParams[] = {{"n"}};
constexpr Signature kEvalSig{"eval", "DirichletChi", SigKind::Method, kEvalParams,
                             "The value (n | N): -1, 0 or 1; n an int or its decimal text."};
// For N = 15, n = 2 gives (2 | 3)(2 | 5) = (-1)(-1) = 1, and n = 3 gives 0 because it shares a
// factor with N.
PyObject* chi_eval(ModuleState&, ChiObject& self, const BoundArgs<1>& a) {
  return PyLong_FromLong(self.value.eval(parse_decimal_integer(decimal_text(a[0]))));
}

}  // namespace

// ModuleBuilder::add_class calls this and hands the signatures of the constructor and the methods
// to note_cost.
ClassDef DirichletChiClass::definition() {
  using C = PyDirichletChi;
  return {
      .constructor = C::constructor<kNewSig, chi_new>(),
      .doc = "A quadratic Dirichlet character: n -> (n | N) for an odd, square-free conductor N >= 3.",
      .methods = {C::method<kEvalSig, chi_eval>()},
      .properties = {C::property<chi_conductor>("conductor", "The conductor N as decimal text.")},
      .slots = {C::unary<Py_tp_repr, chi_repr>(), C::unary<Py_tp_str, chi_repr>()},
  };
}

}  // namespace quorvane::py
