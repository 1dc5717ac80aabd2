// How Python reaches a binding body.
//
// A body is a plain function of the module state and its bound arguments:
//
//   constexpr Param kParams[] = {{"expr"}, {"var"}};
//   constexpr Signature kSig{"resultant", nullptr, SigKind::Function, kParams, "doc"};
//   PyObject* resultant(ModuleState& st, const BoundArgs<2>& a) { ... }
//
// and function<kSig, resultant>() makes its entry: the fast-call adapter that
// finds the module state, binds the arguments to the signature and runs the
// body inside call_frame. A body may return a new reference (PyObject*, null
// with an exception set on failure) or a PyRef. The same body form serves
// static methods (static_method<kSig, body>()); methods, properties and slots
// of a class get their adapters from PyClass (py_class.hpp). The call frame
// installs the state's interrupt budget (&st.interrupt, module_state.hpp) as
// the thread's current budget, so Ctrl-C stops every core computation a body
// runs, handed the budget or not.
#pragma once


#include "python/binding/args.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/module_state.hpp"
#include "python/binding/ref.hpp"

namespace quorvane::py {

// The one fast-call signature of the module's functions and methods.
using FastCall = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

struct FunctionEntry {
  const SignatureView* sig;
  FastCall fn;
};

struct MethodEntry {
  const SignatureView* sig;
  PyCFunction fn;  // the adapter, cast to the generic pointer type
  int flags;
};

// A body's result as the new reference an entry returns.
inline PyObject* into_result(PyObject* result) noexcept { return result; }
inline PyObject* into_result(PyRef result) noexcept { return result.release(); }

template <const auto& Sig, auto Body>
PyObject* function_adapter(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  ModuleState& st = state_of_module(module);
  return call_frame(st, [&]() -> PyObject* {
    BoundArgs a(Sig, args, nargs, kwnames);
    return into_result(Body(st, a));
  });
}

// A static method is made bound to its class (py_class.cpp), whose module
// holds the state.
template <const auto& Sig, auto Body>
PyObject* static_method_adapter(PyObject* type, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  ModuleState& st = state_of_class(reinterpret_cast<PyTypeObject*>(type));
  return call_frame(st, [&]() -> PyObject* {
    BoundArgs a(Sig, args, nargs, kwnames);
    return into_result(Body(st, a));
  });
}

// A module function: added by ModuleBuilder under its signature's name.
template <const auto& Sig, auto Body>
FunctionEntry function() {
  static_assert(Sig.kind == SigKind::Function, "a module function needs a Function signature");
  return {&Sig, function_adapter<Sig, Body>};
}

// A static method of a class table (added to the type once it exists: the
// function is bound to the type).
template <const auto& Sig, auto Body>
MethodEntry static_method() {
  static_assert(Sig.kind == SigKind::StaticMethod, "a static method needs a StaticMethod signature");
  return {&Sig, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(static_method_adapter<Sig, Body>)),
          METH_STATIC | METH_FASTCALL | METH_KEYWORDS};
}

}  // namespace quorvane::py
