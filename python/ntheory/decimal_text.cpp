#include "python/ntheory/decimal_text.hpp"

#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "core/errors/area_error.hpp"

namespace quorvane::py {

std::string decimal_text(PyObject* value) {
  if (PyLong_CheckExact(value)) return bigint_from_pylong(value).to_string(10);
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
