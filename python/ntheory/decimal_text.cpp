#include "python/ntheory/decimal_text.hpp"

#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/module_state.hpp"
#include "core/errors/area_error.hpp"

namespace quorvane::py {

std::string decimal_text(PyObject* value) {
  if (PyLong_CheckExact(value)) return bigint_from_pylong(value).to_string(10);
  // A float is no integer (1.5, and 2.0 only by accident of its text), and
  // the module's own objects are none either: the text names what is taken.
  if (PyFloat_Check(value) || find_state(Py_TYPE(value)) != nullptr) {
    throw NumberTheoryError(NumberTheoryErrorKind::InvalidInput,
                            "expected an int or a decimal integer string, not '" + type_name(value) + "'");
  }
  PyRef text = PyRef::checked(PyObject_Str(value));
  Py_ssize_t len = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &len);
  if (utf8 == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_UnicodeError)) throw PythonErrorSet{};
    PyErr_Clear();
    throw NumberTheoryError(NumberTheoryErrorKind::InvalidInput, "invalid decimal integer string");
  }
  return std::string(utf8, static_cast<size_t>(len));
}

}  // namespace quorvane::py
