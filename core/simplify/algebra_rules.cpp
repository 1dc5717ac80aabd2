// Non-commutative algebra tables: products of two Pauli matrices and the
// anticommutation of two orthogonal Clifford generators.
#include "core/kernel/queries.hpp"
#include "core/simplify/rulesets.hpp"

namespace quorvane {

ExprId imag_unit(ExprPool& pool) { return pool.symbol("ImagUnit", Domain::Complex, true); }

namespace {

// The two Symbol factors of a two-factor Mul.
std::optional<std::pair<ExprId, ExprId>> symbol_pair(const ExprPool& pool, ExprId expr) {
  // Exactly two factors are needed: sx*sy*sz or 2*sx*sy is no match here, even though it holds a
  // Pauli pair.
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Mul) return std::nullopt;
  const auto& f = n.as<MulNode>().factors;
  if (f.size() != 2 || !is_symbol(pool, f[0]) || !is_symbol(pool, f[1])) return std::nullopt;
  return std::make_pair(f[0], f[1]);
}

// Numbers the matrices 0, 1, 2 so that the product table becomes arithmetic modulo 3; -1 marks any
// other symbol and makes the rule decline.
int pauli_index(const std::string& name) {
  if (name == "sx") return 0;
  if (name == "sy") return 1;
  if (name == "sz") return 2;
  return -1;
}

}  // namespace

std::optional<RuleFiring> PauliAlgebraRule::apply(ExprId expr, ExprPool& pool) const {
  auto pair = symbol_pair(pool, expr);
  if (!pair) return std::nullopt;
  const ExprId i = imag_unit(pool);
  const ExprId minus_one = pool.integer_i64(-1);
  const ExprId s[3] = {pool.symbol("sx", Domain::Complex, false), pool.symbol("sy", Domain::Complex, false),
                       pool.symbol("sz", Domain::Complex, false)};
  const int a = pauli_index(pool.node(pair->first).as<SymbolNode>().name);
  const int b = pauli_index(pool.node(pair->second).as<SymbolNode>().name);
  if (a < 0 || b < 0) return std::nullopt;
  ExprId out;
  // Each Pauli matrix squares to the identity, written as the plain Integer 1.
  if (a == b) {
    out = pool.integer_i64(1);
  } else {
    // The three indices sum to 3, so subtracting two leaves the third. For sx*sy, a=0 and b=1 give
    // c=2 and (1-0+3)%3=1, hence i*sz; for sx*sz, b=2 gives c=1 and remainder 2, hence -i*sy.
    // Factor order therefore decides the sign.
    const int c = 3 - a - b;                 // the third matrix
    const bool cyclic = (b - a + 3) % 3 == 1;  // x->y, y->z, z->x
    out = cyclic ? pool.mul({i, s[c]}) : pool.mul({minus_one, i, s[c]});
  }
  if (out == expr) return std::nullopt;
  return make_firing(name(), expr, out);
}

std::optional<RuleFiring> CliffordOrthogonalRule::apply(ExprId expr, ExprPool& pool) const {
  auto pair = symbol_pair(pool, expr);
  if (!pair) return std::nullopt;
  const std::string& a = pool.node(pair->first).as<SymbolNode>().name;
  const std::string& b = pool.node(pair->second).as<SymbolNode>().name;
  ExprId out;
  // Both generators square to +1 here; a signature with a negative square would need another
  // table.
  if ((a == "cliff_e1" && b == "cliff_e1") || (a == "cliff_e2" && b == "cliff_e2")) {
    out = pool.integer_i64(1);
  } else if (a == "cliff_e1" && b == "cliff_e2") {
    // Only e1*e2 is turned round, into -1*e2*e1. The order e2*e1 falls to the branch below and
    // stays, so the swap cannot undo itself and loop.
    out = pool.mul({pool.integer_i64(-1), pair->second, pair->first});
  } else {
    return std::nullopt;
  }
  if (out == expr) return std::nullopt;
  return make_firing(name(), expr, out);
}

RuleList pauli_rules() {
  RuleList rules;
  rules.push_back(std::make_unique<PauliAlgebraRule>());
  return rules;
}

RuleList clifford_orthogonal_rules() {
  RuleList rules;
  rules.push_back(std::make_unique<CliffordOrthogonalRule>());
  return rules;
}

}  // namespace quorvane
