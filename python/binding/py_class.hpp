// One template gives every Python class of the module its ceremony.
//
// A class is a traits struct: its bare name, the core value an instance owns,
// and its table (constructor, doc text, methods, properties, slots, and
// whether Python classes may derive from it; final by default):
//
//   struct UniPolyClass {
//     static constexpr const char* name = "UniPoly";
//     using Value = UniPoly;
//     static ClassDef definition();  // the table, beside the bodies it names
//   };
//   using PyUniPoly = PyClass<UniPolyClass>;
//
// PyClass<T> then provides the instance layout (the header and one Value),
// the type cell in the module state (the type is made on first request with
// PyType_FromModuleAndSpec, so it knows its module), dealloc (destroys the
// value, frees, releases the type), the receiver and argument checks with the
// module's TypeError texts, the constructor from a core value (wrap), and the
// adapters that turn plain bodies into methods, properties and slots: each
// finds the module state, checks its receiver, and runs the body in
// call_frame. Binary operators built with binary<> return NotImplemented when
// either operand is not of the class.
//
// Optionally T::fill_class(ModuleState&, PyTypeObject*) adds class attributes
// once the type exists (Domain's six members).
//
// A class bound to the thread that made its instances declares
// T::unsendable, its native name ("quorvane::PyCompiledFn"), and a Value
// that is a ThreadBound<...>: every method, property and slot called on
// another thread ends with the internal error "{name} is unsendable, but sent
// to another thread", and an instance released on another thread leaks its
// value and reports RuntimeError "{name} is unsendable, but is being dropped
// on another thread" through the unraisable hook.
//
// Instances are not tracked by the garbage collector: a Value holds core
// values and at most strong references to pool objects, which hold nothing.
#pragma once

#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/contract.hpp"
#include "python/binding/args.hpp"
#include "python/binding/constructor_args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/module_state.hpp"
#include "python/binding/ref.hpp"

namespace quorvane::py {

struct Constructor {
  const SignatureView* sig = nullptr;  // nullptr: no Python constructor
  newfunc fn = nullptr;
};

struct PropertyEntry {
  const char* name;
  getter fn;
  const char* doc = nullptr;
};

// Everything of a class but its name and layout. Slots hold any type slot
// (str, repr, hash, comparison, number slots); dealloc, tp_new, the method and
// property tables and the docstring are added from the other fields.
struct ClassDef {
  Constructor constructor{};
  const char* doc = nullptr;
  std::vector<MethodEntry> methods{};
  std::vector<PropertyEntry> properties{};
  std::vector<PyType_Slot> slots{};
  // Whether Python classes may derive from it (its constructor then builds
  // instances of the subclass it is called on).
  bool subclassable = false;
};

// Makes a class's type in the module state's module. The docstring is
// "Name(sig)\n--\n\n" followed by the doc text when the class has a
// constructor. Failures raise RuntimeError "An error occurred while
// initializing class <name>" with the underlying error as cause.
PyTypeObject* create_class_type(ModuleState& st, const char* name, Py_ssize_t basicsize, destructor dealloc,
                                const ClassDef& definition);
// Runs a step of a class's initialisation (filling its attributes) with the
// same RuntimeError on failure.
void initialise_class_step(const char* name, void (*step)(ModuleState&, PyTypeObject*), ModuleState& st,
                           PyTypeObject* type);

// tp_new of classes without a Python constructor.
PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*);

// A type slot entry from a function of the slot's own type.
template <class F>
PyType_Slot slot(int id, F* fn) noexcept {
  return PyType_Slot{id, reinterpret_cast<void*>(fn)};
}

// The value of a thread-bound class: the core value and the thread that
// made it.
template <class V>
struct ThreadBound {
  V value;
  std::thread::id owner = std::this_thread::get_id();
};

// Reports "{name} is unsendable, but is being dropped on another thread" as
// unraisable, keeping any exception already set.
void report_dropped_on_other_thread(const char* unsendable) noexcept;

template <class T>
concept ThreadBoundClass = requires { T::unsendable; };

template <class T>
class PyClass {
 public:
  using Value = typename T::Value;

  struct Object {
    PyObject_HEAD
    Value value;
    PyObject* py() noexcept { return reinterpret_cast<PyObject*>(this); }
  };

  // --- the type ----------------------------------------------------------------------

