// quorvane.CompileCache.
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/jit/objects.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

using CacheObject = PyCompileCache::Object;

constexpr Signature kNewSig{"CompileCache", "CompileCache", SigKind::Constructor, kNone};
// Makes an empty cache in the type that was called. No pool is recorded in the object; compile and
// contains take it from their expr argument at each call.
PyRef cache_new(ModuleState&, PyTypeObject* type, const BoundArgs<0>&) { return PyCompileCache::emplace_in(type); }

constexpr Param kKeyParams[] = {{"expr"}, {"inputs"}};
constexpr Signature kCompileSig{"compile", "CompileCache", SigKind::Method, kKeyParams,
                                "The CompiledFn of expr over inputs (a list of Exprs): compiled once per key, "
                                "shared afterwards."};
// The pool of expr rules the call: the inputs must belong to it, and it is handed to the cache
// along with the ids, which mean nothing without it.
PyRef cache_compile(ModuleState& st, CacheObject& self, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const std::vector<ExprId> inputs = compile_inputs_arg(st, a[1], pool_of(e));
  // The cache hands out a shared pointer and the result is wrapped in a CompiledFn object, so the
  // function can outlive its entry: clear() does not invalidate a CompiledFn the caller still
  // holds. A JitError leaves here as RuntimeError.
  return PyCompiledFn::wrap(st, {compiled_or_raise([&] {
                               return self.value.value.compile(e.value.id, inputs, core_pool_of(e), {}, &st.interrupt);
                             })});
}

constexpr Signature kContainsSig{"contains", "CompileCache", SigKind::Method, kKeyParams,
                                 "Whether the cache holds the function of expr over inputs."};
// Checks its arguments exactly as compile does, so an input of another pool raises PoolError and a
// tuple of inputs TypeError, rather than answering False.
PyObject* cache_contains(ModuleState& st, CacheObject& self, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const std::vector<ExprId> inputs = compile_inputs_arg(st, a[1], pool_of(e));
  return PyBool_FromLong(self.value.value.contains(e.value.id, inputs, core_pool_of(e)));
}

constexpr Signature kClearSig{"clear", "CompileCache", SigKind::Method, kNone,
                              "Drop every entry; the counters keep their values."};
PyObject* cache_clear(ModuleState&, CacheObject& self, const BoundArgs<0>&) {
  self.value.value.clear();
  Py_RETURN_NONE;
}

constexpr Signature kStatsSig{"stats", "CompileCache", SigKind::Method, kNone,
                              "{'len', 'compiles', 'hits', 'hit_rate'} as floats."};
PyRef cache_stats(ModuleState&, CacheObject& self, const BoundArgs<0>&) {
  const CompileCache& c = self.value.value;
  const uint64_t lookups = c.compiles() + c.hits();
  // Without this test a fresh cache would compute 0/0 and report NaN. With 1 compile and 3 hits
  // there are 4 lookups and the rate is 3/4 = 0.75.
  const double rate = lookups == 0 ? 0.0 : double(c.hits()) / double(lookups);
  PyRef d = PyRef::checked(PyDict_New());
  // Only the first entry spells out the pair type; the element type of the list is deduced from it
  // and the other entries convert to it. Counts are turned into doubles so that all values of the
  // dict are floats.
  for (const auto& [key, v] : {std::pair<const char*, double>{"len", double(c.size())},
                               {"compiles", double(c.compiles())}, {"hits", double(c.hits())}, {"hit_rate", rate}}) {
    PyRef value = PyRef::checked(PyFloat_FromDouble(v));
    // PyDict_SetItemString takes its own reference, so `value` may release its own at the end of
    // each round. A negative result means a Python exception is already set, and PythonErrorSet
    // passes that one on.
    if (PyDict_SetItemString(d.get(), key, value.get()) < 0) throw PythonErrorSet{};
  }
  return d;
}

PyRef cache_len(ModuleState&, CacheObject& self) { return PyRef::checked(PyLong_FromSize_t(self.value.value.size())); }
PyObject* cache_is_empty(ModuleState&, CacheObject& self) { return PyBool_FromLong(self.value.value.empty()); }

// The counters are separate from the entries, so after clear() this can show len=0 beside nonzero
// hits and compiles.
PyRef cache_repr(ModuleState&, CacheObject& self) {
  const CompileCache& c = self.value.value;
  return py_str("<CompileCache len=" + std::to_string(c.size()) + " hits=" + std::to_string(c.hits()) +
                " compiles=" + std::to_string(c.compiles()) + ">");
}

}  // namespace

// len and is_empty are properties, read as cache.len without parentheses. No length slot is
// listed, so the built-in len() is not what serves the entry count.
ClassDef CompileCacheClass::definition() {
  using C = PyCompileCache;
  return {
      .constructor = C::constructor<kNewSig, cache_new>(),
      .doc = "Content-addressed cache of JIT-compiled functions.",
      .methods = {C::method<kCompileSig, cache_compile>(), C::method<kContainsSig, cache_contains>(),
                  C::method<kClearSig, cache_clear>(), C::method<kStatsSig, cache_stats>()},
      .properties = {C::property<cache_len>("len", "The number of entries."),
                     C::property<cache_is_empty>("is_empty", "Whether the cache has no entries.")},
      .slots = {C::unary<Py_tp_repr, cache_repr>()},
  };
}

}  // namespace quorvane::py
