#include "python/binding/convert.hpp"

#include "core/base/integer_text.hpp"

#include <cmath>
#include <cstring>
#include <optional>

namespace quorvane::py {

std::string type_name(PyObject* value) {
  const char* full = Py_TYPE(value)->tp_name;
  const char* dot = std::strrchr(full, '.');
  return dot != nullptr ? std::string(dot + 1) : std::string(full);
}

namespace {

// A Python number where an Expr is expected: the pool makes it one, which
// the type names alone do not tell (2 + x works, Matrix([[1, 2]]) does not).
std::string number_to_expr_hint(PyObject* value) {
  if (PyLong_CheckExact(value)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    const std::string shown = overflow == 0 ? std::to_string(v) : "n";
    return "; the Expr of a Python int is pool.integer(" + shown + ") (pool: the ExprPool in use)";
  }
  if (PyFloat_CheckExact(value)) {
    const double v = PyFloat_AS_DOUBLE(value);
    std::string shown = "v";
    if (std::isnan(v)) {
      shown = "float(\"nan\")";
    } else if (std::isinf(v)) {
      shown = v > 0 ? "float(\"inf\")" : "float(\"-inf\")";
    } else if (char* text = PyOS_double_to_string(v, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr)) {
      shown = text;
      PyMem_Free(text);
    } else {
      PyErr_Clear();
    }
    return "; the Expr of a Python float is pool.float(" + shown + ") (pool: the ExprPool in use)";
  }
  return {};
}

std::string conversion_message(PyObject* value, const char* expected) {
  std::string text = "'" + type_name(value) + "' object cannot be converted to '" + expected + "'";
  if (std::strcmp(expected, "Expr") == 0) text += number_to_expr_hint(value);
  return text;
}

}  // namespace

void throw_conversion_error(PyObject* value, const char* expected) {
  throw_type_error(conversion_message(value, expected));
}

void set_conversion_error(PyObject* value, const char* expected) noexcept {
  try {
    PyErr_SetString(PyExc_TypeError, conversion_message(value, expected).c_str());
  } catch (...) {
    PyErr_NoMemory();
  }
}

std::string argument_prefix(const char* param) { return std::string("argument '") + param + "': "; }

void rethrow_with_argument_prefix(const char* param) {
  // Take the pending TypeError out and re-raise it with the prefix, chained.
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyRef t = PyRef::steal(type), v = PyRef::steal(value), tb = PyRef::steal(traceback);
  if (v && tb) PyException_SetTraceback(v.get(), tb.get());
  PyRef text = v ? PyRef::steal(PyObject_Str(v.get())) : PyRef();
  const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    utf8 = "";
  }
  const std::string prefix = argument_prefix(param);
  // A nested conversion of the same argument (an item of a sequence) has
  // named it already.
  if (std::string_view(utf8).starts_with(prefix)) {
    PyErr_Restore(t.release(), v.release(), tb.release());
    throw PythonErrorSet{};
  }
  throw BuiltinError{PyExc_TypeError, prefix + utf8, v};
}

std::string str_arg(PyObject* value, const char* param) {
  return with_argument(param, [&] {
    if (!PyUnicode_Check(value)) throw_conversion_error(value, "PyString");
    Py_ssize_t len = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value, &len);
    if (text == nullptr) throw PythonErrorSet{};
    return std::string(text, static_cast<size_t>(len));
  });
}

bool bool_arg(PyObject* value, const char* param) {
  return with_argument(param, [&] {
    if (PyBool_Check(value)) return value == Py_True;
    // NumPy's boolean scalar is accepted through its truth value.
    const char* tp = Py_TYPE(value)->tp_name;
    if (std::strcmp(tp, "numpy.bool_") == 0 || std::strcmp(tp, "numpy.bool") == 0) {
      int truth = PyObject_IsTrue(value);
      if (truth < 0) throw PythonErrorSet{};
      return truth == 1;
    }
    throw_conversion_error(value, "PyBool");
  });
}

int64_t i64_arg(PyObject* value, const char* param) {
  return with_argument(param, [&] {
    long long v = PyLong_AsLongLong(value);
    if (v == -1 && PyErr_Occurred()) throw PythonErrorSet{};
    return static_cast<int64_t>(v);
  });
}

namespace {

// "argument '{param}' must be >= 0, got {value}" (`rule` in place of "must
// be >= 0" where given) as an OverflowError, the type the interpreter gives
// a negative int converted to an unsigned one; a value past 64 bits is not
// written out.
[[noreturn]] void throw_negative_count(const char* param, const char* rule, std::optional<int64_t> value) {
  throw_overflow_error(std::string("argument '") + param + "' " + rule + ", got " +
                       (value ? std::to_string(*value) : std::string("a negative int past 64 bits")));
}

// An int in [0, 2^64) through the integer protocol: a negative one is named
// with its argument and `rule`; one of 2^64 or more is the interpreter's
// OverflowError.
uint64_t u64_item(PyObject* item, const char* param, const char* rule = "must be >= 0") {
  PyRef index = PyRef::checked(PyNumber_Index(item));
  int overflow = 0;
  const long long small = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (small == -1 && PyErr_Occurred()) throw PythonErrorSet{};
  if (overflow < 0) throw_negative_count(param, rule, std::nullopt);
  if (overflow == 0) {
    if (small < 0) throw_negative_count(param, rule, small);
    return static_cast<uint64_t>(small);
  }
  unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonErrorSet{};
  return static_cast<uint64_t>(v);
}

}  // namespace

uint64_t u64_arg(PyObject* value, const char* param) {
  return with_argument(param, [&] { return u64_item(value, param); });
}

