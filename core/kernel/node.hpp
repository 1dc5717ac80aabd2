// Expression nodes: the fourteen kinds a pool stores.
//
// An ExprNode owns its strings, numbers and child-id lists; copying is a deep
// copy. Nodes refer to children by ExprId of the same pool. Structural equality
// and the keyed hash are what the pool's index uses; equal nodes always hash
// equally under the same seeds.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/bignum.hpp"

namespace quorvane {

using ExprId = uint32_t;

// "ExprId(7)": the diagnostic form of an id where no pool is at hand.
std::string expr_id_text(ExprId id);

enum class Domain : uint8_t { Real = 0, Complex = 1, Integer = 2, Positive = 3, NonNegative = 4, NonZero = 5 };
inline constexpr int kDomainCount = 6;

enum class PredicateKind : uint8_t {
  Lt = 0, Le = 1, Gt = 2, Ge = 3, Eq = 4, Ne = 5, And = 6, Or = 7, Not = 8, True = 9, False = 10
};
inline constexpr int kPredicateKindCount = 11;

enum class NodeKind : uint8_t {
  Symbol = 0, Integer = 1, Rational = 2, Float = 3, Add = 4, Mul = 5, Pow = 6, Func = 7,
  Piecewise = 8, Predicate = 9, Forall = 10, Exists = 11, BigO = 12, RootSum = 13
};
inline constexpr int kNodeKindCount = 14;

// The name of a Domain as the texts of side conditions show it ("NonNegative").
const char* domain_name(Domain d) noexcept;
// The name of a node kind as diagnostics show it ("Piecewise", "BigO").
const char* node_kind_name(NodeKind k) noexcept;
// The relation or connective symbol of a predicate kind ("≤", "∧", "True").
const char* predicate_kind_symbol(PredicateKind k) noexcept;

struct SymbolNode {
  std::string name;
  Domain domain = Domain::Real;
  bool commutative = true;
};
struct IntegerNode {
  BigInt value;
};
struct RationalNode {
  BigRat value;  // canonical when built by the constructors
};
struct FloatNode {
  BigFloat value;  // value.precision() is the node's precision in bits
};
struct AddNode {
  std::vector<ExprId> terms;
};
struct MulNode {
  std::vector<ExprId> factors;
};
struct PowNode {
  ExprId base;
  ExprId exponent;
};
struct FuncNode {
  std::string name;  // as written; the pool derives the interned head from it (function_head.hpp)
  std::vector<ExprId> args;
};
struct PiecewiseNode {
  std::vector<std::pair<ExprId, ExprId>> branches;  // (condition, value)
  ExprId default_value;
};
struct PredicateNode {
  PredicateKind kind;
  std::vector<ExprId> args;
};
struct ForallNode {
  ExprId var;
  ExprId body;
};
struct ExistsNode {
  ExprId var;
  ExprId body;
};
struct BigONode {
  ExprId arg;
};
struct RootSumNode {
  ExprId poly;
  ExprId var;
  ExprId body;
};

// Seeds of the keyed node hash; each pool draws its own.
struct HashSeeds {
  uint64_t k0;
  uint64_t k1;
};

// Hashes of nodes given by their parts, for lookups that have no ExprNode
// yet. Each equals ExprNode::hash of the node it describes:
// - hash_id_list: Add and Mul (the child list), Predicate (`tag` is its
//   PredicateKind, ignored for the other two);
// - hash_id_fields: the fixed-arity kinds Pow, Forall, Exists, BigO, RootSum;
// - hash_small_integer: an Integer holding `value`.
uint64_t hash_id_list(const HashSeeds& seeds, NodeKind kind, uint8_t tag, const ExprId* ids, size_t n) noexcept;
uint64_t hash_id_fields(const HashSeeds& seeds, NodeKind kind, const ExprId* ids, size_t n) noexcept;
uint64_t hash_small_integer(const HashSeeds& seeds, int64_t value) noexcept;

class ExprNode {
 public:
  using Data = std::variant<SymbolNode, IntegerNode, RationalNode, FloatNode, AddNode, MulNode, PowNode,
                            FuncNode, PiecewiseNode, PredicateNode, ForallNode, ExistsNode, BigONode,
                            RootSumNode>;

  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, ExprNode>)
  ExprNode(T&& alternative) : data_(std::forward<T>(alternative)) {}  // NOLINT: implicit by design

  NodeKind kind() const noexcept { return static_cast<NodeKind>(data_.index()); }

  template <class T>
  const T& as() const {
    return std::get<T>(data_);
  }
  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&data_);
  }
  const Data& data() const noexcept { return data_; }

  uint64_t hash(const HashSeeds& seeds) const noexcept;
  friend bool operator==(const ExprNode& a, const ExprNode& b) noexcept;

 private:
  Data data_;
};

}  // namespace quorvane
