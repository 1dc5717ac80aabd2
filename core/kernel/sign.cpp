/*
 * Judges an expression from the leaves up, holding the signs each node may take as a small bit
 * set. The Signs visitor answers leaves from their value or domain and combines child sets through
 * plus, times and power as the walk returns them. An unknown operand makes the combined set
 * unknown too, so a set without that bit is a proof of realness. SignMemo keeps the answers by id,
 * and a SignMemoScope lends one memo to proven_real on its thread.
 */
#include "core/kernel/sign.hpp"

#include <unordered_map>
#include <vector>

#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

uint8_t sign_of(int s) { return s < 0 ? kSignNegative : s == 0 ? kSignZero : kSignPositive; }

uint8_t domain_signs(Domain d) {
  switch (d) {
    case Domain::Positive: return kSignPositive;
    case Domain::NonNegative: return kSignZero | kSignPositive;
    case Domain::NonZero: return kSignNegative | kSignPositive;
    case Domain::Real:
    // Being an integer narrows no sign, so both domains give the same set.
    case Domain::Integer: return kSignAnyReal;
    default: return kSignAnyReal | kSignUnknown;
  }
}

// The signs of a·b for every sign of a and of b.
uint8_t times(uint8_t a, uint8_t b) {
  // Unknown wins even against an exact zero: 0 times an unjudged factor stays unknown.
  if (((a | b) & kSignUnknown) != 0) return kSignAnyReal | kSignUnknown;
  uint8_t out = 0;
  if (((a | b) & kSignZero) != 0 && a != 0 && b != 0) out |= kSignZero;
  if (((a & kSignPositive) && (b & kSignPositive)) || ((a & kSignNegative) && (b & kSignNegative))) {
    out |= kSignPositive;
  }
  if (((a & kSignPositive) && (b & kSignNegative)) || ((a & kSignNegative) && (b & kSignPositive))) {
    out |= kSignNegative;
  }
  return out;
}

// The signs of a + b.
uint8_t plus(uint8_t a, uint8_t b) {
  if (((a | b) & kSignUnknown) != 0) return kSignAnyReal | kSignUnknown;
  // Without opposite signs a sum is zero only when both sides are, so NonNegative + Positive gives
  // just positive, while NonNegative + NonNegative keeps zero.
  const uint8_t both_zero = (a & b & kSignZero);
  if (((a | b) & kSignNegative) == 0) return both_zero | (kSignPositive & (a | b));
  if (((a | b) & kSignPositive) == 0) return both_zero | (kSignNegative & (a | b));
  // One side may be negative and the other positive, and without magnitudes the sum can fall
  // anywhere on the real line.
  return kSignAnyReal;
}

// The signs of b^q for an exact exponent q.
uint8_t power(uint8_t b, const BigRat& q) {
  if ((b & kSignUnknown) != 0) return kSignAnyReal | kSignUnknown;
  // An exponent of zero counts as giving 1 for every judged base, a possible zero included.
  if (q.is_zero()) return kSignPositive;
  if (q.is_integer()) {
    const bool even = q.numerator().is_even();
    uint8_t out = 0;
    if (b & kSignZero) out |= q.sign() > 0 ? kSignZero : kSignAnyReal | kSignUnknown;  // 0^-n is undefined
    if (b & kSignPositive) out |= kSignPositive;
    // A NonZero base squared is therefore only positive, while its cube keeps both signs.
    if (b & kSignNegative) out |= even ? kSignPositive : kSignNegative;
    return out;
  }
  // A fractional power of a negative number is not real.
  if (b & kSignNegative) return kSignAnyReal | kSignUnknown;
  uint8_t out = b & kSignPositive;
  if (b & kSignZero) out |= q.sign() > 0 ? kSignZero : kSignAnyReal | kSignUnknown;
  return out;
}

// The value of an Integer or Rational node; any other node, a Float included, gives nothing.
std::optional<BigRat> exact(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  if (const auto* i = n.get_if<IntegerNode>()) return BigRat(i->value);
  if (const auto* r = n.get_if<RationalNode>()) return r->value;
  return std::nullopt;
}

class Signs {
 public:
  using Result = uint8_t;
  // The state of one node being judged: next is the operand to visit after the current one, and
  // acc the combined signs of those already returned. Powers and exp have a single child and leave
  // acc unset.
  struct Frame {
    const ExprNode* node;
    size_t next;
    uint8_t acc;
  };