BigInt bigint_arg(PyObject* value, const char* param) {
  return with_argument(param, [&] {
    PyRef index = PyRef::checked(PyNumber_Index(value));
    return bigint_from_pylong(index.get());
  });
}

BigInt nonnegative_bigint_arg(PyObject* value, const char* param) {
  BigInt v = bigint_arg(value, param);
  if (v.sign() < 0) {
    throw_negative_count(param, "must be >= 0", v.fits_i64() ? std::optional<int64_t>(v.to_i64()) : std::nullopt);
  }
  return v;
}

uint32_t precision_arg(PyObject* value, const char* param, const char* what, uint32_t low, uint32_t high) {
  const BigInt v = bigint_arg(value, param);
  const std::string range = std::string(what) + " must be between " + std::to_string(low) + " and " +
                            std::to_string(high) + " bits, got " + v.to_string(10);
  // Outside 32 bits the interpreter's type of conversion error, with the one
  // message that names the range.
  if (v.sign() < 0 || !v.fits_u64() || v.to_u64() > UINT32_MAX) throw_overflow_error(range);
  const uint64_t bits = v.to_u64();
  if (bits < low || bits > high) throw_value_error(range);
  return static_cast<uint32_t>(bits);
}

uint32_t u32_arg(PyObject* value, const char* param) {
  uint64_t v = u64_arg(value, param);
  if (v > UINT32_MAX) throw_overflow_error("out of range integral type conversion attempted");
  return static_cast<uint32_t>(v);
}

double f64_arg(PyObject* value, const char* param) {
  return with_argument(param, [&] {
    double v = PyFloat_AsDouble(value);
    if (v == -1.0 && PyErr_Occurred()) throw PythonErrorSet{};
    return v;
  });
}

namespace {

int64_t i64_item(PyObject* item) {
  long long v = PyLong_AsLongLong(item);
  if (v == -1 && PyErr_Occurred()) throw PythonErrorSet{};
  return static_cast<int64_t>(v);
}

}  // namespace

std::vector<int64_t> i64_list_arg(PyObject* value, const char* param) {
  std::vector<int64_t> out;
  for_each_sequence_item(value, param, [&](PyObject* item) { out.push_back(i64_item(item)); });
  return out;
}

std::vector<uint64_t> u64_list_arg(PyObject* value, const char* param) {
  std::vector<uint64_t> out;
  for_each_sequence_item(value, param,
                         [&](PyObject* item) { out.push_back(u64_item(item, param, "must hold ints >= 0")); });
  return out;
}

std::vector<double> f64_list_arg(PyObject* value, const char* param) {
  std::vector<double> out;
  Py_ssize_t first = 0;
  // The items of a list or tuple are read in place while they are floats
  // exactly: no Python code runs then, so the sequence cannot change. The
  // first other item goes through the float protocol, and from there the
  // general walk, which holds each item while converting it.
  if (PyList_CheckExact(value) || PyTuple_CheckExact(value)) {
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(value);
    PyObject* const* items = PySequence_Fast_ITEMS(value);
    out.resize(static_cast<size_t>(n));
    for (; first < n && PyFloat_CheckExact(items[first]); ++first) out[first] = PyFloat_AS_DOUBLE(items[first]);
    if (first == n) return out;
    out.resize(static_cast<size_t>(first));
  }
  with_argument(param, [&] {
    for_each_item(
        value,
        [&](PyObject* item) {
          const double v = PyFloat_AsDouble(item);
          if (v == -1.0 && PyErr_Occurred()) throw PythonErrorSet{};
          out.push_back(v);
        },
        first);
    return 0;
  });
  return out;
}

std::vector<std::vector<BigInt>> bigint_rows_arg(PyObject* value, const char* param) {
  std::vector<std::vector<BigInt>> out;
  for_each_sequence_item(value, param, [&](PyObject* row) {
    out.emplace_back();
    for_each_item(row, [&](PyObject* item) {
      PyRef index = PyRef::checked(PyNumber_Index(item));
      out.back().push_back(bigint_from_pylong(index.get()));
    });
  });
  return out;
}

BigInt bigint_from_pylong(PyObject* value) {
  int overflow = 0;
  long long small = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (small == -1 && PyErr_Occurred()) throw PythonErrorSet{};
  if (overflow == 0) return BigInt(static_cast<int64_t>(small));
  // Hexadecimal text is linear to produce and free of the decimal digit limit.
  PyRef hex = PyRef::checked(PyNumber_ToBase(value, 16));
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(hex.get(), &len);
  if (text == nullptr) throw PythonErrorSet{};
  std::string_view sv(text, static_cast<size_t>(len));
  bool negative = false;
  if (!sv.empty() && sv[0] == '-') {
    negative = true;
    sv.remove_prefix(1);
  }
  if (sv.size() >= 2 && sv[0] == '0' && (sv[1] == 'x' || sv[1] == 'X')) sv.remove_prefix(2);
  auto parsed = BigInt::from_string(sv, 16);
  if (!parsed) throw_value_error("cannot convert integer");
  if (negative) parsed->negate();
  return std::move(*parsed);
}

PyRef pylong_from_bigint(const BigInt& value) {
  if (value.fits_i64()) return PyRef::checked(PyLong_FromLongLong(value.to_i64()));
  std::string hex = value.to_string(16);
  return PyRef::checked(PyLong_FromString(hex.c_str(), nullptr, 16));
}

std::optional<BigInt> parse_integer_text(std::string_view text) { return quorvane::parse_integer_text(text); }

PyRef py_str(const std::string& text) {
  return PyRef::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

}  // namespace quorvane::py
