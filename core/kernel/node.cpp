/*
 * Provides the display names of the node enums, and the keyed hash and structural equality by
 * which a pool recognises a node it already holds. ExprNode::hash feeds the kind and then the
 * contents into a Hasher; for kinds made up of child ids alone it delegates to the part-wise
 * functions, so a lookup without a built node arrives at the same value. Equality compares the
 * same contents, with children by id and not by descent. A field added to a node has to be handled
 * in both places, or equal nodes could hash apart.
 */
#include "core/kernel/node.hpp"

#include <cstring>

namespace quorvane {

std::string expr_id_text(ExprId id) { return "ExprId(" + std::to_string(id) + ")"; }

const char* domain_name(Domain d) noexcept {
  switch (d) {
    case Domain::Real: return "Real";
    case Domain::Complex: return "Complex";
    case Domain::Integer: return "Integer";
    case Domain::Positive: return "Positive";
    case Domain::NonNegative: return "NonNegative";
    case Domain::NonZero: return "NonZero";
  }
  // Reached only by a value outside the enumerators, since each listed case returns.
  return "Real";
}

const char* node_kind_name(NodeKind k) noexcept {
  // Indexed by the enumerator's number, so the order must follow NodeKind exactly. There is no
  // range check: k has to be one of the declared kinds.
  static constexpr const char* kNames[kNodeKindCount] = {"Symbol", "Integer", "Rational", "Float", "Add",
                                                         "Mul",    "Pow",     "Func",     "Piecewise", "Predicate",
                                                         "Forall", "Exists",  "BigO",     "RootSum"};
  return kNames[static_cast<size_t>(k)];
}

const char* predicate_kind_symbol(PredicateKind k) noexcept {
  switch (k) {
    case PredicateKind::Lt: return "<";
    case PredicateKind::Le: return "≤";
    case PredicateKind::Gt: return ">";
    case PredicateKind::Ge: return "≥";
    case PredicateKind::Eq: return "=";
    case PredicateKind::Ne: return "≠";
    case PredicateKind::And: return "∧";
    case PredicateKind::Or: return "∨";
    case PredicateKind::Not: return "¬";
    case PredicateKind::True: return "True";
    case PredicateKind::False: return "False";
  }
  return "?";
}

namespace {

// A small keyed streaming hash: every word is folded in with a multiply-xorshift
// round; the seeds key both the start state and the finaliser, so hash values
// differ from pool to pool.
class Hasher {
 public:
  explicit Hasher(const HashSeeds& s) : h_(s.k0 ^ 0x9e3779b97f4a7c15ULL), k1_(s.k1) {}

  void word(uint64_t w) noexcept {
    // The running state is mixed into each step, so the order of words matters: feeding 5 then 9
    // generally ends elsewhere than 9 then 5.
    h_ ^= w + 0x9e3779b97f4a7c15ULL + (h_ << 6) + (h_ >> 2);
    h_ *= 0xbf58476d1ce4e5b9ULL;
    h_ ^= h_ >> 31;
  }
  void bytes(const void* data, size_t n) noexcept {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The length goes in first, which fixes where the bytes end and the next field begins. Eleven
    // bytes become the word 11, one full word and a three-byte tail.
    word(n);
    while (n >= 8) {
      uint64_t w;
      // memcpy reads the word without requiring `p` to be aligned.
      std::memcpy(&w, p, 8);
      word(w);
      p += 8;
      n -= 8;
    }
    if (n > 0) {
      // The tail has at most seven bytes; zeroing the word first gives the unused bytes a defined
      // value, so equal strings fold in equal words.
      uint64_t w = 0;
      std::memcpy(&w, p, n);
      word(w ^ (uint64_t(0xFF) << 56));
    }
  }
  void limbs(std::span<const mp_limb_t> v) noexcept {
    // The count separates neighbouring numbers, such as a rational's numerator and denominator,
    // which are hashed one after the other.
    word(v.size());
    for (mp_limb_t limb : v) word(static_cast<uint64_t>(limb));
  }
  // A signed integer as its sign and the limbs of its magnitude.
  void integer(int sign, std::span<const mp_limb_t> magnitude) noexcept {
    // Sign-extends first, so -1 becomes a word of all ones. hash_small_integer forms its sign word
    // the same way and has to stay in step.
    word(static_cast<uint64_t>(static_cast<int64_t>(sign)));
    limbs(magnitude);
  }
  void ids(const ExprId* v, size_t n) noexcept {
    word(n);
    for (size_t i = 0; i < n; ++i) word(v[i]);
  }
  void ids(const std::vector<ExprId>& v) noexcept { ids(v.data(), v.size()); }
  uint64_t finish() const noexcept {
    // The second seed enters only here. h_ is left unchanged, so calling finish does not disturb
    // the state.
    uint64_t x = h_ ^ k1_;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
  }

