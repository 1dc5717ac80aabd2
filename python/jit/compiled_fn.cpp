// compile_expr, jit_is_available and quorvane.CompiledFn.
#include <limits>
#include <memory>

#include "core/jit/compiled_fn.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/jit/objects.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

// Returns the ids in list order with repeats kept, since a position in this list is the position
// of the argument in later calls. An empty list gives an empty vector. The pool is compared by
// object identity.
std::vector<ExprId> compile_inputs_arg(ModuleState& st, PyObject* value, PyObject* pool_object) {
  if (!PyList_Check(value)) with_argument("inputs", [&] { throw_conversion_error(value, "PyList"); });
  std::vector<ExprId> ids;
  // Nothing here runs Python code, so the list cannot change under the loop.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
    PyObject* item = PyList_GET_ITEM(value, i);
    // Must come before the next line, which treats the item as an Expr object without testing it.
    if (!is_expr(st, item)) throw_conversion_error(item, "Expr");
    if (pool_of(PyExpr::object(item)) != pool_object) throw_pool_mismatch();
    ids.push_back(PyExpr::value(item).id);
  }
  return ids;
}

namespace {

using FnObject = PyCompiledFn::Object;

constexpr const char* kFallbackWarning =
    "JIT compilation (LLVM) is not available in this build; compile_expr() is falling back to the tree-walking "
    "interpreter. No build of quorvane has a native code generator yet, so none offers native compilation.";

// warnings.warn(message, RuntimeWarning, 1), looked up at each call, so a
// filter that turns the warning into an error stops the compilation. Level 1
// is the line that called compile_expr (a C function has no frame of its
// own), so the default filter shows the warning once per calling line.
void warn_interpreted() {
  PyRef warnings = PyRef::checked(PyImport_ImportModule("warnings"));
  PyRef warn = PyRef::checked(PyObject_GetAttrString(warnings.get(), "warn"));
  // When a filter turns the warning into an error, the call returns null and checked raises the
  // pending Python exception as a C++ one, which unwinds compile_expr before anything is compiled.
  PyRef result = PyRef::checked(PyObject_CallFunction(warn.get(), "sOi", kFallbackWarning, PyExc_RuntimeWarning, 1));
}

constexpr Param kCompileParams[] = {{"expr"}, {"inputs"}};
constexpr Signature kCompileSig{"compile_expr", nullptr, SigKind::Function, kCompileParams,
                                "Compile expr into a CompiledFn of the input symbols, in order (a list of Exprs); a "
                                "symbol of expr missing from inputs raises RuntimeError. The function is "
                                "interpreted, which compile_expr says with a RuntimeWarning attributed to its "
                                "caller's line (Python's default filter shows it once per line); calls of the "
                                "CompiledFn do not warn."};
// Checks expr and the container type, warns, reads the inputs, then compiles. A bad item in the
// list is therefore reported after the warning, but a wrong container before it.
PyRef compile_expr_fn(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  // compile_inputs_arg repeats this test, but it runs only after the warning; testing here keeps a
  // call with a tuple from warning before it fails.
  if (!PyList_Check(a[1])) with_argument("inputs", [&] { throw_conversion_error(a[1], "PyList"); });
  // Warning can run Python code, such as a replaced showwarning, which could change the list. The
  // items are read only afterwards, so the ids match what the list holds at compilation.
  warn_interpreted();
  const std::vector<ExprId> inputs = compile_inputs_arg(st, a[1], pool_of(e));
  // Wrapped in a shared pointer to const, the same form CompileCache hands out, so both sources
  // yield the same kind of CompiledFn.
  return PyCompiledFn::wrap(st, {compiled_or_raise([&] {
                               return std::make_shared<const CompiledFn>(
                                   compile_expr(e.value.id, inputs, core_pool_of(e), &st.interrupt));
                             })});
}

PyObject* jit_is_available_fn(PyObject*, PyObject*) { return PyBool_FromLong(jit_is_available()); }

constexpr Param kCallParams[] = {{"inputs"}};
constexpr Signature kCallSig{"__call__", "CompiledFn", SigKind::Method, kCallParams};
// The number of values is checked before the function runs, since the values are matched to the
// inputs by position. A function of [x, y] called with [1.0] gives "expected 2 inputs, got 1".
PyObject* call(ModuleState&, FnObject& self, const BoundArgs<1>& a) {
  const CompiledFn& f = *self.value.value;
  const std::vector<double> values = f64_list_arg(a[0], "inputs");
  if (values.size() != f.n_inputs()) {
    throw_value_error("expected " + std::to_string(f.n_inputs()) + " inputs, got " + std::to_string(values.size()));
  }
  return PyFloat_FromDouble(f.call(values));
}

constexpr Param kBatchParams[] = {{"inputs_flat"}, {"n_vars"}, {"n_points"}};
constexpr Signature kBatchSig{"call_batch_raw", "CompiledFn", SigKind::Method, kBatchParams,
                              "Evaluate at n_points points given variable-major: the values of input k are "
                              "inputs_flat[k*n_points : (k+1)*n_points]. A list of n_points floats.", CallCost::Long};
// Together the two checks below ensure that flat holds exactly n_inputs * n_points values before
// the batch reads it. With n_vars = 2 and n_points = 3 the list has 6 values: 0 to 2 belong to the
// first input, 3 to 5 to the second.
PyRef call_batch_raw(ModuleState& st, FnObject& self, const BoundArgs<3>& a) {
  const CompiledFn& f = *self.value.value;
  const std::vector<double> flat = f64_list_arg(a[0], "inputs_flat");
  const uint64_t n_vars = u64_arg(a[1], "n_vars");
  const uint64_t n_points = u64_arg(a[2], "n_points");
  uint64_t expected = 0;
  // The product is tested for overflow because a wrapped one could match by accident: n_vars = 2
  // and n_points = 2**63 would wrap to 0 and agree with an empty list.
  if (__builtin_mul_overflow(n_vars, n_points, &expected) || flat.size() != expected) {
    throw_value_error("inputs_flat length " + std::to_string(flat.size()) + " != n_vars(" + std::to_string(n_vars) +
                      ") * n_points(" + std::to_string(n_points) + ")");
  }
  // A consistent shape is not enough: 6 values fit 2 * 3 as well as 3 * 2, and only the function's
  // own input count tells which is meant.
  if (n_vars != f.n_inputs()) {
    throw_value_error("expected " + std::to_string(f.n_inputs()) + " variables, got " + std::to_string(n_vars));
  }
  // Without inputs n_points is bounded by nothing the caller passed: a list
  // longer than the interpreter's limit cannot be made.
  if (n_points > uint64_t(std::numeric_limits<Py_ssize_t>::max()) / sizeof(PyObject*)) throw std::bad_alloc();
  // Every entry is written by the batch: the output is not filled first.
  const std::unique_ptr<double[]> out(new double[n_points]);
  // Evaluates all points into the plain buffer first; Python floats are made only afterwards. A
  // function without inputs passes with an empty list and n_vars = 0, and still fills n_points
  // results.
  f.call_batch_flat(flat, std::span<double>(out.get(), n_points), &st.interrupt);
  return py_list(n_points, [&](size_t j) { return PyRef::checked(PyFloat_FromDouble(out[j])); });
}

PyRef n_inputs(ModuleState&, FnObject& self) {
  return PyRef::checked(PyLong_FromUnsignedLongLong(self.value.value->n_inputs()));
}

PyRef fn_repr(ModuleState&, FnObject& self) {
  return py_str("<CompiledFn n_inputs=" + std::to_string(self.value.value->n_inputs()) + ">");
}

}  // namespace

// Lists no constructor: CompiledFn objects come from compile_expr and CompileCache.compile.
ClassDef CompiledFnClass::definition() {
  using C = PyCompiledFn;
  return {
      .methods = {C::method<kBatchSig, call_batch_raw>()},
      .properties = {C::property<n_inputs>("n_inputs", "The number of inputs, repeats included.")},
      .slots = {C::call<kCallSig, call>(), C::unary<Py_tp_repr, fn_repr>()},
  };
}

void add_compile_expr_function(ModuleBuilder& m) { m.add_function(function<kCompileSig, compile_expr_fn>()); }

void add_jit_is_available_function(ModuleBuilder& m) {
  // This function takes no Signature, so its text carries the signature by hand. CPython splits
  // the docstring at the "--" line and offers the first part as the text signature, so that layout
  // must stay.
  m.add_noargs_function("jit_is_available", jit_is_available_fn,
                        "jit_is_available()\n--\n\nWhether native compilation is available: always False; "
                        "compile_expr interprets.");
}

}  // namespace quorvane::py
