#include "core/jit/program.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/base/contract.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/value_rules.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

// What a node gives while the code is built: no value, a value known at build
// time, the value an instruction computes (its index), or "decided while
// running" (a Piecewise): no straight-line code then.
// A sum's fold may also hold 0.0 + (an instruction's value) not yet
// computed (FromZero): the addition is fused into the next one, or emitted
// when the sum ends.
struct Operand {
  enum Kind : uint8_t { Absent, Constant, Computed, Dynamic, FromZero };
  Kind kind = Absent;
  double constant = 0.0;
  uint32_t instruction = 0;

  static Operand absent() { return {Absent, 0.0, 0}; }
  static Operand dynamic() { return {Dynamic, 0.0, 0}; }
  static Operand of(double c) { return {Constant, c, 0}; }
  static Operand computed(uint32_t i) { return {Computed, 0.0, i}; }
  static Operand from_zero(uint32_t i) { return {FromZero, 0.0, i}; }
  bool settles_parent() const { return kind == Absent || kind == Dynamic; }
};

}  // namespace

// Emits instructions in the walk's order (terms and factors interleaved with
// the folds that consume them, so few values are alive at once); operands
// name instructions until allocate() turns them into registers.
class ProgramBuilder {
 public:
  using Result = Operand;
  struct Frame {
    ExprId id;
    const ExprNode* node;
    size_t next;
    Operand acc;
    PointKernel kernel;                           // a call's
    Operand args[PointKernel::kMaxArgs];          // a call's arguments so far
  };
  using Step = WalkStep<Operand>;

  explicit ProgramBuilder(const Snapshot& snapshot) : snapshot_(snapshot) {}

  Step enter(Frame& f, WalkKey key) {
    const ExprNode& n = snapshot_.node(key.id);
    f.id = key.id;
    f.node = &n;
    f.next = 0;
    switch (n.kind()) {
      case NodeKind::Symbol: {
        const uint32_t input = snapshot_.input_of(key.id);
        if (input == Snapshot::kNoInput) return Step::finish(Operand::absent());
        return Step::finish(emit({Program::Op::Input, 0, input, 0, 0.0}));
      }
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float: return Step::finish(Operand::of(*number_node_value(n)));
      case NodeKind::Add:
        f.acc = Operand::of(0.0);
        return advance_fold(f);
      case NodeKind::Mul:
        f.acc = Operand::of(1.0);
        return advance_fold(f);
      case NodeKind::Pow: return Step::visit(n.as<PowNode>().base);
      case NodeKind::Func: {
        const auto& args = n.as<FuncNode>().args;
        f.kernel = point_kernel(snapshot_.head(key.id), args.size());
        if (!f.kernel) return Step::finish(Operand::absent());
        return Step::visit(args[0]);
      }
      case NodeKind::Piecewise:
      case NodeKind::Predicate: return Step::finish(Operand::dynamic());
      default: return Step::finish(Operand::absent());  // quantifiers, BigO, RootSum
    }
  }

  Step resume(Frame& f, Operand& child) {
    if (child.settles_parent()) return Step::finish(child);
    switch (f.node->kind()) {
      case NodeKind::Add:
        f.acc = add(f.acc, child);
        return advance_fold(f);
      case NodeKind::Mul:
        f.acc = mul(f.acc, child);
        return advance_fold(f);
      case NodeKind::Pow:
        if (f.next == 0) {
          f.next = 1;
          f.acc = child;
          return Step::visit(f.node->as<PowNode>().exponent);
        }
        return Step::finish(pow(f.acc, child));
      default: {  // a call
        const auto& args = f.node->as<FuncNode>().args;
        f.args[f.next++] = child;
        if (f.next < args.size()) return Step::visit(args[f.next]);
        return Step::finish(call(f.kernel, std::span<const Operand>(f.args, args.size())));
      }
    }
  }

  std::vector<Program::Instruction>& code() { return code_; }

 private:
  Step advance_fold(Frame& f) {
    const auto& items = f.node->kind() == NodeKind::Add ? f.node->as<AddNode>().terms : f.node->as<MulNode>().factors;
    if (f.next < items.size()) return Step::visit(items[f.next++]);
    if (f.acc.kind == Operand::FromZero) return Step::finish(emit({Program::Op::AddConst, 0, f.acc.instruction, 0, 0.0}));
    return Step::finish(f.acc);
  }

  Operand emit(Program::Instruction in) {
    code_.push_back(in);
    return Operand::computed(static_cast<uint32_t>(code_.size() - 1));
  }

