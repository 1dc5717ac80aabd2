// quorvane.CompiledFn and quorvane.CompileCache: thread-bound objects over
// the core's compiled functions (core/jit).
#pragma once

#include <memory>
#include <vector>

#include "core/jit/compile_cache.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

struct CompiledFnClass {
  static constexpr const char* name = "CompiledFn";
  static constexpr const char* unsendable = "quorvane::PyCompiledFn";
  using Value = ThreadBound<std::shared_ptr<const CompiledFn>>;
  static ClassDef definition();
};
using PyCompiledFn = PyClass<CompiledFnClass>;

struct CompileCacheClass {
  static constexpr const char* name = "CompileCache";
  static constexpr const char* unsendable = "quorvane::PyCompileCache";
  using Value = ThreadBound<CompileCache>;
  static ClassDef definition();
};
using PyCompileCache = PyClass<CompileCacheClass>;

// The `inputs` argument of compile_expr and CompileCache: a list (a tuple or
// other sequence is refused in the argument form) of Exprs of `pool_object`
// (another object is the bare conversion TypeError, an Expr of another pool
// PoolError).
std::vector<ExprId> compile_inputs_arg(ModuleState& st, PyObject* value, PyObject* pool_object);

// Runs a compilation (`compile` returns its CompiledFn, or what the cache
// hands out); its JitError, a symbol no input binds, is raised as
// RuntimeError with the error's text, as compile_expr's contract has it.
template <class Compile>
auto compiled_or_raise(Compile&& compile) -> decltype(compile()) {
  try {
    return compile();
  } catch (const JitError& e) {
    throw_runtime_error(e.message());
  }
}

// compile_expr and jit_is_available, each at its place in the order (eval_expr
// stands between them).
void add_compile_expr_function(ModuleBuilder& m);
void add_jit_is_available_function(ModuleBuilder& m);

}  // namespace quorvane::py
