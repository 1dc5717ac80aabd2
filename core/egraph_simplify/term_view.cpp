#include "core/egraph_simplify/term_view.hpp"

#include <charconv>

#include "core/kernel/queries.hpp"

namespace quorvane {

EgraphTermView egraph_term_view(const ExprPool& pool, ExprId id) {
  using Kind = EgraphTermView::Kind;
  const ExprNode& n = pool.node(id);
  EgraphTermView v;
  // The rewrites cancel and annihilate terms (x·x^-1 = 1, x - x = 0,
  // 0·x = 0), which is false where x is infinite or NaN: a node holding such
  // a float travels whole, so no rewrite sees into it or matches at it.
  if (holds_non_finite_float(pool, id)) return v;
  switch (n.kind()) {
    case NodeKind::Integer:
      if (auto value = as_i64(pool, id)) {
        v.kind = Kind::Num;
        v.value = *value;
      }
      break;
    case NodeKind::Symbol:
      v.kind = Kind::Var;
      v.name = n.as<SymbolNode>().name;
      break;
    case NodeKind::Add:
    case NodeKind::Mul: {
      const bool sum = n.kind() == NodeKind::Add;
      const std::vector<ExprId>& items = sum ? n.as<AddNode>().terms : n.as<MulNode>().factors;
      if (items.empty()) {  // the empty sum and the empty product
        v.kind = Kind::Num;
        v.value = sum ? 0 : 1;
      } else {
        v.kind = sum ? Kind::Add : Kind::Mul;
        v.operands = items;
      }
      break;
    }
    case NodeKind::Pow:
      v.kind = Kind::Pow;
      v.operands = {n.as<PowNode>().base, n.as<PowNode>().exponent};
      break;
    case NodeKind::Func: {
      const auto& f = n.as<FuncNode>();
      if (f.args.size() == 1) {
        v.kind = Kind::Func;
        v.name = f.name;
        v.operands = f.args;
      }
      break;
    }
    default:
      break;
  }
  return v;
}

std::string_view EgraphNames::name_of(ExprId leaf) {
  auto [it, fresh] = index_.try_emplace(leaf, static_cast<uint32_t>(leaves_.size()));
  if (fresh) {
    leaves_.push_back(leaf);
    names_.push_back("v" + std::to_string(it->second));
  }
  return names_[it->second];
}

std::optional<ExprId> EgraphNames::node_of(std::string_view name) const {
  // Exactly the texts name_of writes: "v" and a decimal index without leading zeros.
  if (name.size() < 2 || name[0] != 'v' || (name[1] == '0' && name.size() > 2)) return std::nullopt;
  uint32_t k = 0;
  auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), k);
  if (ec != std::errc{} || end != name.data() + name.size() || k >= leaves_.size()) return std::nullopt;
  return leaves_[k];
}

}  // namespace quorvane