  // The fold's sum a and a term b. IEEE addition commutes exactly, so a known
  // operand may stand on either side of the instruction. 0.0 + v waits for
  // the next term: (0.0 + v) + w is one instruction, and (0.0 + v) + c is
  // v + c for a known c other than zero (the two differ only in the sign of
  // a zero, which adding a nonzero c cannot give), and is 0.0 + v again for
  // c = ±0.
  Operand add(const Operand& a, const Operand& b) {
    using enum Program::Op;
    if (a.kind == Operand::Constant && b.kind == Operand::Constant) return Operand::of(a.constant + b.constant);
    if (a.kind == Operand::FromZero) {
      if (b.kind == Operand::Computed) return emit({SumStart, 0, a.instruction, b.instruction, 0.0});
      return b.constant == 0.0 ? a : emit({AddConst, 0, a.instruction, 0, b.constant});
    }
    if (a.kind == Operand::Constant) {
      if (a.constant == 0.0 && !std::signbit(a.constant)) return Operand::from_zero(b.instruction);
      return emit({AddConst, 0, b.instruction, 0, a.constant});
    }
    if (b.kind == Operand::Constant) return emit({AddConst, 0, a.instruction, 0, b.constant});
    return emit({Add, 0, a.instruction, b.instruction, 0.0});
  }

  // 1.0 · v is v exactly (signed zeros and infinities included).
  Operand mul(const Operand& a, const Operand& b) {
    using enum Program::Op;
    if (a.kind == Operand::Constant && b.kind == Operand::Constant) return Operand::of(a.constant * b.constant);
    if (a.kind == Operand::Constant) return a.constant == 1.0 ? b : emit({MulConst, 0, b.instruction, 0, a.constant});
    if (b.kind == Operand::Constant) return b.constant == 1.0 ? a : emit({MulConst, 0, a.instruction, 0, b.constant});
    return emit({Mul, 0, a.instruction, b.instruction, 0.0});
  }

  Operand call(const PointKernel& kernel, std::span<const Operand> args) {
    double values[PointKernel::kMaxArgs];
    bool known = true;
    for (size_t i = 0; i < args.size(); ++i) {
      known = known && args[i].kind == Operand::Constant;
      values[i] = args[i].constant;
    }
    if (known) return Operand::of(kernel(std::span<const double>(values, args.size())));
    if (kernel.unary != nullptr) return emit({Program::Op::Unary, 0, args[0].instruction, 0, 0.0, kernel});
    // A known argument becomes an instruction of its own, so every argument
    // of the call is a register.
    Program::Instruction in{Program::Op::Call, 0, 0, 0, 0.0, kernel};
    in.n_args = static_cast<uint32_t>(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      in.args[i] = args[i].kind == Operand::Constant ? emit_constant(args[i].constant) : args[i].instruction;
    }
    return emit(in);
  }

  // A register holding a known value: 0 + c over an input-free block is c.
  uint32_t emit_constant(double c) {
    return emit({Program::Op::Constant, 0, 0, 0, c}).instruction;
  }

  Operand pow(const Operand& base, const Operand& exponent) {
    using enum Program::Op;
    if (base.kind == Operand::Constant && exponent.kind == Operand::Constant) {
      return Operand::of(quorvane::power(base.constant, exponent.constant));
    }
    if (exponent.kind == Operand::Constant) {
      if (exponent.constant == 2.0) return emit({Square, 0, base.instruction, 0, 0.0});
      if (exponent.constant == -1.0) return emit({Reciprocal, 0, base.instruction, 0, 0.0});
      return emit({PowConstExponent, 0, base.instruction, 0, exponent.constant});
    }
    if (base.kind == Operand::Constant) return emit({PowConstBase, 0, exponent.instruction, 0, base.constant});
    return emit({Pow, 0, base.instruction, exponent.instruction, 0.0});
  }

  const Snapshot& snapshot_;
  std::vector<Program::Instruction> code_;
};

namespace {

// The registers an instruction reads, by reference, so allocation can
// rewrite them.
template <class Visit>
void for_each_read(Program::Instruction& in, Visit&& visit) {
  using enum Program::Op;
  switch (in.op) {
    case Input:
    case Constant: return;
    case Add:
    case SumStart:
    case Mul:
    case Pow:
      visit(in.a);
      visit(in.b);
      return;
    case Call:
      for (uint32_t i = 0; i < in.n_args; ++i) visit(in.args[i]);
      return;
    default: visit(in.a);
  }
}

}  // namespace