 private:
  uint64_t h_;
  uint64_t k1_;
};

// Agrees with BigFloat::identical: +0 and -0 hash apart, as they compare
// apart, so each zero gets its own deterministic id.
void hash_float(Hasher& h, const BigFloat& f) noexcept {
  // Precision is part of the identity: the same number at 53 and at 100 bits feeds different
  // words.
  h.word(static_cast<uint64_t>(f.precision()));
  // Returns before the sign bit is read, so NaNs of one precision share a hash whatever their
  // sign.
  if (f.is_nan()) {
    h.word(0x6e616eULL);  // "nan"
    return;
  }
  h.word(f.sign_bit() ? 1 : 0);
  if (f.is_zero()) {
    h.word(0x7a65726fULL);
    return;
  }
  if (f.is_inf()) {
    h.word(0x696e66ULL);
    return;
  }
  // Only regular numbers get this far. Zero, infinity and NaN have no meaningful exponent or limbs
  // in MPFR, which is why they left earlier with a marker word.
  h.word(static_cast<uint64_t>(static_cast<int64_t>(f.exponent())));
  // Regular MPFR values are normalised with zeroed trailing bits, so equal
  // values of equal precision have equal limbs.
  h.limbs(f.limbs());
}

}  // namespace

uint64_t hash_id_list(const HashSeeds& seeds, NodeKind kind, uint8_t tag, const ExprId* ids, size_t n) noexcept {
  Hasher h(seeds);
  h.word(static_cast<uint64_t>(kind));
  // An Add of ids 5 and 9 feeds 4, 2, 5, 9: kind, count, ids. A Lt predicate over the same ids
  // feeds 9, 0, 2, 5, 9, where the extra word keeps Lt and Le apart.
  if (kind == NodeKind::Predicate) h.word(tag);
  h.ids(ids, n);
  return h.finish();
}

uint64_t hash_id_fields(const HashSeeds& seeds, NodeKind kind, const ExprId* ids, size_t n) noexcept {
  Hasher h(seeds);
  h.word(static_cast<uint64_t>(kind));
  // No count is fed, because the kind fixes the number of fields: a Pow of 5 and 9 is 6, 5, 9. A
  // caller must pass the ids in the order ExprNode::hash uses.
  for (size_t i = 0; i < n; ++i) h.word(ids[i]);
  return h.finish();
}

uint64_t hash_small_integer(const HashSeeds& seeds, int64_t value) noexcept {
  if constexpr (GMP_NUMB_BITS == 64 && sizeof(mp_limb_t) == 8) {
    // The words Hasher::mpz folds in for a value of at most one limb.
    Hasher h(seeds);
    h.word(static_cast<uint64_t>(NodeKind::Integer));
    h.word(static_cast<uint64_t>(int64_t(value > 0) - int64_t(value < 0)));
    // Zero has no limbs, so its count is 0 and no limb word follows. For -5 the words after the
    // kind are all ones, 1 and 5.
    if (value == 0) {
      h.word(0);
    } else {
      h.word(1);
      // Subtracting in unsigned arithmetic also covers the smallest int64_t, whose magnitude 2^63
      // has no signed counterpart.
      h.word(value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    }
    return h.finish();
  } else {
    // With other limb layouts one value may span several limbs, so the real node is built and
    // hashed to keep both routes equal.
    return ExprNode(IntegerNode{BigInt(value)}).hash(seeds);
  }
}

uint64_t ExprNode::hash(const HashSeeds& seeds) const noexcept {
  // Used by the cases that break out of the switch. Those that return a part-wise hash start a
  // Hasher of their own, and this one is dropped.
  Hasher h(seeds);
  h.word(static_cast<uint64_t>(kind()));
  switch (kind()) {
    case NodeKind::Symbol: {
      const auto& n = as<SymbolNode>();
      h.bytes(n.name.data(), n.name.size());
      h.word(static_cast<uint64_t>(n.domain));
      h.word(n.commutative ? 1 : 0);
      break;
    }
    case NodeKind::Integer:
      h.integer(as<IntegerNode>().value.sign(), as<IntegerNode>().value.limbs());
      break;
    case NodeKind::Rational: {
      const BigRat& q = as<RationalNode>().value;
      h.integer(q.sign(), q.numerator_limbs());
      // The sign is carried by the numerator, so the denominator is fed with a constant 1.
      h.integer(1, q.denominator_limbs());
      break;
    }
    case NodeKind::Float:
      hash_float(h, as<FloatNode>().value);
      break;
    case NodeKind::Add: {
      const auto& v = as<AddNode>().terms;
      return hash_id_list(seeds, NodeKind::Add, 0, v.data(), v.size());
    }
    case NodeKind::Mul: {
      const auto& v = as<MulNode>().factors;
      return hash_id_list(seeds, NodeKind::Mul, 0, v.data(), v.size());
    }
    case NodeKind::Pow: {
      const auto& n = as<PowNode>();
      const ExprId ids[] = {n.base, n.exponent};
      return hash_id_fields(seeds, NodeKind::Pow, ids, 2);
    }
    case NodeKind::Func: {
      const auto& n = as<FuncNode>();
      h.bytes(n.name.data(), n.name.size());
      h.ids(n.args);
      break;
    }
    case NodeKind::Piecewise: {
      const auto& n = as<PiecewiseNode>();
      // The number of branches goes in ahead of the pairs, so the default value cannot be mistaken
      // for part of a branch.
      h.word(n.branches.size());
      for (const auto& [c, v] : n.branches) {
        h.word(c);
        h.word(v);
      }
      h.word(n.default_value);
      break;
    }
    case NodeKind::Predicate: {
      const auto& n = as<PredicateNode>();
      return hash_id_list(seeds, NodeKind::Predicate, static_cast<uint8_t>(n.kind), n.args.data(), n.args.size());
    }
    case NodeKind::Forall: {
      const auto& n = as<ForallNode>();
      const ExprId ids[] = {n.var, n.body};
      return hash_id_fields(seeds, NodeKind::Forall, ids, 2);
    }
    case NodeKind::Exists: {
      const auto& n = as<ExistsNode>();
      const ExprId ids[] = {n.var, n.body};
      return hash_id_fields(seeds, NodeKind::Exists, ids, 2);
    }
    case NodeKind::BigO: {
      const ExprId ids[] = {as<BigONode>().arg};
      return hash_id_fields(seeds, NodeKind::BigO, ids, 1);
    }
    case NodeKind::RootSum: {
      const auto& n = as<RootSumNode>();
      // This order, poly then var then body, is part of the hash; any lookup by parts must repeat
      // it.
      const ExprId ids[] = {n.poly, n.var, n.body};
      return hash_id_fields(seeds, NodeKind::RootSum, ids, 3);
    }
  }
  return h.finish();
}

bool operator==(const ExprNode& a, const ExprNode& b) noexcept {
  // Past this check both nodes hold the same alternative, so the as<> calls on b below cannot
  // fail.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case NodeKind::Symbol: {
      const auto& x = a.as<SymbolNode>();
      const auto& y = b.as<SymbolNode>();
      return x.commutative == y.commutative && x.domain == y.domain && x.name == y.name;
    }
    case NodeKind::Integer:
      return a.as<IntegerNode>().value == b.as<IntegerNode>().value;
    case NodeKind::Rational:
      return a.as<RationalNode>().value == b.as<RationalNode>().value;
    case NodeKind::Float:
      return BigFloat::identical(a.as<FloatNode>().value, b.as<FloatNode>().value);
    case NodeKind::Add:
      // Compares ids, not subtrees. That is sufficient only for nodes of the same pool, where an
      // id stands for one stored node; it also depends on list order, so sums must be sorted
      // before they get here.
      return a.as<AddNode>().terms == b.as<AddNode>().terms;
    case NodeKind::Mul:
      return a.as<MulNode>().factors == b.as<MulNode>().factors;
    case NodeKind::Pow: {
      const auto& x = a.as<PowNode>();
      const auto& y = b.as<PowNode>();
      return x.base == y.base && x.exponent == y.exponent;
    }
    case NodeKind::Func: {
      const auto& x = a.as<FuncNode>();
      const auto& y = b.as<FuncNode>();
      return x.args == y.args && x.name == y.name;
    }
    case NodeKind::Piecewise: {
      const auto& x = a.as<PiecewiseNode>();
      const auto& y = b.as<PiecewiseNode>();
      return x.default_value == y.default_value && x.branches == y.branches;
    }
    case NodeKind::Predicate: {
      const auto& x = a.as<PredicateNode>();
      const auto& y = b.as<PredicateNode>();
      return x.kind == y.kind && x.args == y.args;
    }
    case NodeKind::Forall: {
      const auto& x = a.as<ForallNode>();
      const auto& y = b.as<ForallNode>();
      return x.var == y.var && x.body == y.body;
    }
    case NodeKind::Exists: {
      const auto& x = a.as<ExistsNode>();
      const auto& y = b.as<ExistsNode>();
      return x.var == y.var && x.body == y.body;
    }
    case NodeKind::BigO:
      return a.as<BigONode>().arg == b.as<BigONode>().arg;
    case NodeKind::RootSum: {
      const auto& x = a.as<RootSumNode>();
      const auto& y = b.as<RootSumNode>();
      return x.poly == y.poly && x.var == y.var && x.body == y.body;
    }
  }
  return false;
}

}  // namespace quorvane
