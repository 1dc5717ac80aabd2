// Polynomials written as text over named variables, and the ideal identities
// the decomposition tests check.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/ideal/ideal_ops.hpp"
#include "core/parse/parser.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/solver/poly_system.hpp"

namespace quorvane::test {

class PolyText {
 public:
  explicit PolyText(std::vector<std::string> names) {
    for (const std::string& name : names) vars_.push_back(parse_expr(name, pool_, symbols_));
  }
  GbPoly operator()(const std::string& text) { return expr_to_gbpoly(pool_, parse_expr(text, pool_, symbols_), vars_); }
  // A brace list of texts: exact for const char*, so never taken for one string.
  std::vector<GbPoly> operator()(std::initializer_list<const char*> texts) {
    return (*this)(std::vector<std::string>(texts.begin(), texts.end()));
  }
  std::vector<GbPoly> operator()(const std::vector<std::string>& texts) {
    std::vector<GbPoly> out;
    for (const std::string& t : texts) out.push_back((*this)(t));
    return out;
  }
  size_t n() const { return vars_.size(); }
  ExprPool& pool() { return pool_; }
  const std::vector<ExprId>& vars() const { return vars_; }

 private:
  ExprPool pool_;
  SymbolTable symbols_;
  std::vector<ExprId> vars_;
};

inline GroebnerBasis lex_basis(std::vector<GbPoly> polys) {
  return {buchberger(std::move(polys), MonomialOrder::Lex), MonomialOrder::Lex};
}

// Every generator of `radical` has a power of exponent at most `max_power` in
// the ideal of `basis`.
inline bool powers_in(const GroebnerBasis& basis, const std::vector<GbPoly>& radical, uint32_t max_power = 8) {
  for (const GbPoly& g : radical) {
    GbPoly power = g;
    bool found = false;
    for (uint32_t k = 1; k <= max_power && !found; ++k) {
      found = basis.contains(power);
      power = GbPoly::mul(power, g);
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace quorvane::test
