// Expression -> MultiPoly and back, and poly_normal. The conversion is the
// polynomial layer's one walk (poly_walk.hpp) over FLINT term maps.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/kernel/pool.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/refused_constant.hpp"
#include "core/poly/shifted_mpoly.hpp"
#include "core/poly/unipoly.hpp"
#include "core/algebra/poly_walk.hpp"

namespace quorvane {

namespace {

// Values are held as x^shift · body (shifted_mpoly.hpp): a product with a
// single term moves the shift and a sum appends terms unsorted, so a Horner
// chain in several variables costs a few terms per level.
class MultiAlgebra {
 public:
  using Value = ShiftedMpoly;

  MultiAlgebra(const ExprPool& pool, const std::vector<ExprId>& vars) : pool_(pool), ctx_(context_for(vars.size())) {
    // A symbol listed twice is the variable of its first position.
    for (size_t i = 0; i < vars.size(); ++i) position_.try_emplace(vars[i], i);
  }

  // A power to an exponent that is no Integer is refused whole, as a node
  // its refusal keeps.
  bool is_leaf(ExprId, const ExprNode& node) const { return is_noninteger_power(pool_, node); }

  Value leaf(ExprId id, const ExprNode& node) const {
    switch (node.kind()) {
      case NodeKind::Symbol: {
        auto it = position_.find(id);
        if (it == position_.end()) throw_unexpected_symbol(node.as<SymbolNode>().name);
        return Value(FlintMpoly::gen(ctx_, it->second));
      }
      case NodeKind::Integer: return Value(FlintMpoly::constant(ctx_, node.as<IntegerNode>().value));
      case NodeKind::Rational:
      case NodeKind::Float: throw_non_integer_coefficient();
      case NodeKind::Func:
      case NodeKind::Pow: refuse_node(pool_, id, node);
      default: throw_unsupported_function("piecewise_or_predicate");
    }
  }
  Value zero() const { return Value(FlintMpoly(ctx_)); }
  Value one() const { return Value(FlintMpoly::constant(ctx_, BigInt(int64_t{1}))); }
  static bool is_one(const Value& v) { return v.is_one(); }
  static void add_into(Value& acc, Value&& term) { acc.add(std::move(term)); }
  static void finish_add(Value&) {}
  static void mul_into(Value& acc, Value&& v) {
    if (acc.mul_by_term(std::move(v))) return;
    acc = Value(terms_mul(std::move(acc).settled(), std::move(v).settled()));
  }
  static Value pow(const Value& a, uint32_t e) { return Value(terms_pow(Value(a).settled(), e)); }

 private:
  const ExprPool& pool_;
  MpolyCtxRef ctx_;
  std::unordered_map<ExprId, size_t> position_;
};

}  // namespace

FlintMpoly MultiPoly::terms_from_symbolic(ExprId expr, const std::vector<ExprId>& vars, const ExprPool& pool,
                                          Budget* budget) {
  if (vars.size() == 1) {
    // In one variable the univariate walk multiplies by a monomial without
    // copying, so a Horner chain converts in linear time; FLINT's term map
    // would rewrite every term at every level. What that walk refuses (its
    // dense degree cap, a foreign node) is judged by the general walk, whose
    // limits and messages are the conversion's own.
    try {
      std::vector<std::pair<uint32_t, BigInt>> terms = UniPoly::sparse_terms_from_symbolic(expr, vars[0], pool, budget);
      FlintMpoly out(context_for(1));
      for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
        const uint64_t e = it->first;
        out.push_term(it->second, &e);
      }
      out.finish_terms();
      return out;
    } catch (const ConversionError&) {
    } catch (const LimitExceeded&) {
      // A stop of the budget is no cap of the univariate walk's.
      if (exhausted(budget)) throw;
    }
  }
  MultiAlgebra algebra(pool, vars);
  try {
    return PolyWalk<MultiAlgebra>(pool, algebra, budget).run(expr).settled();
  } catch (const RefusedNode& e) {
    const std::unordered_set<ExprId> listed(vars.begin(), vars.end());
    throw_refusal(pool, e, CoefficientRing::Integer, [&](ExprId id) { return listed.count(id) != 0; });
  }
}

MultiPoly MultiPoly::from_symbolic(ExprId expr, std::vector<ExprId> vars, const ExprPool& pool, Budget* budget) {
  FlintMpoly terms = terms_from_symbolic(expr, vars, pool, budget);
  return MultiPoly(std::move(vars), std::move(terms));
}

ExprId MultiPoly::to_expr(ExprPool& pool) const {
  if (is_zero()) return pool.integer(BigInt());
  std::vector<ExprId> out;
  out.reserve(term_count());
  std::vector<ExprId> factors;
  for (const auto& [key, c] : terms()) {
    factors.clear();
    factors.push_back(pool.integer(c));
    for (size_t i = 0; i < key.size() && i < vars_.size(); ++i) {
      if (key[i] == 0) continue;
      ExprId exponent = pool.integer(BigInt::from_u64(key[i]));
      factors.push_back(key[i] == 1 ? vars_[i] : pool.pow(vars_[i], exponent));
    }
    out.push_back(factors.size() == 1 ? factors[0] : pool.mul(factors));
  }
  if (out.size() == 1) return out[0];
  std::sort(out.begin(), out.end());
  return pool.intern(AddNode{std::move(out)});
}

ExprId poly_normal(ExprId expr, std::vector<ExprId> vars, ExprPool& pool, Budget* budget) {
  return MultiPoly::from_symbolic(expr, std::move(vars), pool, budget).to_expr(pool);
}

}  // namespace quorvane
