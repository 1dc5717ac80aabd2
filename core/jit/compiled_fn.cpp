/*
 * Checks that the inputs cover the expression's free symbols, freezes the expression into a
 * snapshot, and evaluates it in one of two ways. When a program was built from the snapshot, calls
 * run it over registers; otherwise a walker visits the snapshot's nodes, with a memo keeping their
 * values for the current point. Both batch entries reduce their arguments to one start pointer per
 * input and share a single column loop. Scratch is local to each call, so evaluation never writes
 * to the compiled function.
 */
#include "core/jit/compiled_fn.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/base/contract.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/numeric_eval/value_walk.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

// Nodes read from the snapshot, under the point evaluator's rules: relations
// between numbers were decided exactly when the snapshot was taken.
class SnapshotRules {
 public:
  // Keeps a reference and a raw pointer, so the snapshot and the values buffer must outlive this
  // object. The buffer may be rewritten in place between points.
  SnapshotRules(const Snapshot& snapshot, const double* values) : snapshot_(snapshot), values_(values) {}

  const ExprNode& node(ExprId id) const { return snapshot_.node(id); }
  PointKernel kernel(ExprId id, size_t n_args) const { return point_kernel(snapshot_.head(id), n_args); }
  std::optional<double> symbol_value(ExprId id) const {
    const uint32_t input = snapshot_.input_of(id);
    return input == Snapshot::kNoInput ? std::nullopt : std::optional<double>(values_[input]);
  }
  uint8_t decided_relation(ExprId id, PredicateKind, std::span<const ExprId>) const {
    switch (snapshot_.decided(id)) {
      case Truth::True: return kTruthTrue;
      case Truth::False: return kTruthFalse;
      default: return kTruthUndecided;
    }
  }

 private:
  const Snapshot& snapshot_;
  const double* values_;
};

// One memo of results by local id, cleared between points without freeing.
class SnapshotMemo {
 public:
  explicit SnapshotMemo(size_t n) : slots_(n), kept_(n, 0) {}

  // The flag alone says whether a slot belongs to this point, since a slot filled for an earlier
  // point still holds its old value. Ids index both vectors directly, so the memo must be as large
  // as the snapshot.
  ValueSlot* find(WalkKey key) { return kept_[key.id] == 0 ? nullptr : &slots_[key.id]; }
  ValueSlot& store(WalkKey key, ValueSlot&& r) {
    kept_[key.id] = 1;
    return slots_[key.id] = r;
  }
  void clear() { std::fill(kept_.begin(), kept_.end(), uint8_t{0}); }

 private:
  std::vector<ValueSlot> slots_;
  std::vector<uint8_t> kept_;
};

