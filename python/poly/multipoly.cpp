// quorvane.MultiPoly and quorvane.MultiPolyFactorization: sparse integer
// polynomials in several variables, with FLINT's arithmetic, gcd, exact
// division and factorisation.
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/kernel/objects.hpp"
#include "python/poly/objects.hpp"

namespace quorvane::py {

namespace {

using MultiPolyObject = PyMultiPoly::Object;

// Shared by check_division and the operators, so the same mistake reads the same whichever
// operation meets it.
constexpr const char* kVarsMismatch = "MultiPoly arithmetic requires matching variable lists";

// pool may be null: factor_list passes nullptr, and multipoly_str then prints without symbol
// names.
PyRef new_multipoly(ModuleState& st, MultiPoly value, PyObject* pool) {
  return wrap_pooled<MultiPolyClass>(st, std::move(value), pool);
}

// --- constructors and queries -------------------------------------------------------------

constexpr Param kFromSymbolicParams[] = {{"expr"}, {"vars"}};
constexpr Signature kFromSymbolicSig{"from_symbolic", "MultiPoly", SigKind::StaticMethod, kFromSymbolicParams,
                                     "The integer polynomial over the variables `vars` (in that order) equal to "
                                     "`expr`; raises ConversionError when `expr` is not one.", CallCost::Long};
PyRef multipoly_from_symbolic(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& expr = expr_arg(st, a[0], "expr");
  // The variables must come from the pool of expr, because the conversion below looks up all ids
  // in that one pool.
  std::vector<ExprId> vars = expr_list_arg(st, a[1], "vars", pool_of(expr));
  // The text is the advice that goes with a failed conversion, for instance x*y with vars [x],
  // where y is not listed. The lambda moves vars away, so it must run no more than once.
  MultiPoly poly = converting_for(
      "list every free symbol of expr in the vars argument of MultiPoly.from_symbolic(expr, vars), or substitute "
      "values for the others first",
      [&] { return MultiPoly::from_symbolic(expr.value.id, std::move(vars), core_pool_of(expr), &st.interrupt); });
  return new_multipoly(st, std::move(poly), pool_of(expr));
}

constexpr Param kOtherParam[] = {{"other"}};
constexpr Signature kGcdSig{"gcd", "MultiPoly", SigKind::Method, kOtherParam,
                            "The gcd over the integers, its greatest term positive; ValueError for different "
                            "variable lists or a zero operand."};
PyRef multipoly_gcd(ModuleState& st, MultiPolyObject& self, const BoundArgs<1>& a) {
  const Pooled<MultiPoly>& q = PyMultiPoly::arg(st, a[0], "other").value;
  auto g = MultiPoly::gcd(self.value.poly, q.poly);
  // An empty result does not tell a variable mismatch from a zero operand, so one message has to
  // name both.
  if (!g) throw_value_error("gcd: incompatible variable lists or zero polynomial");
  // One operand may have no pool, as a factor from factor_list does, so both are asked for one.
  return new_multipoly(st, std::move(*g), pool_of_either(self.value, q));
}

// The divisor checks every division shares: one variable list, and never
// the zero polynomial (FLINT stops the process on one).
void check_division(const MultiPoly& a, const MultiPoly& b, const char* what) {
  // The variable lists are compared first: a zero divisor over other variables raises ValueError,
  // not ZeroDivisionError.
  if (!MultiPoly::vars_match(a, b)) throw_value_error(kVarsMismatch);
  if (b.is_zero()) throw_zero_division_error(std::string("MultiPoly ") + what + " by the zero polynomial");
}

constexpr Signature kDividesSig{"divides", "MultiPoly", SigKind::Method, kOtherParam,
                                "The exact quotient self / other, or None when `other` does not divide `self`; "
                                "ZeroDivisionError for a zero `other`."};
PyRef multipoly_divides(ModuleState& st, MultiPolyObject& self, const BoundArgs<1>& a) {
  const Pooled<MultiPoly>& q = PyMultiPoly::arg(st, a[0], "other").value;
  // With mismatched lists and zero divisors ruled out here, an empty result below can be reported
  // as plain indivisibility. Over the integers 2*x does not divide 3*x, so that gives None, while
  // x^2 - 1 by x - 1 gives x + 1.
  check_division(self.value.poly, q.poly, "division");
  auto r = MultiPoly::divides(self.value.poly, q.poly);
  // The caller receives an owned reference, so None needs one taken for it like any other object.
  if (!r) return PyRef::borrow(Py_None);
  return new_multipoly(st, std::move(*r), pool_of_either(self.value, q));
}

constexpr Signature kPrimitivePartSig{"primitive_part", "MultiPoly", SigKind::Method, kNone,
                                      "Every coefficient divided by the integer content (signs kept)."};
PyRef multipoly_primitive_part(ModuleState& st, MultiPolyObject& self, const BoundArgs<0>&) {
  // For example, -4*x + 6*y has content 2 and becomes -2*x + 3*y: the leading minus stays. The
  // pool passed on may be null, when self has none.
  return new_multipoly(st, self.value.poly.primitive_part(), self.value.pool.get());
}

constexpr Signature kContentSig{"integer_content", "MultiPoly", SigKind::Method, kNone,
                                "The gcd of the coefficients as decimal text; \"0\" for zero."};
// Text rather than a Python int; callers that want to calculate with it must convert it with
// int().
PyRef multipoly_integer_content(ModuleState&, MultiPolyObject& self, const BoundArgs<0>&) {
  return py_str(self.value.poly.integer_content().to_string(10));
}

constexpr Signature kTotalDegreeSig{"total_degree", "MultiPoly", SigKind::Method, kNone,
                                    "The largest exponent sum over the terms; 0 for zero."};
// The exponents are summed within a term, not across terms: 3*x^2*y + x^2 has degree 2 + 1 = 3.
PyObject* multipoly_total_degree(ModuleState&, MultiPolyObject& self, const BoundArgs<0>&) {
  return PyLong_FromUnsignedLongLong(self.value.poly.total_degree());
}

constexpr Signature kIsZeroSig{"is_zero", "MultiPoly", SigKind::Method, kNone, "True for the zero polynomial."};
PyObject* multipoly_is_zero(ModuleState&, MultiPolyObject& self, const BoundArgs<0>&) {
  return PyBool_FromLong(self.value.poly.is_zero());
}

constexpr Signature kFactorZSig{"factor_z", "MultiPoly", SigKind::Method, kNone,
                                "Irreducible factors over the integers with FLINT's constant as `unit`."};
PyRef multipoly_factor_z(ModuleState& st, MultiPolyObject& self, const BoundArgs<0>&) {
  // No pool goes into the factorization object, which is why factor_list has none to give its
  // factors.
  return PyMultiPolyFactorization::wrap(st, self.value.poly.factor_z(&st.interrupt));
}

// --- text ----------------------------------------------------------------------------------

PyRef multipoly_str(ModuleState&, MultiPolyObject& self) {
  const Pooled<MultiPoly>& p = self.value;
  // str uses the pool to print the real symbol names and falls back to the generic text when there
  // is none. repr below never looks at the pool, so it prints alike for a polynomial and its copy
  // without a pool.
  if (p.pool) return py_str(p.poly.display_with_pool(core_pool(p.pool.get())));
  return py_str(p.poly.to_string());
}

PyRef multipoly_repr(ModuleState&, MultiPolyObject& self) {
  return py_str("MultiPoly(" + self.value.poly.to_string() + ")");
}

// --- operators -----------------------------------------------------------------------------

enum class Op { Add, Sub, Mul, FloorDiv, Rem };

// O is fixed at compile time, so each operator slot gets its own instantiation and the tests on O
// cost nothing at run time.
template <Op O>
PyRef multipoly_binary(ModuleState& st, MultiPolyObject& left, MultiPolyObject& right) {
  const MultiPoly& a = left.value.poly;
  const MultiPoly& b = right.value.poly;
  PyObject* pool = pool_of_either(left.value, right.value);
  if (O == Op::FloorDiv || O == Op::Rem) {
    check_division(a, b, O == Op::Rem ? "%" : "//");
    // One call yields both halves, and the operator moves out the one it needs. So // and % on the
    // same operands come from the same division.
    MultiPoly::DivRem qr = MultiPoly::divrem(a, b);
    return new_multipoly(st, O == Op::Rem ? std::move(qr.remainder) : std::move(qr.quotient), pool);
  }
  // Division has returned by now, having compared the lists in check_division; this covers the
  // other three operators.
  if (!MultiPoly::vars_match(a, b)) throw_value_error(kVarsMismatch);
  switch (O) {
    case Op::Add: return new_multipoly(st, MultiPoly::add(a, b), pool);
    case Op::Sub: return new_multipoly(st, MultiPoly::sub(a, b), pool);
    // Only Mul can arrive here, since FloorDiv and Rem returned above. A new Op value without a
    // case of its own would silently multiply.
    default: return new_multipoly(st, MultiPoly::mul(a, b), pool);
  }
}

// --- MultiPolyFactorization -------------------------------------------------------------------

using FactorizationObject = PyMultiPolyFactorization::Object;

// The constant is kept apart from the factors, so a product rebuilt from factor_list alone lacks
// it; multiply by unit to get the polynomial back.
PyRef factorization_unit(ModuleState&, FactorizationObject& f) { return py_str(f.value.constant.to_string(10)); }

constexpr Signature kFactorListSig{"factor_list", "MultiPolyFactorization", SigKind::Method, kNone,
                                   "The (MultiPoly factor, multiplicity) pairs in FLINT's order; the factors hold "
                                   "no pool and print with x0, x1, ..."};
PyRef factorization_factor_list(ModuleState& st, FactorizationObject& f, const BoundArgs<0>&) {
  const auto& factors = f.value.factors;
  // The list starts with null slots that the loop must all fill before Python code sees it. If an
  // allocation throws midway, the list is dropped with the slots filled so far, which CPython
  // allows.
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(factors.size())));
  for (size_t i = 0; i < factors.size(); ++i) {
    PyRef tuple = PyRef::checked(PyTuple_New(2));
    // PyTuple_SET_ITEM and PyList_SET_ITEM steal the reference they are given, hence release() on
    // each item. The factor is copied out of the const list, so the method can be called again.
    PyTuple_SET_ITEM(tuple.get(), 0, new_multipoly(st, factors[i].first, nullptr).release());
    PyTuple_SET_ITEM(tuple.get(), 1, PyRef::checked(PyLong_FromLong(factors[i].second)).release());
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), tuple.release());
  }
  return list;
}

}  // namespace