  // The class's cell in the module state.
  static inline const size_t cell = allocate_class_cell();

  // The type, made on first request.
  static PyTypeObject* type(ModuleState& st) {
    PyObject* made = st.class_types[cell];
    if (made == nullptr) made = make_type(st);
    return reinterpret_cast<PyTypeObject*>(made);
  }

  // --- instances -----------------------------------------------------------------------

  static bool check(ModuleState& st, PyObject* o) {
    auto* t = reinterpret_cast<PyTypeObject*>(st.class_types[cell]);
    return t != nullptr && (Py_TYPE(o) == t || PyType_IsSubtype(Py_TYPE(o), t));
  }
  static Object& object(PyObject* o) noexcept { return *reinterpret_cast<Object*>(o); }
  static Value& value(PyObject* o) noexcept { return object(o).value; }

  // An argument: an instance, else "argument '{param}': '{type}' object cannot
  // be converted to '{class}'".
  static Object& arg(ModuleState& st, PyObject* v, const char* param) {
    return with_argument(param, [&]() -> Object& { return item(st, v); });
  }
  // An item of a sequence argument: an instance, else "'{type}' object cannot
  // be converted to '{class}'" (the walk of the sequence adds the argument's
  // prefix once).
  static Object& item(ModuleState& st, PyObject* v) {
    if (!check(st, v)) throw_conversion_error(v, T::name);
    return object(v);
  }

  // A new instance owning `v`: the constructor from a core value.
  static PyRef wrap(ModuleState& st, Value v) { return emplace_in(type(st), std::move(v)); }

  // A new instance of `type` (the class, as tp_new receives it) whose value
  // is built in place from `args`. The value is built before the object
  // exists, so a constructor that throws leaves nothing behind.
  template <class... A>
  static PyRef emplace_in(PyTypeObject* type, A&&... args) {
    if (type->tp_base != &PyBaseObject_Type) return emplace_in_subclass(type, std::forward<A>(args)...);
    void* memory = PyObject_Malloc(static_cast<size_t>(type->tp_basicsize));
    if (memory == nullptr) {
      PyErr_NoMemory();
      throw PythonErrorSet{};
    }
    auto* obj = static_cast<Object*>(memory);
    try {
      new (&obj->value) Value(std::forward<A>(args)...);
    } catch (...) {
      PyObject_Free(memory);
      throw;
    }
    return PyRef::steal(PyObject_Init(obj->py(), type));
  }

  // --- the table's entries ----------------------------------------------------------------

