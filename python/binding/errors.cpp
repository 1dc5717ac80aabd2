/*
 * Turns the C++ exception in flight into a Python one and makes, on first request, the exception
 * classes this needs. A failed body reaches set_python_error_from_current_exception through
 * call_frame; it rethrows, picks a handler by type and takes the class from an accessor, which
 * reads a cell of the module state and has fill make the class if the cell is empty. A base is
 * made before its subtypes. The name tables, the enums and the state's arrays share their indexes,
 * so a new entry must take the same place in each.
 */
#include "python/binding/errors.hpp"

#include <new>

#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/base/memory_room.hpp"

namespace quorvane::py {

namespace {

// The dotted names given to the exception factory, in ErrorArea order (the
// module's registration order): each type's own name is its module
// attribute, so tracebacks, repr and pickle name the documented class.
const char* const kAreaTypes[kErrorAreaCount] = {
    "quorvane.ConversionError",
    "quorvane.DomainError",
    "quorvane.DiffError",
    "quorvane.PoolError",
    "quorvane.IntegrationError",
    "quorvane.SeriesError",
    "quorvane.LimitError",
    "quorvane.MatrixError",
    "quorvane.EigenError",
    "quorvane.LinearAlgebraError",
    "quorvane.ModularError",
    "quorvane.OdeError",
    "quorvane.DaeError",
    "quorvane.JitError",
    "quorvane.SolverError",
    "quorvane.HomotopyError",
    "quorvane.CudaError",
    "quorvane.IoError",
    "quorvane.ParseError",
    "quorvane.FactorError",
    "quorvane.ResultantError",
    "quorvane.SparseInterpError",
    "quorvane.SparseGcdError",
    "quorvane.RealRootError",
    "quorvane.LatticeError",
    "quorvane.PslqError",
    "quorvane.CadError",
    "quorvane.SumError",
    "quorvane.ProductError",
    "quorvane.NumberTheoryError",
    "quorvane.LinearRecurrenceError",
    "quorvane.RsolveError",
    "quorvane.DiophantineError",
};

constexpr const char* kInternalErrorType = "quorvane.InternalError";

// Returns a new reference and never null: a Python error from the failed creation is cleared and
// replaced by a ContractViolation, so callers have one kind of failure to handle. The base may be
// a single class or a tuple of classes, as also_overflow_type passes.
PyObject* new_exception_type(const char* dotted, PyObject* base, PyObject* attributes = nullptr,
                             const char* doc = nullptr) {
  PyObject* t = PyErr_NewExceptionWithDoc(dotted, doc, base, attributes);
  if (t == nullptr) {
    PyErr_Clear();
    throw ContractViolation("Failed to initialize new exception type.");
  }
  return t;
}

void set_builtin(const BuiltinError& e) {
  // The explicit length keeps a message with an embedded null character whole.
  PyRef exc = PyRef::steal(PyObject_CallFunction(e.type, "s#", e.message.data(), Py_ssize_t(e.message.size())));
  if (!exc) return;  // the failed call left its own error set
  // PyException_SetCause steals a reference. The temporary copy gives its own away, so the one
  // held by the const error stays balanced.
  if (e.cause) PyException_SetCause(exc.get(), PyRef(e.cause).release());
  PyErr_SetObject(e.type, exc.get());
}

// Reached from a noexcept function, so nothing may escape: when the internal-error class itself
// cannot be made, the same message goes out under SystemError.
void set_internal_error(ModuleState& st, const char* message) {
  PyObject* type = nullptr;
  try {
    type = internal_error_type(st);
  } catch (...) {
    type = PyExc_SystemError;
  }
  PyErr_SetString(type, message);
}

// Fills an empty cell with a new exception type; a cell filled meanwhile keeps
// its type.
PyObject* fill(PyObject*& cell, const char* dotted, PyObject* base, PyObject* attributes = nullptr,
               const char* doc = nullptr) {
  if (cell == nullptr) {
    PyObject* t = new_exception_type(dotted, base, attributes, doc);
    // Tested again because making a class allocates, which can run the garbage collector and with
    // it Python code that asks for the same class. The first class stored wins and the second is
    // dropped, so one cell never hands out two different classes.
    if (cell == nullptr) {
      cell = t;
    } else {
      Py_DECREF(t);
    }
  }
  return cell;
}

}  // namespace

[[noreturn]] void throw_type_error(std::string message) { throw BuiltinError{PyExc_TypeError, std::move(message), {}}; }
[[noreturn]] void throw_value_error(std::string message) {
  throw BuiltinError{PyExc_ValueError, std::move(message), {}};
}
[[noreturn]] void throw_overflow_error(std::string message) {
  throw BuiltinError{PyExc_OverflowError, std::move(message), {}};
}
[[noreturn]] void throw_index_error(std::string message) {
  throw BuiltinError{PyExc_IndexError, std::move(message), {}};
}
[[noreturn]] void throw_zero_division_error(std::string message) {
  throw BuiltinError{PyExc_ZeroDivisionError, std::move(message), {}};
}
[[noreturn]] void throw_runtime_error(std::string message) {
  throw BuiltinError{PyExc_RuntimeError, std::move(message), {}};
}
[[noreturn]] void throw_pool_mismatch() { throw PoolMismatch{}; }

// Returns a borrowed reference; the state owns the class. Its base is ValueError, so a handler of
// ValueError also catches every area error raised under an area class.
PyObject* quorvane_error_type(ModuleState& st) {
  if (st.root_error != nullptr) return st.root_error;
  // code, remediation and span are None on every instance the conversion did
  // not fill (PoolError, and one a caller makes of this class), so a handler
  // may read them.
  PyRef attributes =
      PyRef::steal(Py_BuildValue("{s:O,s:O,s:O}", "code", Py_None, "remediation", Py_None, "span", Py_None));
  if (!attributes) {
    PyErr_Clear();
    throw ContractViolation("Failed to initialize new exception type.");
  }
  return fill(st.root_error, "quorvane.QuorvaneError", PyExc_ValueError, attributes.get());
}

// Returns a borrowed reference. A first request for Eigen fills three cells in turn, the root,
// Matrix and then Eigen, and the recursion ends there because Matrix takes the root as its base. A
// handler of MatrixError therefore catches EigenError and LinearAlgebraError too.
PyObject* area_exception_type(ModuleState& st, ErrorArea area) {
  const int i = static_cast<int>(area);
  if (st.area_errors[i] != nullptr) return st.area_errors[i];
  PyObject* base = (area == ErrorArea::Eigen || area == ErrorArea::LinearAlgebra)
                       ? area_exception_type(st, ErrorArea::Matrix)
                       : quorvane_error_type(st);
  // PoolError gets no attributes of its own, so its instances read the root's None for code,
  // remediation and span.
  if (area == ErrorArea::Pool) return fill(st.area_errors[i], kAreaTypes[i], base);
  // The stub types code (and, on some classes, remediation) as str: an
  // instance a caller makes (SumError("mine")) reads "" for both, no code of
  // the module's, rather than a None those types do not allow.
  PyRef attributes = PyRef::steal(Py_BuildValue("{s:s,s:s}", "code", "", "remediation", ""));
  if (!attributes) {
    PyErr_Clear();
    throw ContractViolation("Failed to initialize new exception type.");
  }
  return fill(st.area_errors[i], kAreaTypes[i], base, attributes.get());
}

namespace {

// The binding layer's own classes, in AlsoOverflow order: each a refusal
// under its new type and OverflowError.
struct AlsoOverflowRow {
  const char* dotted;
  PyObject* base;
  const char* doc;
};
// The enum value is the row index, so the rows must keep the order of AlsoOverflow. The table is
// built on each call because the PyExc_ pointers are variables read at run time.
AlsoOverflowRow also_overflow_row(AlsoOverflow kind) {
  const AlsoOverflowRow rows[kAlsoOverflowCount] = {
      {"quorvane.IntegerValueError", PyExc_ValueError,
       "A text that is no decimal integer where an integer is read (pool.integer(\"abc\")): a ValueError, and an "
       "OverflowError as such refusals were before."},
      {"quorvane.IntegerTypeError", PyExc_TypeError,
       "An object that is neither an int nor a decimal text where an integer is read (pool.integer(2.5)): a "
       "TypeError, and an OverflowError as such refusals were before."},
      {"quorvane.IndexOverflowError", PyExc_IndexError,
       "An index that no unsigned int holds (Matrix.get(-1, 0)): an IndexError as any index outside the object, "
       "and the OverflowError of an unsigned parameter."}};
  return rows[static_cast<size_t>(kind)];
}

PyObject* also_overflow_type(ModuleState& st, AlsoOverflow kind) {
  PyObject*& cell = st.also_overflow_errors[static_cast<size_t>(kind)];
  if (cell != nullptr) return cell;
  const AlsoOverflowRow row = also_overflow_row(kind);
  // The order of the tuple is the order of method resolution: the specific built-in comes first,
  // then OverflowError.
  PyRef bases = PyRef::steal(PyTuple_Pack(2, row.base, PyExc_OverflowError));
  if (!bases) {
    PyErr_Clear();
    throw ContractViolation("Failed to initialize new exception type.");
  }
  return fill(cell, row.dotted, bases.get(), nullptr, row.doc);
}

}  // namespace

// The class is made before the throw, so a failure to make it leaves as ContractViolation instead.
// BuiltinError only borrows the class; the state keeps it alive until the error is set.
[[noreturn]] void throw_also_overflow(ModuleState& st, AlsoOverflow kind, std::string message) {
  throw BuiltinError{also_overflow_type(st, kind), std::move(message), {}};
}

// Asking for the list creates the classes in it. The kinds are written out by hand, so a new
// AlsoOverflow value must be added here to be registered.
std::vector<std::pair<const char*, PyObject*>> binding_exception_types(ModuleState& st) {
  // Nine characters, so "quorvane.IntegerTypeError" yields "IntegerTypeError". The result points
  // into the literal and needs no freeing.
  constexpr size_t kPrefix = std::char_traits<char>::length("quorvane.");
  std::vector<std::pair<const char*, PyObject*>> out{{kInternalErrorType + kPrefix, internal_error_type(st)}};
  for (AlsoOverflow kind : {AlsoOverflow::IntegerValue, AlsoOverflow::IntegerType, AlsoOverflow::Index}) {
    out.emplace_back(also_overflow_row(kind).dotted + kPrefix, also_overflow_type(st, kind));
  }
  return out;
}

const char* area_exception_attribute(ErrorArea area) {
  return kAreaTypes[static_cast<int>(area)] + std::char_traits<char>::length("quorvane.");
}

PyObject* internal_error_type(ModuleState& st) {
  if (st.internal_error != nullptr) return st.internal_error;
  return fill(st.internal_error, kInternalErrorType, PyExc_BaseException, nullptr,
              "A broken internal contract of the module (a bug, never a refusal of the input): a BaseException, so "
              "that no handler of Exception hides it.");
}

PyRef area_error_instance(ModuleState& st, const AreaError& error) {
  // Such an error is to be set as a bare ValueError by the caller, so coming here with one is a
  // broken contract rather than a refusal of input.
  if (error.raised_as() == ErrorArea::PlainValue) {
    contract_fail("area_error_instance: an error raised as a plain ValueError has no area type");
  }
  PyObject* type = area_exception_type(st, error.raised_as());
  const std::string message = error.full_message();
  PyRef instance =
      PyRef::checked(PyObject_CallFunction(type, "s#", message.data(), Py_ssize_t(message.size())));
  // A failure to set one attribute is swallowed so the rest still arrive.
  auto set_attr = [&](const char* name, PyObject* value) {
    // A null value means that making it failed and left an error pending; both failures are
    // cleared, so the next call into the interpreter starts without one. The attribute then falls
    // back to the class default.
    if (value == nullptr || PyObject_SetAttrString(instance.get(), name, value) < 0) PyErr_Clear();
  };
  PyRef code = PyRef::steal(PyUnicode_FromString(error.code()));
  set_attr("code", code.get());
  // None is set explicitly, since it must hide the empty string that the area class carries as its
  // default.
  PyRef remediation =
      error.remediation() != nullptr ? PyRef::steal(PyUnicode_FromString(error.remediation())) : PyRef::borrow(Py_None);
  set_attr("remediation", remediation.get());
  PyRef span = PyRef::borrow(Py_None);
  if (error.span().has_value()) {
    // A span from 3 to 7 reads as the tuple (3, 7).
    span = PyRef::steal(Py_BuildValue("(nn)", Py_ssize_t(error.span()->start), Py_ssize_t(error.span()->end)));
  }
  set_attr("span", span.get());
  return instance;
}

// Must be called inside a catch block, since a bare throw with no exception in flight ends the
// process. Handlers are tried from top to bottom: std::bad_alloc has to stay above std::exception,
// or running out of memory would be reported as an internal error.
void set_python_error_from_current_exception(ModuleState& st) noexcept {
  try {
    throw;
  } catch (const PythonErrorSet&) {
    // The interpreter requires an error to be set whenever an entry returns its error value, so a
    // missing one is replaced here.
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
  } catch (const BuiltinError& e) {
    set_builtin(e);
  } catch (const PoolMismatch&) {
    // An exception thrown inside a handler is not caught by the handlers beside it, and this
    // function is noexcept. Making the class can throw, hence the inner try.
    try {
      PyErr_SetString(area_exception_type(st, ErrorArea::Pool), kPoolMismatchMessage);
    } catch (const ContractViolation& c) {
      set_internal_error(st, c.what());
    }
  } catch (const AreaError& e) {
    if (e.raised_as() == ErrorArea::PlainValue) {
      PyErr_SetString(PyExc_ValueError, e.message().c_str());
      return;
    }
    try {
      PyRef instance = area_error_instance(st, e);
      // PyErr_SetObject takes its own references, so the instance may be released at the end of
      // this block.
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.get())), instance.get());
    } catch (const PythonErrorSet&) {
      // the instance could not be made; its error stays set
    } catch (const ContractViolation& c) {
      set_internal_error(st, c.what());
    } catch (...) {
      // Covers what else building the instance can throw, such as std::bad_alloc from the message
      // string.
      PyErr_NoMemory();
    }
  } catch (const Interrupted&) {
    // The poll that stopped the computation left the handler's exception.
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
  } catch (const LimitExceeded& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const ContractViolation& e) {
    set_internal_error(st, e.what());
  } catch (const AllocationRefused& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
  } catch (const std::bad_alloc&) {
    // Unwound, the computation has freed what it held: the text has room.
    try {
      // Building the text allocates as well; if that fails too, PyErr_NoMemory raises MemoryError
      // without it.
      PyErr_SetString(PyExc_MemoryError, failed_allocation_text().c_str());
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    }
  } catch (const std::exception& e) {
    // A standard exception that no handler above names is treated as a bug of the module, not as a
    // refusal of the input.
    set_internal_error(st, e.what());
  } catch (...) {
    set_internal_error(st, "unknown C++ exception");
  }
}

}  // namespace quorvane::py
