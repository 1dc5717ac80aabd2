// Compiled numeric functions: an expression and an ordered list of input
// symbols turned into a callable from doubles to a double that no longer
// needs the pool.
//
// Contract:
// - compile_expr copies what evaluation may read into a Snapshot
//   (snapshot.hpp) and, where the value does not depend on conditions,
//   builds straight-line code for it (program.hpp). There is no native code
//   generator: the code is interpreted, a block of points at a time.
//   Compilation refuses an expression that depends (free_symbols, the one
//   dependence rule: a symbol free only in a quantifier's body or a BigO
//   counts) on a symbol that no input binds (JitError CompilationFailed, "JIT
//   compilation failed: the expression depends on y, which is not among the
//   inputs [x]: ...", naming the call compile_expr(expr, [x, y])): its every
//   value would be NaN. An id the pool never issued is its ContractViolation.
// - Values: the point evaluator's (core/numeric_eval/value_walk.hpp, the
//   same rules as eval_expr) over the snapshot: only Symbol nodes read the
//   inputs (input i binds the symbol of position i, a later position of the
//   same symbol winning); numbers by value_rules.hpp (a rational as a
//   quotient); calls by the table's point kernel (builtin_table.hpp:
//   every built-in, with the argument counts its row takes); a Predicate
//   used as a value is 1.0 or 0.0; relations between numbers decided
//   exactly, others compare their operands' values as doubles. So a
//   compiled function and eval_expr give the same double wherever eval_expr
//   has one; every absent result is NaN at the root: a call never fails.
// - A CompiledFn is immutable; every call allocates its own scratch, so one
//   function may be shared (std::shared_ptr, the compile cache) and called
//   from several threads.
// - Call sizes are contracts (ContractViolation with the fixed messages below);
//   the Python layer checks them first. A batch polls its budget, when
//   given, once per block of points.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/jit/program.hpp"
#include "core/jit/snapshot.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// Part of the compile cache's key and nothing else: no compiled function
// depends on either field.
struct CompileOptions {
  std::optional<int64_t> key_number;
  bool key_flag = false;

  friend bool operator==(const CompileOptions&, const CompileOptions&) = default;
};

class CompiledFn {
 public:
  // "expected {n_inputs} inputs, got {size}" unless values.size() == n_inputs().
  double call(std::span<const double> values) const;
  // One column per input, each as long as `out`: "expected {} input arrays,
  // got {}", then "all input arrays must have the same length". A function
  // of no inputs is evaluated once per entry of `out`.
  void call_batch(std::span<const std::span<const double>> columns, std::span<double> out,
                  Budget* budget = nullptr) const;
  // The columns laid end to end (input k at k·n_points ...): "inputs_flat
  // length {} != n_inputs({}) * n_points({})" unless flat.size() is that
  // product (a product past 64 bits never is).
  void call_batch_flat(std::span<const double> flat, std::span<double> out, Budget* budget = nullptr) const;
  uint64_t n_inputs() const noexcept { return n_inputs_; }

  // The value by the snapshot walk alone, whatever code was built: the
  // reference the straight-line code is checked against.
  double call_by_walk(std::span<const double> values) const;
  // Whether straight-line code serves the calls.
  bool has_program() const noexcept { return program_.has_value(); }

 private:
  friend CompiledFn compile_with_options(ExprId, std::span<const ExprId>, const ExprPool&, const CompileOptions&,
                                         Budget*);
  CompiledFn(Snapshot snapshot, std::optional<Program> program, uint64_t n_inputs)
      : snapshot_(std::move(snapshot)), program_(std::move(program)), n_inputs_(n_inputs) {}

  void run_columns(const double* const* columns, size_t n_points, double* out, Budget* budget) const;

  Snapshot snapshot_;
  std::optional<Program> program_;
  uint64_t n_inputs_;
};

CompiledFn compile_with_options(ExprId root, std::span<const ExprId> inputs, const ExprPool& pool,
                                const CompileOptions& options, Budget* budget = nullptr);
CompiledFn compile_expr(ExprId root, std::span<const ExprId> inputs, const ExprPool& pool, Budget* budget = nullptr);

// This build has no native code generator: always false.
constexpr bool jit_is_available() noexcept { return false; }
// The native compiler's entry: always the NotAvailable error (returned, not
// thrown), saying that the interpreter of compile_expr and eval_expr serves.
JitError compile_native();

}  // namespace quorvane
