// quorvane.UniPoly: an integer polynomial in one variable, with FLINT's
// arithmetic, gcd and factorisation over Z.
#include "core/kernel/pool.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/kernel/objects.hpp"
#include "python/poly/objects.hpp"

namespace quorvane::py {

namespace {

using UniPolyObject = PyUniPoly::Object;

// --- constructors ---------------------------------------------------------------------

constexpr Param kFromSymbolicParams[] = {{"expr"}, {"var"}};
constexpr Signature kFromSymbolicSig{"from_symbolic", "UniPoly", SigKind::StaticMethod, kFromSymbolicParams,
                                     "The integer polynomial in `var` equal to `expr`; raises ConversionError when "
                                     "`expr` is not one.", CallCost::Long};
// expr settles the pool and var is read against it, so the id stored in the polynomial belongs to
// the pool the new object keeps. Wrapping happens inside the callback, but only the conversion is
// expected to raise the ConversionError whose advice is replaced.
PyRef unipoly_from_symbolic(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& expr = expr_arg(st, a[0], "expr");
  ExprId var = expr_arg_in(st, a[1], "var", pool_of(expr));
  return converting_for("a UniPoly has one variable: MultiPoly.from_symbolic(expr, vars) takes several, or "
                        "substitute values for the other symbols first",
                        [&] {
                          return wrap_pooled<UniPolyClass>(
                              st, UniPoly::from_symbolic(expr.value.id, var, core_pool_of(expr), &st.interrupt),
                              pool_of(expr));
                        });
}

constexpr Param kFromCoefficientsParams[] = {{"coefficients"}, {"var"}};
constexpr Signature kFromCoefficientsSig{"from_coefficients", "UniPoly", SigKind::StaticMethod,
                                         kFromCoefficientsParams,
                                         "The polynomial with these Integer expressions as coefficients, constant term "
                                         "first, each in the signed 64-bit range."};
PyRef unipoly_from_coefficients(ModuleState& st, const BoundArgs<2>& a) {
  // Arguments convert in parameter order; pools are compared once both are known.
  PyObject* coefficients_pool = nullptr;
  // The list reports the pool its elements share through the out parameter; it may stay null, in
  // which case there is nothing to compare with var's pool.
  std::vector<ExprId> ids = expr_list_arg_shared_pool(st, a[0], "coefficients", &coefficients_pool);
  ExprObject& var = expr_arg(st, a[1], "var");
  // This check must come before the loop: the ids are looked up in var's pool, and an id from
  // another pool would name an unrelated node there.
  if (coefficients_pool != nullptr && coefficients_pool != pool_of(var)) throw_pool_mismatch();
  const ExprPool& pool = core_pool_of(var);
  std::vector<int64_t> coeffs;
  coeffs.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    // Only a literal integer node is accepted; nothing is simplified first, so a symbol or a
    // compound expression is refused with its index. For [1, x] the message names index 1.
    const auto* n = pool.node(ids[i]).get_if<IntegerNode>();
    if (n == nullptr) {
      throw_type_error("UniPoly.from_coefficients: coefficient at index " + std::to_string(i) +
                       " is not an integer expression");
    }
    // The range test guards the narrowing below: 2^63 - 1 is accepted, while 2^63 raises
    // OverflowError instead of being cut down.
    if (!n->value.fits_i64()) {
      throw_overflow_error("UniPoly.from_coefficients: coefficient at index " + std::to_string(i) +
                           " overflows i64");
    }
    coeffs.push_back(n->value.to_i64());
  }
  return wrap_pooled<UniPolyClass>(st, UniPoly(FlintPoly::from_i64_coeffs(coeffs), var.value.id), pool_of(var));
}

// --- queries ------------------------------------------------------------------------------

constexpr Signature kCoefficientsSig{"coefficients", "UniPoly", SigKind::Method, kNone,
                                     "The coefficients as exact ints, constant term first; [] for zero."};
// The coefficients are copied out as big integers and each becomes a Python int, so values beyond
// 64 bits stay exact. x^2 - 3 gives [-3, 0, 1].
PyRef unipoly_coefficients(ModuleState&, UniPolyObject& self, const BoundArgs<0>&) {
  std::vector<BigInt> coeffs = self.value.poly.integer_coefficients();
  return py_list(coeffs.size(), [&](size_t i) { return pylong_from_bigint(coeffs[i]); });
}

constexpr Signature kDegreeSig{"degree", "UniPoly", SigKind::Method, kNone, "The degree; -1 for zero."};
PyObject* unipoly_degree(ModuleState&, UniPolyObject& self, const BoundArgs<0>&) {
  return PyLong_FromLongLong(self.value.poly.degree());
}

constexpr Signature kIsZeroSig{"is_zero", "UniPoly", SigKind::Method, kNone, "True for the zero polynomial."};
PyObject* unipoly_is_zero(ModuleState&, UniPolyObject& self, const BoundArgs<0>&) {
  return PyBool_FromLong(self.value.poly.is_zero());
}

constexpr Param kOtherParam[] = {{"other"}};
constexpr Signature kGcdSig{"gcd", "UniPoly", SigKind::Method, kOtherParam,
                            "The gcd in Z[x], content included, with positive leading coefficient."};
// Operands are checked in two stages: shared_pool raises PoolError for different pools, then an
// empty result from the core, its sign of differing variables, becomes ValueError. The pool test
// comes first because comparing ids has meaning only within one pool. Content counts too: the gcd
// of 4x + 4 and 6x + 6 is 2x + 2.
PyRef unipoly_gcd(ModuleState& st, UniPolyObject& self, const BoundArgs<1>& a) {
  const auto& other = PyUniPoly::arg(st, a[0], "other").value;
  PyObject* pool = shared_pool(self.value, other);
  auto g = UniPoly::gcd(self.value.poly, other.poly);
  if (!g) throw_value_error("gcd: variable mismatch");
  return wrap_pooled<UniPolyClass>(st, std::move(*g), pool);
}

constexpr Signature kFactorZSig{"factor_z", "UniPoly", SigKind::Method, kNone,
                                "Irreducible factors over the integers with the signed content as `unit`."};
// The record takes over this polynomial's pool, which its factors need when factor_list later
// turns them into UniPoly objects that can be combined with others.
PyRef unipoly_factor_z(ModuleState& st, UniPolyObject& self, const BoundArgs<0>&) {
  return wrap_pooled<UniPolyFactorizationClass>(st, factor_z(self.value.poly, &st.interrupt), self.value.pool.get());
}

// --- text ----------------------------------------------------------------------------------

PyRef unipoly_str(ModuleState&, UniPolyObject& self) { return py_str(self.value.poly.to_string()); }
// Neither text form uses the pool: the polynomial prints by itself, unlike a RationalFunction,
// whose str() looks up symbol names.
PyRef unipoly_repr(ModuleState&, UniPolyObject& self) { return py_str("UniPoly(" + self.value.poly.to_string() + ")"); }

// --- operators -----------------------------------------------------------------------------

enum class Op { Add, Sub, Mul, Rem, FloorDiv };

// The operator is a template argument, so each number slot has its own instance. The checks run in
// a fixed order: pools, then variables, then, for the two divisions, a zero divisor; the core is
// called only once they have passed.
template <Op O>
PyRef unipoly_binary(ModuleState& st, UniPolyObject& left, UniPolyObject& right) {
  // Taken before the variables are compared, since ids are comparable only within one pool. The
  // pool is then kept for the result.
  PyObject* pool = shared_pool(left.value, right.value);
  const UniPoly& a = left.value.poly;
  const UniPoly& b = right.value.poly;
  auto wrap = [&](UniPoly p) { return wrap_pooled<UniPolyClass>(st, std::move(p), pool); };
  // The core treats a mismatch as a broken contract; from Python it is a bad argument.
  const bool divides = O == Op::Rem || O == Op::FloorDiv;
  // The two divisions are left out here because they report the same mismatch below with a message
  // that starts with their own operator.
  if (!divides && a.var() != b.var()) throw_value_error(variable_mismatch_message(a, b));
  switch (O) {
    case Op::Add:
      return wrap(UniPoly::add(a, b));
    case Op::Sub:
      return wrap(UniPoly::sub(a, b));
    case Op::Mul:
      return wrap(UniPoly::mul(a, b));
    case Op::Rem:
    case Op::FloorDiv: {
      const char* name = O == Op::Rem ? "%" : "//";
      if (a.var() != b.var()) throw_value_error(std::string(name) + ": variable mismatch");
      // FLINT aborts the process on a zero divisor.
      if (b.is_zero()) throw_zero_division_error(std::string("UniPoly ") + name + " by the zero polynomial");
      // Pseudo-division scales a by a power of b's leading coefficient so that quotient and
      // remainder stay integral. For x^2 by 2x + 1, 4x^2 = (2x - 1)(2x + 1) + 1, so // gives 2x -
      // 1 and % gives 1. The result is read without a test, so the variable and zero checks above
      // must stay ahead of this call.
      auto qr = UniPoly::pseudo_divrem(a, b);
      return wrap(O == Op::Rem ? std::move(qr->remainder) : std::move(qr->quotient));
    }
  }
  // Each enumerator returns or throws inside the switch, so this line only gives the function a
  // return value after it.
  return PyRef::borrow(Py_NotImplemented);
}

// a ** n with n an int in [0, 2^32) (anything with __index__, as every int
// argument); anything else is NotImplemented. A modulus cannot be honoured
// over Z[x], so it is refused rather than ignored.
PyObject* unipoly_pow(ModuleState& st, PyObject* base, PyObject* exponent, PyObject* modulus) {
  // Python may also call this slot for the right operand's type, as in 2 ** p, where base is not a
  // UniPoly; NotImplemented then lets Python raise its usual TypeError.
  if (!PyUniPoly::check(st, base)) Py_RETURN_NOTIMPLEMENTED;
  // Two-operand ** passes None as the modulus, so only three-argument pow() is refused here,
  // before the exponent is looked at.
  if (modulus != Py_None) throw_type_error("pow() with a modulus is not supported for UniPoly");
  if (!PyIndex_Check(exponent)) Py_RETURN_NOTIMPLEMENTED;
  PyRef index = PyRef::checked(PyNumber_Index(exponent));
  int overflow = 0;
  long long n = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  // -1 is both a valid value and the error mark, so the pending exception decides which it is. An
  // int too large for long long sets overflow without raising.
  if (n == -1 && PyErr_Occurred()) throw PythonErrorSet{};
  // 4294967295 is the largest exponent accepted; 4294967296, -1 and 2^64 all end here, the last
  // through the overflow flag. The test makes the cast to uint32_t below exact.
  if (overflow != 0 || n < 0 || n > static_cast<long long>(UINT32_MAX)) Py_RETURN_NOTIMPLEMENTED;
  const auto& b = PyUniPoly::value(base);
  // The slot returns a raw pointer, so release() passes the new reference to the interpreter
  // instead of dropping it.
  return wrap_pooled<UniPolyClass>(st, UniPoly::pow(b.poly, static_cast<uint32_t>(n)), b.pool.get()).release();
}

}  // namespace