  // A method: Body(ModuleState&, Object& self, const BoundArgs<N>&).
  template <const auto& Sig, auto Body>
  static MethodEntry method() {
    static_assert(Sig.kind == SigKind::Method, "a method needs a Method signature");
    return {&Sig, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(method_adapter<Sig, Body>)),
            METH_FASTCALL | METH_KEYWORDS};
  }

  // __copy__ and __deepcopy__ of an immutable final class: a copy, shallow
  // or deep, is the object itself (as for int and str).
  static MethodEntry copy_method() { return method<kCopySig, itself<0>>(); }
  static MethodEntry deepcopy_method() { return method<kDeepCopySig, itself<1>>(); }

  // The constructor: Body(ModuleState&, PyTypeObject* type, const BoundArgs<N>&).
  template <const auto& Sig, auto Body>
  static Constructor constructor() {
    static_assert(Sig.kind == SigKind::Constructor, "a constructor needs a Constructor signature");
    return {&Sig, new_adapter<Sig, Body>};
  }

  // A read-only property: Body(ModuleState&, Object& self).
  template <auto Body>
  static PropertyEntry property(const char* name, const char* doc = nullptr) {
    return {name, getter_adapter<Body>, doc};
  }

  // A slot of one receiver: Body(ModuleState&, Object& self), for tp_str,
  // tp_repr, nb_negative, nb_int, nb_bool, ...: the result type follows the body.
  template <int Id, auto Body>
  static PyType_Slot unary() {
    return slot(Id, unary_adapter<Body>);
  }

  // A binary number slot over two instances: Body(ModuleState&, Object&, Object&);
  // NotImplemented when either operand is not of the class.
  template <int Id, auto Body>
  static PyType_Slot binary() {
    return slot(Id, binary_adapter<Body>);
  }

  // A binary number slot that takes foreign operands itself:
  // Body(ModuleState&, PyObject* left, PyObject* right), one of them of the class.
  template <int Id, auto Body>
  static PyType_Slot binary_any() {
    return slot(Id, binary_any_adapter<Body>);
  }

  // nb_power: Body(ModuleState&, PyObject* base, PyObject* exponent, PyObject* modulus).
  template <auto Body>
  static PyType_Slot power() {
    return slot(Py_nb_power, power_adapter<Body>);
  }

  // tp_call: Body(ModuleState&, Object& self, const BoundArgs<N>&) with a
  // Method signature.
  template <const auto& Sig, auto Body>
  static PyType_Slot call() {
    static_assert(Sig.kind == SigKind::Method, "a call needs a Method signature");
    return slot(Py_tp_call, call_adapter<Sig, Body>);
  }

  // tp_richcompare: Body(ModuleState&, PyObject* a, PyObject* b, int op).
  template <auto Body>
  static PyType_Slot compare() {
    return slot(Py_tp_richcompare, compare_adapter<Body>);
  }

 private:
  static constexpr Param kMemoParam[] = {{"memo"}};
  static constexpr Signature kCopySig{"__copy__", T::name, SigKind::Method, kNone,
                                      "The object itself: it is immutable."};
  static constexpr Signature kDeepCopySig{"__deepcopy__", T::name, SigKind::Method, kMemoParam,
                                          "The object itself: it is immutable."};
  template <size_t N>
  static PyRef itself(ModuleState&, Object& self, const BoundArgs<N>&) {
    return PyRef::borrow(self.py());
  }

  // Once per class: kept out of line, so the hot paths that ask for the type
  // stay small.
  [[gnu::cold, gnu::noinline]] static PyObject* make_type(ModuleState& st) {
    PyRef made = PyRef::steal(reinterpret_cast<PyObject*>(create_class_type(st, T::name, sizeof(Object), dealloc,
                                                                             T::definition())));
    if constexpr (requires { T::fill_class(st, type_of(made)); }) {
      initialise_class_step(T::name, T::fill_class, st, type_of(made));
    }
    PyObject*& cell_ref = st.class_types[cell];
    if (cell_ref == nullptr) cell_ref = made.release();
    return cell_ref;
  }
  static PyTypeObject* type_of(const PyRef& t) noexcept { return reinterpret_cast<PyTypeObject*>(t.get()); }

  // An instance of a Python subclass: the interpreter lays it out (a
  // dictionary, a garbage-collector header), so it allocates and frees it.
  template <class... A>
  [[gnu::noinline]] static PyRef emplace_in_subclass(PyTypeObject* type, A&&... args) {
    PyRef made = PyRef::steal(type->tp_alloc(type, 0));
    if (!made) throw PythonErrorSet{};
    try {
      new (&object(made.get()).value) Value(std::forward<A>(args)...);
    } catch (...) {
      PyObject* o = made.release();
      if (PyType_IS_GC(type)) PyObject_GC_UnTrack(o);
      type->tp_free(o);
      Py_DECREF(type);
      throw;
    }
    return made;
  }

  // Called for the class's own instances and, after the interpreter's part,
  // for a subclass's; tp_free is the one of the instance's type.
  static void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    if constexpr (ThreadBoundClass<T>) {
      if (object(self).value.owner != std::this_thread::get_id()) {
        report_dropped_on_other_thread(T::unsendable);  // the value is left as it is
        type->tp_free(self);
        Py_DECREF(type);
        return;
      }
    }
    object(self).value.~Value();
    type->tp_free(self);
    Py_DECREF(type);
  }

  // The receiver's type leads to the state. (A METH_METHOD function would be
  // told its defining class, but interpreters before 3.12 call such methods
  // through a slower path.)
  template <const auto& Sig, auto Body>
  static PyObject* method_adapter(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return with_receiver(self, [&](ModuleState& st) -> PyObject* {
      BoundArgs a(Sig, args, nargs, kwnames);
      return into_result(Body(st, object(self), a));
    });
  }

  template <const auto& Sig, auto Body>
  static PyObject* new_adapter(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    ModuleState* st = find_state(type);
    if (st == nullptr) {
      set_conversion_error(reinterpret_cast<PyObject*>(type), T::name);
      return nullptr;
    }
    return call_frame(*st, [&]() -> PyObject* {
      ConstructorArgs call(args, kwargs);
      BoundArgs a(Sig, call.data(), call.nargs(), call.kwnames());
      return into_result(Body(*st, type, a));
    });
  }

  // The one receiver check of methods, properties and slots: runs
  // body(state) for an instance `self`; a foreign receiver is the conversion
  // TypeError naming the class.
  template <class F>
  static auto with_receiver(PyObject* self, F&& body) -> decltype(body(std::declval<ModuleState&>())) {
    using R = decltype(body(std::declval<ModuleState&>()));
    ModuleState* st = find_state(Py_TYPE(self));
    if (st == nullptr || !check(*st, self)) {
      set_conversion_error(self, T::name);
      if constexpr (std::is_pointer_v<R>) {
        return nullptr;
      } else {
        return static_cast<R>(-1);
      }
    }
    return call_frame(*st, [&] {
      if constexpr (ThreadBoundClass<T>) {
        if (object(self).value.owner != std::this_thread::get_id()) {
          throw ContractViolation(std::string(T::unsendable) + " is unsendable, but sent to another thread");
        }
      }
      return body(*st);
    });
  }

  template <const auto& Sig, auto Body>
  static PyObject* call_adapter(PyObject* self, PyObject* args, PyObject* kwargs) {
    return with_receiver(self, [&](ModuleState& st) -> PyObject* {
      ConstructorArgs call(args, kwargs);
      BoundArgs a(Sig, call.data(), call.nargs(), call.kwnames());
      return into_result(Body(st, object(self), a));
    });
  }

  template <auto Body>
  static PyObject* getter_adapter(PyObject* self, void*) {
    return with_receiver(self, [&](ModuleState& st) -> PyObject* { return into_result(Body(st, object(self))); });
  }

  template <auto Body>
  static auto unary_adapter(PyObject* self) {
    using R = decltype(into_result_or_value(Body(std::declval<ModuleState&>(), object(self))));
    return with_receiver(self, [&](ModuleState& st) -> R { return into_result_or_value(Body(st, object(self))); });
  }

  static ModuleState* operand_state(PyObject* a, PyObject* b) noexcept {
    ModuleState* st = find_state(Py_TYPE(a));
    return st != nullptr ? st : find_state(Py_TYPE(b));
  }

  template <auto Body>
  static PyObject* binary_adapter(PyObject* a, PyObject* b) {
    ModuleState* st = operand_state(a, b);
    if (st == nullptr) Py_RETURN_NOTIMPLEMENTED;
    return call_frame(*st, [&]() -> PyObject* {
      if (!check(*st, a) || !check(*st, b)) Py_RETURN_NOTIMPLEMENTED;
      return into_result(Body(*st, object(a), object(b)));
    });
  }

  template <auto Body>
  static PyObject* binary_any_adapter(PyObject* a, PyObject* b) {
    ModuleState* st = operand_state(a, b);
    if (st == nullptr) Py_RETURN_NOTIMPLEMENTED;
    return call_frame(*st, [&]() -> PyObject* { return into_result(Body(*st, a, b)); });
  }

  template <auto Body>
  static PyObject* power_adapter(PyObject* base, PyObject* exponent, PyObject* modulus) {
    ModuleState* st = operand_state(base, exponent);
    if (st == nullptr) Py_RETURN_NOTIMPLEMENTED;
    return call_frame(*st, [&]() -> PyObject* { return into_result(Body(*st, base, exponent, modulus)); });
  }

  template <auto Body>
  static PyObject* compare_adapter(PyObject* a, PyObject* b, int op) {
    ModuleState* st = operand_state(a, b);
    if (st == nullptr) Py_RETURN_NOTIMPLEMENTED;
    return call_frame(*st, [&]() -> PyObject* { return into_result(Body(*st, a, b, op)); });
  }

  // Slots returning int or Py_hash_t pass their value through.
  template <class R>
  static R into_result_or_value(R value) noexcept
    requires(std::is_integral_v<R>)
  {
    return value;
  }
  static PyObject* into_result_or_value(PyObject* result) noexcept { return result; }
  static PyObject* into_result_or_value(PyRef result) noexcept { return result.release(); }
};

}  // namespace quorvane::py