std::optional<Program> Program::build(const Snapshot& snapshot) {
  ProgramBuilder builder(snapshot);
  std::unordered_map<ExprId, Operand> results;
  IdMemo<Operand> memo(results);
  const Operand root = walk(builder, memo, WalkKey{snapshot.root()});
  Program p;
  switch (root.kind) {
    case Operand::Dynamic: return std::nullopt;
    case Operand::Absent: p.constant_ = std::numeric_limits<double>::quiet_NaN(); return p;
    case Operand::Constant: p.constant_ = root.constant; return p;
    case Operand::Computed: break;
    // A fold emits its pending 0.0 + v when it ends: no node gives one.
    case Operand::FromZero: contract_fail("Program::build: an unfinished sum reached the root");
  }
  // Every instruction feeds the root here: an absent value anywhere would
  // have made the root absent. Registers are reused once their last reader
  // has run; an instruction may write over its own operand.
  std::vector<Instruction>& code = builder.code();
  const size_t n = code.size();
  std::vector<size_t> last_use(n, 0);
  for (size_t i = 0; i < n; ++i) for_each_read(code[i], [&](uint32_t value) { last_use[value] = i; });
  last_use[root.instruction] = n;
  std::vector<uint32_t> register_of(n);
  std::vector<uint32_t> free;
  uint32_t registers = 0;
  for (size_t i = 0; i < n; ++i) {
    Instruction& in = code[i];
    // Operands are renamed first and their registers released after, so an
    // instruction that reads one value twice releases it once.
    std::vector<uint32_t> released;
    for_each_read(in, [&](uint32_t& operand) {
      const uint32_t value = operand;
      operand = register_of[value];
      if (last_use[value] == i && std::find(released.begin(), released.end(), value) == released.end()) {
        released.push_back(value);
      }
    });
    for (uint32_t value : released) free.push_back(register_of[value]);
    if (free.empty()) {
      register_of[i] = registers++;
    } else {
      register_of[i] = free.back();
      free.pop_back();
    }
    in.dst = register_of[i];
  }
  p.code_ = std::move(code);
  p.registers_ = registers;
  p.constant_result_ = false;
  p.result_ = register_of[root.instruction];
  return p;
}

// The loops are plain IEEE additions, multiplications and divisions, which
// AVX2 computes four at a time with the same results (it has no fused
// multiply-add): on x86-64 the run is built for both and the processor's
// picked as the library loads.
#if defined(__x86_64__) && defined(__ELF__)
#define QUORVANE_RUN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUORVANE_RUN_CLONES
#endif

QUORVANE_RUN_CLONES
void Program::run(const double* const* columns, size_t first, size_t count, double* out, double* registers,
                  size_t stride) const {
  if (constant_result_) {
    for (size_t j = 0; j < count; ++j) out[j] = constant_;
    return;
  }
  for (const Instruction& in : code_) {
    double* d = registers + in.dst * stride;
    const double* a = registers + in.a * stride;
    const double* b = registers + in.b * stride;
    const double c = in.constant;
    switch (in.op) {
      case Op::Input: {
        const double* column = columns[in.a] + first;
        for (size_t j = 0; j < count; ++j) d[j] = column[j];
        break;
      }
      case Op::Add:
        for (size_t j = 0; j < count; ++j) d[j] = a[j] + b[j];
        break;
      case Op::SumStart:
        for (size_t j = 0; j < count; ++j) d[j] = (0.0 + a[j]) + b[j];
        break;
      case Op::AddConst:
        for (size_t j = 0; j < count; ++j) d[j] = a[j] + c;
        break;
      case Op::Mul:
        for (size_t j = 0; j < count; ++j) d[j] = a[j] * b[j];
        break;
      case Op::MulConst:
        for (size_t j = 0; j < count; ++j) d[j] = a[j] * c;
        break;
      case Op::Pow:
        for (size_t j = 0; j < count; ++j) d[j] = power(a[j], b[j]);
        break;
      case Op::Square:
        for (size_t j = 0; j < count; ++j) d[j] = a[j] * a[j];
        break;
      case Op::Reciprocal:
        for (size_t j = 0; j < count; ++j) d[j] = 1.0 / a[j];
        break;
      case Op::PowConstExponent:
        for (size_t j = 0; j < count; ++j) d[j] = std::pow(a[j], c);
        break;
      case Op::PowConstBase:
        for (size_t j = 0; j < count; ++j) d[j] = power(c, a[j]);
        break;
      case Op::Constant:
        for (size_t j = 0; j < count; ++j) d[j] = c;
        break;
      case Op::Unary:
        in.kernel.unary_block(a, d, count);
        break;
      case Op::Call: {
        const double* r[PointKernel::kMaxArgs];
        for (uint32_t k = 0; k < in.n_args; ++k) r[k] = registers + in.args[k] * stride;
        double values[PointKernel::kMaxArgs];
        for (size_t j = 0; j < count; ++j) {
          for (uint32_t k = 0; k < in.n_args; ++k) values[k] = r[k][j];
          d[j] = in.kernel(std::span<const double>(values, in.n_args));
        }
        break;
      }
    }
  }
  const double* r = registers + result_ * stride;
  for (size_t j = 0; j < count; ++j) out[j] = r[j];
}

}  // namespace quorvane
