// The decimal text of a number-theory argument: any Python object, read
// through str(). Exact ints are written out directly, so no digit limit of
// str() applies to them.
#pragma once

#include <string>

#include "python/binding/ref.hpp"

namespace quorvane::py {

// The text the core parses. An exception raised by the object's str() passes
// on unchanged; a text that cannot be encoded as UTF-8 (a lone surrogate) is
// NumberTheoryError::InvalidInput, as any other text that is no integer. A
// float or an object of this module is InvalidInput "expected an int or a
// decimal integer string, not '{type}'", its str() not taken.
std::string decimal_text(PyObject* value);

}  // namespace quorvane::py
