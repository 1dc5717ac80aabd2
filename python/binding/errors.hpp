// The module's exceptions and the one place where C++ failures become Python
// exceptions.
//
// Every entry from Python (function, method, getter, slot) runs its body inside
// call_frame(), which catches whatever the body throws and sets the matching
// Python exception:
//   PythonErrorSet     the pending Python exception, unchanged
//   BuiltinError       TypeError, ValueError, OverflowError, ... with its text
//   PoolMismatch       quorvane.PoolError with the fixed plain message
//   AreaError          the area's exception with code, remediation and span;
//                      ValueError with the message alone for an area raised
//                      as ErrorArea::PlainValue
//   Interrupted        the exception its budget's poll left (KeyboardInterrupt)
//   LimitExceeded      ValueError with the limit's message
//   ContractViolation  the internal-error exception (a BaseException)
//   std::bad_alloc     MemoryError (with its text for an AllocationRefused)
#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/binding/module_state.hpp"
#include "python/binding/ref.hpp"
#include "core/errors/area_error.hpp"

namespace quorvane::py {

// An interpreter exception with a fixed or formatted message and, optionally,
// a cause (the "argument 'x': ..." re-raise keeps the first error as cause).
struct BuiltinError {
  PyObject* type;  // borrowed: a built-in exception type, or one the module state holds
  std::string message;
  PyRef cause;
};

[[noreturn]] void throw_type_error(std::string message);
[[noreturn]] void throw_value_error(std::string message);
[[noreturn]] void throw_overflow_error(std::string message);
[[noreturn]] void throw_index_error(std::string message);
[[noreturn]] void throw_zero_division_error(std::string message);
[[noreturn]] void throw_runtime_error(std::string message);

// Expressions of two different pools met in one operation.
struct PoolMismatch {};
[[noreturn]] void throw_pool_mismatch();
inline constexpr const char* kPoolMismatchMessage =
    "expressions belong to different ExprPool instances; combine only symbols and values created from the same "
    "pool";

// Runs `body`; an area error of one of the types E reaches Python as the
// interpreter's own ValueError carrying its message alone (no code,
// remediation or span): the entry points that report another area's
// failures so (jacobian, the Groebner conversions, horner and emit_c).
template <class... E, class F>
auto plain_value_errors(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const AreaError& e) {
    if (((dynamic_cast<const E*>(&e) != nullptr) || ...)) throw_value_error(e.message());
    throw;
  }
}

// Exception types, kept in the module state and created on first request (a
// base before its subtypes). The area accessor covers every registered area
// type; the root type is separate. The internal-error type (a BaseException,
// "quorvane.InternalError") is the binding layer's own: no area's, and not in
// __all__.
PyObject* quorvane_error_type(ModuleState& st);
PyObject* area_exception_type(ModuleState& st, ErrorArea area);
PyObject* internal_error_type(ModuleState& st);

// Refusals that are also OverflowErrors, each of a class under its own type
// and OverflowError, so that a handler of either catches it: the integer
// conversion's (pool.integer, a value in subs), whose refusals were
// OverflowErrors before they were a ValueError (a text that is no integer,
// "quorvane.IntegerValueError") and a TypeError (an object that is neither an
// int nor a text, "quorvane.IntegerTypeError"); and an index that no unsigned
// int holds (negative, or 2^64 and past), the OverflowError of an unsigned
// parameter and an IndexError as any index outside the object is
// ("quorvane.IndexOverflowError"). The classes are the binding layer's own,
// each with a doc text saying when it is raised.
enum class AlsoOverflow : uint8_t { IntegerValue, IntegerType, Index };
[[noreturn]] void throw_also_overflow(ModuleState& st, AlsoOverflow kind, std::string message);

// The binding layer's own exception classes (the internal-error type, then
// the AlsoOverflow classes in their order), each with the module attribute
// its dotted name gives ("IntegerValueError"): the registration sets them
// on the module outside __all__, so that every class a traceback names as
// quorvane.X is quorvane.X, and `except quorvane.X` catches it.
std::vector<std::pair<const char*, PyObject*>> binding_exception_types(ModuleState& st);

// Name under which the module registers each area's exception ("IntegrationError").
const char* area_exception_attribute(ErrorArea area);

// Builds the exception instance for an area error: message, code, remediation,
// span. An error raised as ErrorArea::PlainValue has none (ContractViolation).
PyRef area_error_instance(ModuleState& st, const AreaError& error);

// Sets the Python exception for the exception currently being handled; the
// module's own exception types come from `st`.
void set_python_error_from_current_exception(ModuleState& st) noexcept;

// Runs a binding body with the module's interrupt budget installed as the
// thread's current budget (core/base/budget.hpp), so every computation the
// body starts answers Ctrl-C whether or not it is handed the budget; on any
// failure sets the Python exception and returns the interpreter's error value
// (nullptr, or -1 for int-returning slots).
template <class F>
auto call_frame(ModuleState& st, F&& body) noexcept -> decltype(body()) {
  using R = decltype(body());
  CurrentBudgetScope interruptible(&st.interrupt);
  try {
    return body();
  } catch (...) {
    set_python_error_from_current_exception(st);
    if constexpr (std::is_pointer_v<R>) {
      return nullptr;
    } else {
      return static_cast<R>(-1);
    }
  }
}

}  // namespace quorvane::py