  explicit Signs(const ExprPool& pool) : pool_(pool) {}

  WalkStep<uint8_t> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.node = &n;
    f.next = 0;
    switch (n.kind()) {
      case NodeKind::Symbol: return WalkStep<uint8_t>::finish(domain_signs(n.as<SymbolNode>().domain));
      case NodeKind::Integer: return WalkStep<uint8_t>::finish(sign_of(n.as<IntegerNode>().value.sign()));
      case NodeKind::Rational: return WalkStep<uint8_t>::finish(sign_of(n.as<RationalNode>().value.sign()));
      // The accumulators start from the signs of 0 and 1, the neutral values of a sum and a
      // product, so the first operand's set passes through unchanged.
      case NodeKind::Add: f.acc = kSignZero; return advance(f);
      case NodeKind::Mul: f.acc = kSignPositive; return advance(f);
      case NodeKind::Pow: {
        // Checked before the base is visited, because resume dereferences the same exact exponent
        // without testing it.
        if (!exact(pool_, n.as<PowNode>().exponent)) return unknown();
        return WalkStep<uint8_t>::visit(n.as<PowNode>().base);
      }
      case NodeKind::Func: {
        const auto& fn = n.as<FuncNode>();
        if (pool_.function_head(key.id) != FunctionHead::Exp || fn.args.size() != 1) return unknown();
        return WalkStep<uint8_t>::visit(fn.args[0]);
      }
      default: return unknown();
    }
  }

  WalkStep<uint8_t> resume(Frame& f, uint8_t& child) {
    switch (f.node->kind()) {
      case NodeKind::Add: f.acc = plus(f.acc, child); return advance(f);
      case NodeKind::Mul: f.acc = times(f.acc, child); return advance(f);
      case NodeKind::Pow:
        return WalkStep<uint8_t>::finish(power(child, *exact(pool_, f.node->as<PowNode>().exponent)));
      default:  // exp of a real argument
        return WalkStep<uint8_t>::finish((child & kSignUnknown) != 0 ? kSignAnyReal | kSignUnknown : kSignPositive);
    }
  }

 private:
  static WalkStep<uint8_t> unknown() { return WalkStep<uint8_t>::finish(kSignAnyReal | kSignUnknown); }

  WalkStep<uint8_t> advance(Frame& f) {
    const std::vector<ExprId>& list =
        f.node->kind() == NodeKind::Add ? f.node->as<AddNode>().terms : f.node->as<MulNode>().factors;
    // Every operand is read: the set can only grow, and a later one may be non-real.
    if (f.next == list.size()) return WalkStep<uint8_t>::finish(f.acc);
    return WalkStep<uint8_t>::visit(list[f.next++]);
  }

  const ExprPool& pool_;
};

}  // namespace

uint8_t possible_signs(const ExprPool& pool, ExprId id, Budget* budget) {
  SignMemo memo(pool, budget);
  return memo.signs(id);
}

// The walk writes through to answers_, so a later question about this node or one judged below it
// returns at once, with no walk and no charge.
uint8_t SignMemo::signs(ExprId id) {
  if (auto it = answers_.find(id); it != answers_.end()) return it->second;
  IdMemo<uint8_t> memo(answers_);
  Signs visitor(pool_);
  return walk(visitor, memo, WalkKey{id}, budget_or_current(budget_));
}

namespace {
// Null outside every scope; being per thread, it needs no lock.
constinit thread_local SignMemo* current_sign_memo = nullptr;
}  // namespace

// Holds only a pointer, so the memo must outlive the scope. Nested scopes must end in reverse
// order, as each restores the memo it found.
SignMemoScope::SignMemoScope(SignMemo& memo) noexcept : previous_(current_sign_memo) { current_sign_memo = &memo; }

SignMemoScope::~SignMemoScope() { current_sign_memo = previous_; }

bool proven_real(const ExprPool& pool, ExprId id) {
  // Ids have meaning only within their pool, so a memo for a pool with another serial is passed
  // over and the question gets a walk of its own.
  if (SignMemo* m = current_sign_memo; m != nullptr && m->pool().serial() == pool.serial()) return m->proven_real(id);
  return (possible_signs(pool, id) & kSignUnknown) == 0;
}

}  // namespace quorvane