double walk_value(const Snapshot& snapshot, SnapshotRules& rules, SnapshotMemo& memo, Budget* budget) {
  ValueWalker<SnapshotRules> walker(rules);
  const std::optional<double> v = walk(walker, memo, WalkKey{snapshot.root()}, budget).as_value();
  // The walk's absent result becomes NaN here, after the whole walk, not at the node that lacked a
  // value.
  return v.value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

double CompiledFn::call(std::span<const double> values) const {
  if (values.size() != n_inputs_) {
    contract_fail("expected " + std::to_string(n_inputs_) + " inputs, got " + std::to_string(values.size()));
  }
  if (!program_) return call_by_walk(values);
  std::vector<const double*> columns(values.size());
  // Each value serves as a column of length one, so the program runs as for a batch, with one
  // point and stride 1.
  for (size_t k = 0; k < values.size(); ++k) columns[k] = &values[k];
  std::vector<double> registers(program_->register_count());
  double out = 0.0;
  program_->run(columns.data(), 0, 1, &out, registers.data(), 1);
  return out;
}

double CompiledFn::call_by_walk(std::span<const double> values) const {
  if (values.size() != n_inputs_) {
    contract_fail("expected " + std::to_string(n_inputs_) + " inputs, got " + std::to_string(values.size()));
  }
  SnapshotRules rules(snapshot_, values.data());
  SnapshotMemo memo(snapshot_.size());
  return walk_value(snapshot_, rules, memo, nullptr);
}

void CompiledFn::call_batch(std::span<const std::span<const double>> columns, std::span<double> out,
                            Budget* budget) const {
  if (columns.size() != n_inputs_) {
    contract_fail("expected " + std::to_string(n_inputs_) + " input arrays, got " + std::to_string(columns.size()));
  }
  std::vector<const double*> starts(columns.size());
  for (size_t k = 0; k < columns.size(); ++k) {
    // Checked for each column before anything is evaluated, so a mismatch leaves `out` untouched.
    if (columns[k].size() != out.size()) contract_fail("all input arrays must have the same length");
    starts[k] = columns[k].data();
  }
  run_columns(starts.data(), out.size(), out.data(), budget);
}

void CompiledFn::call_batch_flat(std::span<const double> flat, std::span<double> out, Budget* budget) const {
  const uint64_t n_points = out.size();
  uint64_t expected = 0;
  // Overflow is tested first because a wrapped product could equal a short length and let the
  // columns reach past the end of `flat`.
  if (__builtin_mul_overflow(n_inputs_, n_points, &expected) || flat.size() != expected) {
    contract_fail("inputs_flat length " + std::to_string(flat.size()) + " != n_inputs(" + std::to_string(n_inputs_) +
                  ") * n_points(" + std::to_string(n_points) + ")");
  }
  std::vector<const double*> starts(n_inputs_);
  // With 2 inputs and 3 points, input 0 starts at offset 0 and input 1 at offset 3.
  for (size_t k = 0; k < n_inputs_; ++k) starts[k] = flat.data() + k * n_points;
  run_columns(starts.data(), out.size(), out.data(), budget);
}

void CompiledFn::run_columns(const double* const* columns, size_t n_points, double* out, Budget* budget) const {
  if (program_) {
    constexpr size_t kBlock = Program::kBlock;
    // One set of registers serves all blocks. Register r starts at r * kBlock, and the stride
    // stays kBlock even when the last block holds fewer points.
    std::vector<double> registers(program_->register_count() * kBlock);
    for (size_t first = 0; first < n_points; first += kBlock) {
      const size_t count = std::min(kBlock, n_points - first);
      program_->run(columns, first, count, out + first, registers.data(), kBlock);
      charge(budget, count);
    }
    return;
  }
  std::vector<double> values(n_inputs_);
  // The rules hold the address of this vector's data, so the loop refills it in place and must not
  // resize it.
  SnapshotRules rules(snapshot_, values.data());
  SnapshotMemo memo(snapshot_.size());
  for (size_t j = 0; j < n_points; ++j) {
    for (size_t k = 0; k < n_inputs_; ++k) values[k] = columns[k][j];
    // Without this, nodes would answer with the previous point's values.
    memo.clear();
    out[j] = walk_value(snapshot_, rules, memo, budget);
  }
}

CompiledFn compile_with_options(ExprId root, std::span<const ExprId> inputs, const ExprPool& pool,
                                const CompileOptions&, Budget* budget) {
  // A symbol the expression depends on (the one dependence rule, so also
  // one free only inside a quantifier's body or a BigO) without a value
  // would make every call NaN: refused here, where the mistake is made,
  // with the call that works.
  std::vector<std::string> missing, listed;
  for (ExprId input : inputs) {
    // An input that is no symbol is left out of the message's list but still takes a position in
    // every call.
    if (const auto* s = pool.node(input).get_if<SymbolNode>()) listed.push_back(s->name);
  }
  for (ExprId symbol : free_symbols(pool, root, budget)) {
    if (std::find(inputs.begin(), inputs.end(), symbol) != inputs.end()) continue;
    const std::string& name = pool.node(symbol).as<SymbolNode>().name;
    // An unbound infinity symbol stops compilation at once with its own text and never joins the
    // missing names.
    if (is_infinity_name(name)) {
      throw JitError(JitErrorKind::CompilationFailed,
                     "JIT compilation failed: " + infinity_has_no_value("to compute with"));
    }
    missing.push_back(name);
  }
  if (!missing.empty()) {
    auto joined = [](const std::vector<std::string>& names) {
      std::string out;
      for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
      return out;
    };
    // The listed names come first, so the suggested call keeps the order of the inputs already
    // given.
    std::vector<std::string> all = listed;
    all.insert(all.end(), missing.begin(), missing.end());
    throw JitError(JitErrorKind::CompilationFailed,
                   "JIT compilation failed: the expression depends on " + joined(missing) +
                       (missing.size() == 1 ? ", which is" : ", which are") + " not among the inputs [" +
                       joined(listed) + "]: every call would be NaN; list each symbol it depends on, as in "
                       "compile_expr(expr, [" + joined(all) + "]), or substitute values for the others first");
  }
  Snapshot snapshot = Snapshot::take(root, inputs, pool, budget);
  // Built while the snapshot is still intact, since the next line moves it into the result. When
  // no program comes back, calls fall to the walk.
  std::optional<Program> program = Program::build(snapshot);
  return CompiledFn(std::move(snapshot), std::move(program), inputs.size());
}

CompiledFn compile_expr(ExprId root, std::span<const ExprId> inputs, const ExprPool& pool, Budget* budget) {
  return compile_with_options(root, inputs, pool, CompileOptions{}, budget);
}

JitError compile_native() {
  return JitError(JitErrorKind::NotAvailable,
                  "JIT not available: this build contains no native code generator; compile_expr and eval_expr "
                  "evaluate expressions by interpretation");
}

}  // namespace quorvane
