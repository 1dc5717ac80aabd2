// Straight-line code for a compiled function whose value does not depend on
// conditions: no Piecewise and no Predicate is reached (those are evaluated
// by the snapshot walk, compiled_fn.cpp).
//
// Contract:
// - build() reads the snapshot in the walk's order and gives, for its root,
//   the same double as the walk: sums fold from 0.0 and products from 1.0 in
//   node order, powers by value_rules.hpp's power, calls by the table's point
//   kernel (builtin_table.hpp); a part that depends on no input is computed
//   once, at build time, by the same operations; an absent value anywhere (a
//   function without a kernel, a quantifier, BigO, RootSum) makes the whole
//   function the constant NaN, as it does for the walk.
// - Each distinct node is computed once per point (the snapshot is a DAG).
// - run() evaluates a block of points at once, every instruction over all of
//   them in turn, in registers the caller provides (register_count() ×
//   stride doubles, stride ≥ the block's length): the loops are plain IEEE
//   operations, so the result of a point does not depend on its block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/jit/snapshot.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

class Program {
 public:
  static constexpr size_t kBlock = 256;

  // The code of the snapshot's root; absent when a Piecewise or a Predicate
  // is reached.
  static std::optional<Program> build(const Snapshot& snapshot);

  size_t register_count() const noexcept { return registers_; }
  size_t instruction_count() const noexcept { return code_.size(); }
  // Points first .. first + count - 1 (count ≤ stride): input k of point j
  // is columns[k][j]; results to out[0 .. count).
  void run(const double* const* columns, size_t first, size_t count, double* out, double* registers,
           size_t stride) const;

  // One instruction: dst = op(a, b or constant), over registers; SumStart is
  // (0.0 + a) + b, the first two terms of a sum.
  enum class Op : uint8_t {
    Input, Add, SumStart, AddConst, Mul, MulConst, Pow, PowConstExponent, PowConstBase, Square, Reciprocal, Unary,
    Call, Constant
  };
  struct Instruction {
    Op op;
    uint32_t dst;
    uint32_t a;  // a register, or the input position of Input (Constant reads none)
    uint32_t b;
    double constant;
    PointKernel kernel{};                            // Unary (its unary kernel) and Call
    uint32_t args[PointKernel::kMaxArgs] = {};       // Call: its arguments' registers
    uint32_t n_args = 0;
  };

 private:
  friend class ProgramBuilder;

  std::vector<Instruction> code_;
  size_t registers_ = 0;
  bool constant_result_ = true;
  double constant_ = 0.0;   // the value when constant_result_
  uint32_t result_ = 0;     // the register of the value otherwise
};

}  // namespace quorvane
