// Declarative argument binding.
//
// Each function or method declares one Signature: its name, its owner class
// (for methods and constructors), its parameter table and its doc text. From
// that one table come the argument binding with the module's exact TypeError
// texts and the docstring that carries the text signature. Conversions of the
// bound values live in convert.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "python/binding/ref.hpp"

namespace quorvane::py {

struct Param {
  const char* name;
  const char* default_text = nullptr;  // as shown in the signature; nullptr: required
  bool keyword_only = false;
};

enum class SigKind : uint8_t { Function, Method, StaticMethod, Constructor };

struct Signature {
  const char* name;   // "rational"; for a constructor the class name
  const char* owner;  // "ExprPool", or nullptr for module functions
  SigKind kind;
  std::span<const Param> params;
  const char* doc = "";

  // The name errors show: "sin()", "ExprPool.rational()", "ExprPool.__new__()".
  std::string error_name() const;
  // "rational($self, p, q)\n--\n\n" followed by the doc text.
  std::string docstring() const;
  // "(p, q)" or "($self, p, q)": the bare parameter list.
  std::string text_signature() const;
};

// Binds a fast-call argument vector to the signature's parameters. `out` gets
// one borrowed object per parameter, nullptr where none was given. Refuses
// surplus, missing, unknown and doubled arguments with the exact TypeErrors.
void bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out);

// True for a parameter whose default is None: passing None means "absent".
bool defaults_to_none(const Param& p) noexcept;

// The bound arguments of one call. present(i) is false when parameter i was
// not given, or was given as None while its default is None; a None given for
// a required parameter, or for one with another default, is present and goes
// to its conversion like any other value (which then refuses it).
template <size_t N>
class BoundArgs {
 public:
  BoundArgs(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) : sig_(&sig) {
    bind_arguments(sig, args, nargs, kwnames, values_.data());
  }
  PyObject* operator[](size_t i) const noexcept { return values_[i]; }
  bool present(size_t i) const noexcept {
    if (values_[i] == nullptr) return false;
    return values_[i] != Py_None || i >= sig_->params.size() || !defaults_to_none(sig_->params[i]);
  }

 private:
  const Signature* sig_;
  std::array<PyObject*, N> values_{};
};

// Keeps a string for the life of the process (docstrings of types and methods).
const char* keep_text(std::string text);

// A method entry of a class: signature plus fast-call implementation.
using FastMethod = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
struct MethodEntry {
  const Signature* sig;
  FastMethod fn;
};
// Builds a null-terminated method table with generated docstrings; it lives as
// long as the process, like the types that use it.
PyMethodDef* make_method_table(std::initializer_list<MethodEntry> entries);

}  // namespace quorvane::py
