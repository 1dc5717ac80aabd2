#include "python/binding/errors.hpp"

#include <new>

#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/base/memory_room.hpp"

namespace quorvane::py {

namespace {

struct AreaTypeName {
  const char* attribute;  // module attribute
  const char* dotted;     // name given to the exception factory
};

// In ErrorArea order, which is the module's registration order.
const AreaTypeName kAreaTypes[kErrorAreaCount] = {
    {"ConversionError", "quorvane.PyConversionError"},
    {"DomainError", "quorvane.PyDomainError"},
    {"DiffError", "quorvane.PyDiffError"},
    {"PoolError", "quorvane.PyPoolError"},
    {"IntegrationError", "quorvane.PyIntegrationError"},
    {"SeriesError", "quorvane.PySeriesError"},
    {"LimitError", "quorvane.PyLimitError"},
    {"MatrixError", "quorvane.PyMatrixError"},
    {"EigenError", "quorvane.PyEigenError"},
    {"LinearAlgebraError", "quorvane.PyLinearAlgebraError"},
    {"ModularError", "quorvane.PyModularError"},
    {"OdeError", "quorvane.PyOdeError"},
    {"DaeError", "quorvane.PyDaeError"},
    {"JitError", "quorvane.PyJitError"},
    {"SolverError", "quorvane.PySolverError"},
    {"HomotopyError", "quorvane.PyHomotopyError"},
    {"CudaError", "quorvane.PyCudaError"},
    {"IoError", "quorvane.PyIoError"},
    {"ParseError", "quorvane.PyParseError"},
    {"FactorError", "quorvane.PyFactorError"},
    {"ResultantError", "quorvane.PyResultantError"},
    {"SparseInterpError", "quorvane.PySparseInterpError"},
    {"SparseGcdError", "quorvane.PySparseGcdError"},
    {"RealRootError", "quorvane.PyRealRootError"},
    {"LatticeError", "quorvane.PyLatticeError"},
    {"PslqError", "quorvane.PyPslqError"},
    {"CadError", "quorvane.PyCadError"},
    {"SumError", "quorvane.PySumError"},
    {"ProductError", "quorvane.PyProductError"},
    {"NumberTheoryError", "quorvane.PyNumberTheoryError"},
    {"LinearRecurrenceError", "quorvane.PyLinearRecurrenceError"},
    {"RsolveError", "quorvane.PyRsolveError"},
    {"DiophantineError", "quorvane.PyDiophantineError"},
};

PyObject* new_exception_type(const char* dotted, PyObject* base, PyObject* attributes = nullptr) {
  PyObject* t = PyErr_NewException(dotted, base, attributes);
  if (t == nullptr) {
    PyErr_Clear();
    throw ContractViolation("Failed to initialize new exception type.");
  }
  return t;
}

void set_builtin(const BuiltinError& e) {
  PyRef exc = PyRef::steal(PyObject_CallFunction(e.type, "s#", e.message.data(), Py_ssize_t(e.message.size())));
  if (!exc) return;  // the failed call left its own error set
  if (e.cause) PyException_SetCause(exc.get(), PyRef(e.cause).release());
  PyErr_SetObject(e.type, exc.get());
}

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
PyObject* fill(PyObject*& cell, const char* dotted, PyObject* base, PyObject* attributes = nullptr) {
  if (cell == nullptr) {
    PyObject* t = new_exception_type(dotted, base, attributes);
    if (cell == nullptr) {
      cell = t;
    } else {
      Py_DECREF(t);
    }
  }
  return cell;
}

// The module attribute of one of the module's own exception types, or null
// (a subclass made in Python, say).
const char* exception_attribute_of(ModuleState& st, PyObject* type) {
  if (type == st.root_error) return "QuorvaneError";
  for (int i = 0; i < kErrorAreaCount; ++i) {
    if (type == st.area_errors[i]) return kAreaTypes[i].attribute;
  }
  return nullptr;
}

// The stand-in that pickles one of the module's exception types in place of
// the type itself: pickle saves a class by its module and qualified name, and
// the types' own names ("PyMatrixError") are not module attributes. It
// reduces to attrgetter("__self__.<attribute>") applied to quorvane.version,
// a function bound to the module, so the unpickler reads the type back from
// its module attribute; calling it calls the type.
struct ExceptionTypeRef {
  PyObject_HEAD
  PyObject* type;       // the exception type
  PyObject* attribute;  // str: its module attribute
};

void type_ref_dealloc(PyObject* self) {
  auto* ref = reinterpret_cast<ExceptionTypeRef*>(self);
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(ref->type);
  Py_XDECREF(ref->attribute);
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* type_ref_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return PyObject_Call(reinterpret_cast<ExceptionTypeRef*>(self)->type, args, kwargs);
}

PyObject* type_ref_reduce(PyObject* self, PyObject*) {
  auto* ref = reinterpret_cast<ExceptionTypeRef*>(self);
  PyObject* module = PyType_GetModule(Py_TYPE(self));
  if (module == nullptr) return nullptr;
  PyRef anchor = PyRef::steal(PyObject_GetAttrString(module, "version"));
  PyRef operator_module = PyRef::steal(PyImport_ImportModule("operator"));
  if (!anchor || !operator_module) return nullptr;
  PyRef path = PyRef::steal(PyUnicode_FromFormat("__self__.%U", ref->attribute));
  if (!path) return nullptr;
  PyRef getter = PyRef::steal(PyObject_CallMethod(operator_module.get(), "attrgetter", "O", path.get()));
  if (!getter) return nullptr;
  return Py_BuildValue("(O(O))", getter.get(), anchor.get());
}

PyMethodDef kTypeRefMethods[] = {
    {"__reduce__", type_ref_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kTypeRefSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(type_ref_dealloc)},
    {Py_tp_call, reinterpret_cast<void*>(type_ref_call)},
    {Py_tp_methods, kTypeRefMethods},
    {0, nullptr},
};
PyType_Spec kTypeRefSpec{"quorvane.ExceptionTypeRef", sizeof(ExceptionTypeRef), 0,
#ifdef Py_TPFLAGS_DISALLOW_INSTANTIATION
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
#else
                         Py_TPFLAGS_DEFAULT,
#endif
                         kTypeRefSlots};

// QuorvaneError.__reduce__, bound to the module (an instance method object
// passes the exception as the argument): the type's stand-in, the args, and
// the instance attributes (code, remediation, span) as the state that
// BaseException.__setstate__ restores.
PyObject* reduce_error(PyObject* module, PyObject* self) {
  ModuleState& st = state_of_module(module);
  const char* attribute = exception_attribute_of(st, reinterpret_cast<PyObject*>(Py_TYPE(self)));
  if (attribute == nullptr) {
    // A Python subclass pickles by reference, as any exception does.
    return PyObject_CallMethod(PyExc_BaseException, "__reduce__", "O", self);
  }
  auto* ref = PyObject_New(ExceptionTypeRef, reinterpret_cast<PyTypeObject*>(st.exception_type_ref));
  if (ref == nullptr) return nullptr;
  ref->type = PyRef::borrow(reinterpret_cast<PyObject*>(Py_TYPE(self))).release();
  ref->attribute = PyUnicode_FromString(attribute);
  PyRef stand_in = PyRef::steal(reinterpret_cast<PyObject*>(ref));
  PyRef args = PyRef::steal(PyObject_GetAttrString(self, "args"));
  PyRef dict = PyRef::steal(PyObject_GetAttrString(self, "__dict__"));
  if (ref->attribute == nullptr || !args || !dict) return nullptr;
  PyObject* state = PyDict_Check(dict.get()) && PyDict_GET_SIZE(dict.get()) > 0 ? dict.get() : Py_None;
  return Py_BuildValue("(OOO)", stand_in.get(), args.get(), state);
}

PyMethodDef kReduceErrorDef{"__reduce__", reinterpret_cast<PyCFunction>(reduce_error), METH_O,
                            "Pickle support: the exception's type, args and attributes."};

}  // namespace

void install_exception_pickling(ModuleState& st) {
  if (st.exception_type_ref == nullptr) {
    st.exception_type_ref = PyRef::checked(PyType_FromModuleAndSpec(st.module, &kTypeRefSpec, nullptr)).release();
  }
  PyRef module_name = PyRef::checked(PyModule_GetNameObject(st.module));
  PyRef reduce = PyRef::checked(PyCFunction_NewEx(&kReduceErrorDef, st.module, module_name.get()));
  PyRef method = PyRef::checked(PyInstanceMethod_New(reduce.get()));
  if (PyObject_SetAttrString(quorvane_error_type(st), "__reduce__", method.get()) < 0) throw PythonErrorSet{};
}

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

PyObject* quorvane_error_type(ModuleState& st) {
  if (st.root_error != nullptr) return st.root_error;
  // code, remediation and span are None on every instance the conversion did
  // not fill (one a caller raises, PoolError), so a handler may read them.
  PyRef attributes =
      PyRef::steal(Py_BuildValue("{s:O,s:O,s:O}", "code", Py_None, "remediation", Py_None, "span", Py_None));
  if (!attributes) {
    PyErr_Clear();
    throw ContractViolation("Failed to initialize new exception type.");
  }
  return fill(st.root_error, "quorvane.PyQuorvaneError", PyExc_ValueError, attributes.get());
}

PyObject* area_exception_type(ModuleState& st, ErrorArea area) {
  const int i = static_cast<int>(area);
  if (st.area_errors[i] != nullptr) return st.area_errors[i];
  PyObject* base = (area == ErrorArea::Eigen || area == ErrorArea::LinearAlgebra)
                       ? area_exception_type(st, ErrorArea::Matrix)
                       : quorvane_error_type(st);
  return fill(st.area_errors[i], kAreaTypes[i].dotted, base);
}

const char* area_exception_attribute(ErrorArea area) { return kAreaTypes[static_cast<int>(area)].attribute; }

PyObject* internal_error_type(ModuleState& st) {
  if (st.internal_error != nullptr) return st.internal_error;
  return fill(st.internal_error, "quorvane.InternalError", PyExc_BaseException);
}

PyRef area_error_instance(ModuleState& st, const AreaError& error) {
  if (error.raised_as() == ErrorArea::PlainValue) {
    contract_fail("area_error_instance: an error raised as a plain ValueError has no area type");
  }
  PyObject* type = area_exception_type(st, error.raised_as());
  const std::string message = error.full_message();
  PyRef instance =
      PyRef::checked(PyObject_CallFunction(type, "s#", message.data(), Py_ssize_t(message.size())));
  // A failure to set one attribute is swallowed so the rest still arrive.
  auto set_attr = [&](const char* name, PyObject* value) {
    if (value == nullptr || PyObject_SetAttrString(instance.get(), name, value) < 0) PyErr_Clear();
  };
  PyRef code = PyRef::steal(PyUnicode_FromString(error.code()));
  set_attr("code", code.get());
  PyRef remediation =
      error.remediation() != nullptr ? PyRef::steal(PyUnicode_FromString(error.remediation())) : PyRef::borrow(Py_None);
  set_attr("remediation", remediation.get());
  PyRef span = PyRef::borrow(Py_None);
  if (error.span().has_value()) {
    span = PyRef::steal(Py_BuildValue("(nn)", Py_ssize_t(error.span()->start), Py_ssize_t(error.span()->end)));
  }
  set_attr("span", span.get());
  return instance;
}

void set_python_error_from_current_exception(ModuleState& st) noexcept {
  try {
    throw;
  } catch (const PythonErrorSet&) {
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
  } catch (const BuiltinError& e) {
    set_builtin(e);
  } catch (const PoolMismatch&) {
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
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.get())), instance.get());
    } catch (const PythonErrorSet&) {
      // the instance could not be made; its error stays set
    } catch (const ContractViolation& c) {
      set_internal_error(st, c.what());
    } catch (...) {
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
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    set_internal_error(st, e.what());
  } catch (...) {
    set_internal_error(st, "unknown C++ exception");
  }
}

}  // namespace quorvane::py
