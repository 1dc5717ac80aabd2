// The one-level view of a pool node that the e-graph term text is written
// from, and the table of generated names under which leaves travel.
//
// Contract:
// - egraph_term_view reads one node: Num for an Integer in the signed 64-bit
//   range, Var for a Symbol, Add and Mul with their operands (Num 0 and
//   Num 1 for an Add and a Mul without any), Pow with base
//   and exponent, Func for a call of exactly one argument, Unsupported for
//   everything else (an Integer outside the range included, and every node
//   that is or holds a Float infinity or NaN). It copies what
//   it reports; an id the pool never issued is a ContractViolation.
// - EgraphNames: no text of the user reaches a program. Each distinct Symbol
//   and each opaque node (a node the term datatype cannot express, carried
//   whole) gets the generated name "v{k}", k in order of first meeting; the
//   reader maps a name back to exactly that node, so a symbol's Domain comes
//   back with it and two symbols of one name are never merged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane {

struct EgraphTermView {
  enum class Kind : uint8_t { Num, Var, Add, Mul, Pow, Func, Unsupported };
  Kind kind = Kind::Unsupported;
  int64_t value = 0;              // Num
  std::string name;               // Var: the symbol's name; Func: the function's name
  std::vector<ExprId> operands;  // Add, Mul: in node order; Pow: base, exponent; Func: the argument
};

EgraphTermView egraph_term_view(const ExprPool& pool, ExprId id);

class EgraphNames {
 public:
  // The generated name of a leaf node ("v0", "v1", ...), made on first use.
  std::string_view name_of(ExprId leaf);
  // The node a generated name stands for; absent for any other text.
  std::optional<ExprId> node_of(std::string_view name) const;
  size_t size() const noexcept { return leaves_.size(); }

 private:
  std::vector<ExprId> leaves_;
  std::vector<std::string> names_;
  std::unordered_map<ExprId, uint32_t> index_;
};

}  // namespace quorvane
