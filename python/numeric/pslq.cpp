// guess_relation: integer relations among float or decimal-string constants.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/numeric/pslq.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

namespace {

// Compares bytes with ASCII digits, so digits of other scripts and an embedded null byte are
// refused. Empty input is false; a caller that allows an empty part tests for that itself.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// sign? (digits (. digits?)? | . digits) ([eE] sign? digits)?
bool is_decimal_float(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  size_t e = s.find_first_of("eE");
  // Without an exponent e is npos, and substr then takes the whole text.
  std::string_view mantissa = s.substr(0, e);
  if (e != std::string_view::npos) {
    std::string_view exponent = s.substr(e + 1);
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
    // Refuses "1e" and "1e+", whose exponent is empty, and "1e2e3", whose exponent reads "2e3".
    if (!all_digits(exponent)) return false;
  }
  // Splits at the first dot. In "1.2.3" the fraction is "2.3", which all_digits refuses.
  size_t dot = mantissa.find('.');
  if (dot == std::string_view::npos) return all_digits(mantissa);
  std::string_view whole = mantissa.substr(0, dot), fraction = mantissa.substr(dot + 1);
  // One side of the dot may be empty, as in "1." or ".5", but not both: ".", "-." and ".e5" hold
  // no mantissa digit.
  if (whole.empty() && fraction.empty()) return false;
  return (whole.empty() || all_digits(whole)) && (fraction.empty() || all_digits(fraction));
}

// One constant as a float of `prec` bits, rounded to nearest.
BigFloat constant_arg(PyObject* item, mpfr_prec_t prec) {
  // Takes ints and objects with __float__ as well as floats. A float 0.1 brings the rounding error
  // of its double along, while the string "0.1" is rounded at `prec` bits.
  double value = PyFloat_AsDouble(item);
  // -1.0 is both a legal constant and the error return of PyFloat_AsDouble; the pending exception
  // tells them apart.
  if (!(value == -1.0 && PyErr_Occurred())) {
    return BigFloat(value, prec);
  }
  // The failed conversion is dropped, since a string is still to be tried. For an item that is no
  // string, the TypeError below replaces whatever was raised.
  PyErr_Clear();
  if (!PyUnicode_Check(item)) throw_type_error("each constant must be a float or decimal string");
  // The grammar allows no spaces, so surrounding whitespace goes first. `stripped` has to outlive
  // `text`, which points into its buffer.
  PyRef stripped = PyRef::checked(PyObject_CallMethod(item, "strip", nullptr));
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(stripped.get(), &len);
  // A text that UTF-8 cannot encode (a lone surrogate) is no decimal number
  // either, and is refused like any other.
  const bool encodable = text != nullptr;
  if (!encodable) {
    // Other failures, such as running out of memory, pass on unchanged.
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw PythonErrorSet{};
    PyErr_Clear();
  }
  if (!encodable) throw_value_error("could not parse decimal string as floating constant");
  std::string digits(text, static_cast<size_t>(len));
  if (!is_decimal_float(digits)) throw_value_error("could not parse decimal string as floating constant");
  BigFloat out(prec);
  if (!out.set_from_text(digits, 10)) throw_value_error("could not parse decimal string as floating constant");
  return out;
}

static_assert(kRelationMaxConstants == 128, "the doc string below names the cap on constants");
constexpr Param kRelationParams[] = {{"constants"}, {"precision_bits", "664"}, {"max_abs_coeff", "None"}};
constexpr Signature kRelationSig{"guess_relation", nullptr, SigKind::Function, kRelationParams,
                                 "Find integers a_i, not all zero, with sum a_i*x_i ~ 0 for the constants x_i "
                                 "(floats or decimal strings) at precision_bits bits, each |a_i| at most "
                                 "max_abs_coeff when given. Returns the coefficients, or None when no relation is "
                                 "accepted; raises PslqError (code E-LAT-004 for more than 128 constants).", CallCost::Long};

PyRef guess_relation(ModuleState& st, const BoundArgs<3>& a) {
  // 664 repeats the default text in kRelationParams; change both together.
  const uint32_t precision_bits =
      a.present(1) ? precision_arg(a[1], "precision_bits", "precision_bits", 0, UINT32_MAX) : 664;
  std::optional<BigInt> bound;
  if (a.present(2)) {
    bound = nonnegative_bigint_arg(a[2], "max_abs_coeff");
    // The largest bound taken is 2^128 - 1; 2^128 has 129 bits and is refused.
    if (bound->bit_length() > 128) throw_overflow_error("int too big to convert");
  }
  if (!PyList_Check(a[0])) throw_type_error("constants must be a list");
  // Precisions above the working cap only cost memory: the search rounds
  // every constant to the cap first.
  const mpfr_prec_t prec = std::clamp<mpfr_prec_t>(precision_bits, 64, kRelationMaxPrecision);
  std::vector<BigFloat> constants;
  // constant_arg can run Python code that changes the list, so the size is read again on each pass
  // and the item is held by a PyRef during the call.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(a[0]); ++i) {
    PyRef item = PyRef::borrow(PyList_GET_ITEM(a[0], i));
    constants.push_back(constant_arg(item.get(), prec));
  }
  // The search gets precision_bits as requested, not the clamped `prec`.
  std::optional<std::vector<BigInt>> relation = guess_integer_relation(constants, precision_bits, bound, &st.interrupt);
  if (!relation) return PyRef::borrow(Py_None);
  PyRef out = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(relation->size())));
  for (size_t i = 0; i < relation->size(); ++i) {
    const BigInt& c = (*relation)[i];
    // The bound may reach 128 bits but the output stops at 64: with max_abs_coeff = 2^100 a
    // coefficient of 2^63 passes the bound and raises OverflowError here. The partly filled list
    // is dropped with its PyRef.
    if (!c.fits_i64()) {
      throw_overflow_error("relation coefficient overflows i64; please report this input, big-integer output is "
                           "not supported yet");
    }
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), PyRef::checked(PyLong_FromLongLong(c.to_i64())).release());
  }
  return out;
}

}  // namespace

void add_relation_functions(ModuleBuilder& m) { m.add_function(function<kRelationSig, guess_relation>()); }

}  // namespace quorvane::py
