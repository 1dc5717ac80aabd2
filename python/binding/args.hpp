// Declarative argument binding.
//
// Each function or method declares one Signature: its name, its owner class
// (for methods and constructors), its parameter table and its doc text. From
// that one table come the argument binding with the module's exact TypeError
// texts, the docstring that carries the text signature, and (through the text
// signatures) the generated quorvane.pyi. Conversions of the bound values live
// in convert.hpp.
//
// A Signature<N> carries its parameter count in its type, and the bound
// arguments of a call are a BoundArgs<N> deduced from it: a binding cannot hold
// an argument array shorter than its parameter table, and reading a constant
// index past the table does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "python/binding/ref.hpp"

namespace quorvane::py {

struct Param {
  const char* name;
  const char* default_text = nullptr;  // as shown in the signature; nullptr: required
  bool keyword_only = false;
};

enum class SigKind : uint8_t { Function, Method, StaticMethod, Constructor };

// What a binding's call may cost. A Long call runs work that can take
// seconds or more on a reasonable input: the module lists it in
// __long_calls__, and the interrupt test must stop a long workload of each one
// with Ctrl-C (tests/python/surface/test_interrupt.py), so a binding that
// starts long work declares it here and cannot be left out of that test.
enum class CallCost : uint8_t { Quick, Long };

// The parameter table of a signature without parameters.
struct NoParams {};
inline constexpr NoParams kNone{};

// What every signature offers whatever its parameter count: the texts of its
// errors, its text signature and docstring. Method tables and the module
// builder hold signatures through this view.
struct SignatureView {
  const char* name;   // "rational"; for a constructor the class name
  const char* owner;  // "ExprPool", or nullptr for module functions
  SigKind kind;
  std::span<const Param> params;
  const char* doc;
  CallCost cost = CallCost::Quick;

  // The name errors show: "sin()", "ExprPool.rational()", "ExprPool.__new__()".
  std::string error_name() const;
  // "rational($self, p, q)\n--\n\n" followed by the doc text.
  std::string docstring() const;
  // "(p, q)" or "($self, p, q)": the bare parameter list.
  std::string text_signature() const;
};

template <size_t N>
struct Signature : SignatureView {
  static constexpr size_t arity = N;

  constexpr Signature(const char* name, const char* owner, SigKind kind, const Param (&params)[N],
                      const char* doc = "", CallCost cost = CallCost::Quick)
    requires(N > 0)
      : SignatureView{name, owner, kind, std::span<const Param>(params, N), doc, cost} {}
  // A parameter table held elsewhere, of exactly N entries (rows of a table).
  constexpr Signature(const char* name, const char* owner, SigKind kind, std::span<const Param, N> params,
                      const char* doc = "", CallCost cost = CallCost::Quick)
    requires(N > 0)
      : SignatureView{name, owner, kind, params, doc, cost} {}
  constexpr Signature(const char* name, const char* owner, SigKind kind, NoParams, const char* doc = "",
                      CallCost cost = CallCost::Quick)
    requires(N == 0)
      : SignatureView{name, owner, kind, {}, doc, cost} {}
};
Signature(const char*, const char*, SigKind, NoParams) -> Signature<0>;
Signature(const char*, const char*, SigKind, NoParams, const char*) -> Signature<0>;
Signature(const char*, const char*, SigKind, NoParams, const char*, CallCost) -> Signature<0>;

// Binds a fast-call argument vector to the signature's parameters. `out` gets
// one borrowed object per parameter, nullptr where none was given. Refuses
// surplus, missing, unknown and doubled arguments with the exact TypeErrors.
void bind_arguments(const SignatureView& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out);

// True for a parameter whose default is None: passing None means "absent".
bool defaults_to_none(const Param& p) noexcept;

// An index into the bound arguments of a signature with N parameters; a
// constant index past them is refused at compile time.
template <size_t N>
struct ArgIndex {
  size_t value;
  consteval ArgIndex(size_t i) : value(i) {  // NOLINT: implicit by design
    if (i >= N) throw "argument index past the signature's parameters";
  }
};

// The bound arguments of one call. present(i) is false when parameter i was
// not given, or was given as None while its default is None; a None given for
// a required parameter, or for one with another default, is present and goes
// to its conversion like any other value (which then refuses it).
template <size_t N>
class BoundArgs {
 public:
  BoundArgs(const Signature<N>& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) : sig_(&sig) {
    bind_arguments(sig, args, nargs, kwnames, values_.data());
  }
  PyObject* operator[](ArgIndex<N> i) const noexcept { return values_[i.value]; }
  bool present(ArgIndex<N> i) const noexcept { return present_at(i.value); }

  // For loops over a table of parameters (i < N is the caller's to keep).
  PyObject* at(size_t i) const noexcept { return values_[i]; }
  bool present_at(size_t i) const noexcept {
    if (values_[i] == nullptr) return false;
    return values_[i] != Py_None || !defaults_to_none(sig_->params[i]);
  }

 private:
  const Signature<N>* sig_;
  std::array<PyObject*, N> values_{};
};
template <size_t N>
BoundArgs(const Signature<N>&, PyObject* const*, Py_ssize_t, PyObject*) -> BoundArgs<N>;

// Keeps a string for the life of the process (docstrings of types and methods).
const char* keep_text(std::string text);

}  // namespace quorvane::py
