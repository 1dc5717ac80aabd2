// quorvane.RationalFunction: a quotient of two integer polynomials in lowest
// terms, with + - * / and negation.
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/kernel/objects.hpp"
#include "python/poly/objects.hpp"

namespace quorvane::py {

namespace {

using RationalObject = PyRationalFunction::Object;

// The value is moved into the new object, which takes its own reference to pool; a null pool
// leaves the variables unnamed.
PyRef new_rational(ModuleState& st, RationalFunction value, PyObject* pool) {
  return wrap_pooled<RationalFunctionClass>(st, std::move(value), pool);
}

// A UniPoly as a MultiPoly over `vars`, its variable at position `at`.
MultiPoly rational_function_operand(const UniPoly& p, const std::vector<ExprId>& vars, size_t at) {
  // Each nonzero coefficient of p becomes one term whose key lists exponents by position in vars.
  // With at = 1, 3 + 2y^2 gives an empty key with 3 and the key [0, 2] with 2.
  std::vector<std::pair<ExponentKey, BigInt>> terms;
  std::vector<BigInt> coeffs = p.integer_coefficients();
  for (size_t k = 0; k < coeffs.size(); ++k) {
    // Zero coefficients are dropped, so x^5 yields one term rather than six; the zero polynomial
    // yields no terms at all.
    if (coeffs[k].is_zero()) continue;
    ExponentKey key;
    // The constant term keeps the empty key. Other keys stop at position `at`, so no key ends in a
    // zero exponent.
    if (k > 0) {
      key.assign(at + 1, 0);
      key[at] = static_cast<uint32_t>(k);
    }
    // The coefficient is moved out of the local copy, which is why the zero test has to come
    // before this line.
    terms.emplace_back(std::move(key), std::move(coeffs[k]));
  }
  return MultiPoly::from_terms(vars, terms);
}

constexpr Param kNewParams[] = {{"numer"}, {"denom"}};
constexpr Signature kNewSig{"RationalFunction", "RationalFunction", SigKind::Constructor, kNewParams};

// Two polynomials in different variables share the list [numer's, denom's],
// so nothing cancels between unrelated variables and the result combines
// with rational functions over that list.
PyRef rational_new(ModuleState& st, PyTypeObject*, const BoundArgs<2>& a) {
  // These references point into the argument objects, which the caller keeps alive for the whole
  // call, so neither polynomial is copied here.
  const auto& numer_arg = PyUniPoly::arg(st, a[0], "numer").value;
  const auto& denom_arg = PyUniPoly::arg(st, a[1], "denom").value;
  // Called for its check alone: it raises PoolError when the operands name different pools, and
  // must run before the ids are compared below, since equal ids of two pools are unrelated
  // variables.
  shared_pool(numer_arg, denom_arg);
  const UniPoly& numer = numer_arg.poly;
  const UniPoly& denom = denom_arg.poly;
  // One entry when both operands use the same variable, two when they differ. The numerator is
  // thus at position 0 in both cases.
  std::vector<ExprId> vars{numer.var()};
  if (denom.var() != numer.var()) vars.push_back(denom.var());
  MultiPoly n = rational_function_operand(numer, vars, 0);
  // The last position is 0 for a shared variable and 1 for two variables, so the denominator lands
  // on its own variable without a second branch.
  MultiPoly d = rational_function_operand(denom, vars, vars.size() - 1);
  // No pool is attached, so str() of the result prints positional names such as x0 and x1 rather
  // than symbol names.
  return new_rational(st, RationalFunction::make(std::move(n), std::move(d)), nullptr);
}

constexpr Param kFromSymbolicParams[] = {{"numer"}, {"denom"}, {"vars"}};
constexpr Signature kFromSymbolicSig{"from_symbolic", "RationalFunction", SigKind::StaticMethod,
                                     kFromSymbolicParams,
                                     "numer / denom in lowest terms, both converted over `vars`; raises "
                                     "ConversionError when either is not an integer polynomial or denom is zero."};
// numer is read first because its pool is the one denom and vars are read against. Unlike the
// constructor, the result keeps that pool, so str() can print the symbols' own names.
PyRef rational_from_symbolic(ModuleState& st, const BoundArgs<3>& a) {
  ExprObject& numer = expr_arg(st, a[0], "numer");
  ExprId denom = expr_arg_in(st, a[1], "denom", pool_of(numer));
  std::vector<ExprId> vars = expr_list_arg(st, a[2], "vars", pool_of(numer));
  // The wrapper only rewords the advice of an unexpected-symbol error so that it speaks of this
  // function's vars; other errors pass through unchanged.
  RationalFunction r = converting_for(
      "list every free symbol of numer and denom in the vars argument of RationalFunction.from_symbolic(numer, "
      "denom, vars), or substitute values for the others first",
      [&] {
        return RationalFunction::from_symbolic(numer.value.id, denom, std::move(vars), core_pool_of(numer),
                                               &st.interrupt);
      });
  return new_rational(st, std::move(r), pool_of(numer));
}

constexpr Signature kNumerSig{"numer", "RationalFunction", SigKind::Method, kNone, "A copy of the numerator."};
// The numerator is handed out as a MultiPoly of its own that carries the same pool, so it prints
// with the same variable names as the quotient.
PyRef rational_numer(ModuleState& st, RationalObject& self, const BoundArgs<0>&) {
  return wrap_pooled<MultiPolyClass>(st, self.value.poly.numerator(), self.value.pool.get());
}

constexpr Signature kDenomSig{"denom", "RationalFunction", SigKind::Method, kNone,
                              "A copy of the denominator (its greatest term positive)."};
PyRef rational_denom(ModuleState& st, RationalObject& self, const BoundArgs<0>&) {
  return wrap_pooled<MultiPolyClass>(st, self.value.poly.denominator(), self.value.pool.get());
}

constexpr Signature kIsZeroSig{"is_zero", "RationalFunction", SigKind::Method, kNone,
                               "True when the numerator is zero."};
PyObject* rational_is_zero(ModuleState&, RationalObject& self, const BoundArgs<0>&) {
  return PyBool_FromLong(self.value.poly.is_zero());
}

// With a pool the variables print under their symbol names, without one under positional names.
PyRef rational_str(ModuleState&, RationalObject& self) {
  const Pooled<RationalFunction>& r = self.value;
  if (r.pool) return py_str(r.poly.display_with_pool(core_pool(r.pool.get())));
  return py_str(r.poly.to_string());
}

// The pool is not consulted here, so repr() uses positional names even where str() shows symbol
// names.
PyRef rational_repr(ModuleState&, RationalObject& self) {
  return py_str("RationalFunction(" + self.value.poly.to_string() + ")");
}

using Operation = RationalFunction (*)(const RationalFunction&, const RationalFunction&);

// One body serves the four operators: the core function is a template argument, so each slot gets
// its own instance with the signature the binding expects.
template <Operation Op>
PyRef rational_binary(ModuleState& st, RationalObject& left, RationalObject& right) {
  // The left operand's pool is preferred and the right's is the fallback, so combining a quotient
  // from the constructor, which has no pool, with one from from_symbolic still gives a result with
  // named variables.
  return new_rational(st, Op(left.value.poly, right.value.poly), pool_of_either(left.value, right.value));
}

PyRef rational_neg(ModuleState& st, RationalObject& self) {
  return new_rational(st, RationalFunction::neg(self.value.poly), self.value.pool.get());
}

}  // namespace

ClassDef RationalFunctionClass::definition() {
  using C = PyRationalFunction;
  // The operator slots differ only in the core function passed to rational_binary, so a further
  // binary operation needs a function matching Operation and one more line here.
  return {
      .constructor = C::constructor<kNewSig, rational_new>(),
      .methods =
          {
              static_method<kFromSymbolicSig, rational_from_symbolic>(),
              C::method<kNumerSig, rational_numer>(),
              C::method<kDenomSig, rational_denom>(),
              C::method<kIsZeroSig, rational_is_zero>(),
          },
      .slots =
          {
              C::unary<Py_tp_str, rational_str>(),
              C::unary<Py_tp_repr, rational_repr>(),
              C::binary<Py_nb_add, rational_binary<RationalFunction::add>>(),
              C::binary<Py_nb_subtract, rational_binary<RationalFunction::sub>>(),
              C::binary<Py_nb_multiply, rational_binary<RationalFunction::mul>>(),
              C::binary<Py_nb_true_divide, rational_binary<RationalFunction::div>>(),
              C::unary<Py_nb_negative, rational_neg>(),
          },
  };
}

}  // namespace quorvane::py
