// quorvane.PrimitiveRegistry: a read-only view of the built-in primitives and
// their probed capabilities.
#pragma once

#include "python/binding/ref.hpp"

namespace quorvane::py {

PyTypeObject* primitive_registry_type();

}  // namespace quorvane::py
