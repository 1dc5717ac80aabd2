// Conversions of Python values into C++ values, with the module's messages.
//
// Every converter named *_arg refuses a value of the wrong type with the
// TypeError "'{type}' object cannot be converted to '{class}'" re-raised as
// "argument '{param}': ..." with the first error as its cause. Errors of other
// types (OverflowError from an integer conversion) pass through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "python/binding/errors.hpp"
#include "python/binding/ref.hpp"
#include "core/base/bignum.hpp"

namespace quorvane::py {

// The bare type name of an object ("int", "DerivedResult").
std::string type_name(PyObject* value);

// "'{type}' object cannot be converted to '{expected}'" as a TypeError.
[[noreturn]] void throw_conversion_error(PyObject* value, const char* expected);
// The same error set directly, where no call frame runs (a receiver of a
// foreign type, met before the module state is known).
void set_conversion_error(PyObject* value, const char* expected) noexcept;

// Runs one argument conversion and gives a TypeError the "argument '{param}': "
// prefix, keeping the original as its cause.
template <class F>
auto with_argument(const char* param, F&& convert) -> decltype(convert());
// "argument '{param}': ", the prefix a TypeError of a named argument gets once.
std::string argument_prefix(const char* param);
[[noreturn]] void rethrow_with_argument_prefix(const char* param);

std::string str_arg(PyObject* value, const char* param);
bool bool_arg(PyObject* value, const char* param);
int64_t i64_arg(PyObject* value, const char* param);
// An int in [0, 2^64) (u32_arg: [0, 2^32)) through the integer protocol. A
// negative one is an OverflowError naming the argument and the rule,
// "argument '{param}' must be >= 0, got {value}"; one past the range the
// interpreter's OverflowError ("out of range integral type conversion
// attempted" past 32 bits).
uint64_t u64_arg(PyObject* value, const char* param);
uint32_t u32_arg(PyObject* value, const char* param);
// A precision in bits: an int in [low, high]. An int outside 32 bits is an
// OverflowError, one inside them but outside the range a ValueError, both
// "{what} must be between {low} and {high} bits, got {value}".
uint32_t precision_arg(PyObject* value, const char* param, const char* what, uint32_t low, uint32_t high);
double f64_arg(PyObject* value, const char* param);
// An int of any size through the integer protocol.
BigInt bigint_arg(PyObject* value, const char* param);
// The same; a negative one is the OverflowError of an unsigned parameter.
BigInt nonnegative_bigint_arg(PyObject* value, const char* param);

// Exact conversion of a Python int (any size) to a GMP integer; linear time.
BigInt bigint_from_pylong(PyObject* value);
// A new Python int with the exact value.
PyRef pylong_from_bigint(const BigInt& value);

// Parses a base-10 integer text as the module's integer conversion accepts it:
// optional white space, one optional sign, digits with interspersed white space
// and underscores. Absent when the text does not follow that grammar.
std::optional<BigInt> parse_integer_text(std::string_view text);

// Calls item(obj) for each item of a sequence argument, in order, with the
// module's refusals: a str is "Can't extract `str` to `Vec`", a non-sequence
// the conversion error for "Sequence". Wraps its errors in the argument form.
template <class F>
void for_each_sequence_item(PyObject* value, const char* param, F&& item);
// The same walk without the argument form, for the inner levels of a nested
// sequence argument (the outer walk adds the form once); `first` skips items
// a caller has already read.
template <class F>
void for_each_item(PyObject* value, F&& item, Py_ssize_t first = 0);

// A sequence (not a str) of ints in the signed 64-bit range, and a sequence of
// such sequences; items convert through the integer protocol like any int
// parameter (NumPy integer scalars pass), a value outside the range is the
// interpreter's OverflowError.
std::vector<int64_t> i64_list_arg(PyObject* value, const char* param);
// The same for ints in [0, 2^64); a negative item is the OverflowError
// "argument '{param}' must hold ints >= 0, got {value}".
std::vector<uint64_t> u64_list_arg(PyObject* value, const char* param);
// A sequence of sequences of ints of any size, each through the integer
// protocol.
std::vector<std::vector<BigInt>> bigint_rows_arg(PyObject* value, const char* param);
// A sequence (not a str) of numbers, each through the float protocol.
std::vector<double> f64_list_arg(PyObject* value, const char* param);

// Texts to Python str.
PyRef py_str(const std::string& text);

// A new list of n items, item(i) giving item i as an owned reference; an
// exception from item releases the list built so far.
template <class F>
PyRef py_list(size_t n, F&& item) {
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(n)));
  for (size_t i = 0; i < n; ++i) PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item(i).release());
  return list;
}

template <class F>
auto with_argument(const char* param, F&& convert) -> decltype(convert()) {
  try {
    return convert();
  } catch (const BuiltinError& e) {
    if (e.type != PyExc_TypeError || e.message.starts_with(argument_prefix(param))) throw;
    PyRef inner = PyRef::steal(PyObject_CallFunction(PyExc_TypeError, "s#", e.message.data(),
                                                     Py_ssize_t(e.message.size())));
    if (!inner) throw PythonErrorSet{};
    throw BuiltinError{PyExc_TypeError, argument_prefix(param) + e.message, std::move(inner)};
  } catch (const PythonErrorSet&) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) rethrow_with_argument_prefix(param);
    throw;
  }
}

template <class F>
void for_each_item(PyObject* value, F&& item, Py_ssize_t first) {
  if (PyUnicode_Check(value)) throw_type_error("Can't extract `str` to `Vec`");
  if (!PySequence_Check(value)) throw_conversion_error(value, "Sequence");
  Py_ssize_t n = PySequence_Size(value);
  if (n < 0) throw PythonErrorSet{};
  for (Py_ssize_t i = first; i < n; ++i) {
    PyRef element = PyRef::checked(PySequence_GetItem(value, i));
    item(element.get());
  }
}

template <class F>
void for_each_sequence_item(PyObject* value, const char* param, F&& item) {
  with_argument(param, [&] {
    for_each_item(value, item);
    return 0;
  });
}

}  // namespace quorvane::py