ClassDef MultiPolyClass::definition() {
  using C = PyMultiPoly;
  // No constructor is listed; from_symbolic is the entry here for building a polynomial from an
  // expression. The five operator slots share multipoly_binary, so a change there affects them
  // all.
  return {
      .methods =
          {
              static_method<kFromSymbolicSig, multipoly_from_symbolic>(),
              C::method<kGcdSig, multipoly_gcd>(),
              C::method<kDividesSig, multipoly_divides>(),
              C::method<kPrimitivePartSig, multipoly_primitive_part>(),
              C::method<kContentSig, multipoly_integer_content>(),
              C::method<kTotalDegreeSig, multipoly_total_degree>(),
              C::method<kIsZeroSig, multipoly_is_zero>(),
              C::method<kFactorZSig, multipoly_factor_z>(),
              C::copy_method(),
              C::deepcopy_method(),
          },
      .slots =
          {
              C::unary<Py_tp_str, multipoly_str>(),
              C::unary<Py_tp_repr, multipoly_repr>(),
              C::binary<Py_nb_add, multipoly_binary<Op::Add>>(),
              C::binary<Py_nb_subtract, multipoly_binary<Op::Sub>>(),
              C::binary<Py_nb_multiply, multipoly_binary<Op::Mul>>(),
              C::binary<Py_nb_floor_divide, multipoly_binary<Op::FloorDiv>>(),
              C::binary<Py_nb_remainder, multipoly_binary<Op::Rem>>(),
          },
  };
}

ClassDef MultiPolyFactorizationClass::definition() {
  using C = PyMultiPolyFactorization;
  // Designated initialisers must follow the order in which ClassDef declares its members, so keep
  // methods before properties and properties before slots.
  return {
      .methods = {C::method<kFactorListSig, factorization_factor_list>()},
      .properties = {C::property<factorization_unit>(
          "unit", "FLINT's signed constant (unit and content) as decimal text.")},
  };
}

}  // namespace quorvane::py