ClassDef UniPolyClass::definition() {
  using C = PyUniPoly;
  // No constructor is given: objects come from the two static methods, from operations on other
  // polynomials, or from a factorisation record.
  return {
      .methods =
          {
              static_method<kFromSymbolicSig, unipoly_from_symbolic>(),
              static_method<kFromCoefficientsSig, unipoly_from_coefficients>(),
              C::method<kCoefficientsSig, unipoly_coefficients>(),
              C::method<kDegreeSig, unipoly_degree>(),
              C::method<kIsZeroSig, unipoly_is_zero>(),
              C::method<kGcdSig, unipoly_gcd>(),
              C::method<kFactorZSig, unipoly_factor_z>(),
              C::copy_method(),
              C::deepcopy_method(),
          },
      .slots =
          {
              C::unary<Py_tp_str, unipoly_str>(),
              C::unary<Py_tp_repr, unipoly_repr>(),
              C::binary<Py_nb_add, unipoly_binary<Op::Add>>(),
              C::binary<Py_nb_subtract, unipoly_binary<Op::Sub>>(),
              C::binary<Py_nb_multiply, unipoly_binary<Op::Mul>>(),
              C::binary<Py_nb_remainder, unipoly_binary<Op::Rem>>(),
              C::binary<Py_nb_floor_divide, unipoly_binary<Op::FloorDiv>>(),
              C::power<unipoly_pow>(),
          },
  };
}

}  // namespace quorvane::py
