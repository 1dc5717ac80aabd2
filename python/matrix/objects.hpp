// The Python class Matrix: an immutable matrix of Exprs of one ExprPool. An
// instance owns its core Matrix and a strong reference to the ExprPool object
// whose pool issued every entry.
#pragma once

#include "core/matrix/matrix.hpp"
#include "python/binding/py_class.hpp"

namespace quorvane::py {

struct MatrixValue {
  Matrix matrix;
  PyRef pool;
};

struct MatrixClass {
  static constexpr const char* name = "Matrix";
  using Value = MatrixValue;
  static ClassDef definition();
};
using PyMatrix = PyClass<MatrixClass>;

}  // namespace quorvane::py
