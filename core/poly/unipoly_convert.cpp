// Expression -> UniPoly and back, through the sparse reading of one
// variable (core/algebra/sparse_uni_reading.hpp).
#include <algorithm>
#include <map>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/poly_walk.hpp"
#include "core/algebra/sparse_uni_reading.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"
#include "core/poly/refused_constant.hpp"
#include "core/poly/unipoly.hpp"

namespace quorvane {

namespace {

using IntegerTerms = std::map<uint32_t, BigInt>;

// The terms `read` gives, a refused constant named as no coefficient of
// `ring`.
template <class Read>
auto naming_constants(const ExprPool& pool, ExprId var, CoefficientRing ring, Read&& read) {
  // Only RefusedNode becomes a named refusal; other exceptions pass through. The predicate accepts
  // var alone as a variable.
  try {
    return read();
  } catch (const RefusedNode& e) {
    throw_refusal(pool, e, ring, [var](ExprId id) { return id == var; });
  }
}

IntegerTerms integer_terms(const ExprPool& pool, ExprId expr, ExprId var, Budget* budget, CoefficientRing ring) {
  return naming_constants(pool, var, ring, [&] { return integer_terms_in(pool, expr, var, budget); });
}

FlintPoly build_poly(const IntegerTerms& map) {
  FlintPoly p;
  // The last key is the highest exponent, so {0: 1, 3: 2} reserves 4 coefficients. Widening before
  // the + 1 keeps exponent 2^32 - 1 from wrapping to 0. An empty map has no last key and yields
  // the zero polynomial.
  if (!map.empty()) p.reserve(uint64_t(map.rbegin()->first) + 1);
  for (const auto& [e, c] : map) p.set_coeff(e, c);
  return p;
}

}  // namespace

UniPoly UniPoly::from_symbolic(ExprId expr, ExprId var, const ExprPool& pool, Budget* budget, CoefficientRing named) {
  return UniPoly(build_poly(integer_terms(pool, expr, var, budget, named)), var);
}

std::vector<std::pair<uint32_t, BigInt>> UniPoly::sparse_terms_from_symbolic(ExprId expr, ExprId var,
                                                                             const ExprPool& pool, Budget* budget) {
  std::vector<std::pair<uint32_t, BigInt>> out;
  // The map iterates in ascending exponent order, which gives the result its order.
  for (auto& [e, c] : integer_terms(pool, expr, var, budget, CoefficientRing::Integer)) {
    out.emplace_back(e, std::move(c));
  }
  return out;
}

UniPoly UniPoly::from_symbolic_rational(ExprId expr, ExprId var, const ExprPool& pool, Budget* budget) {
  // The integer pass is this reading's first: a constant it refuses is no
  // rational coefficient either.
  try {
    return from_symbolic(expr, var, pool, budget, CoefficientRing::Rational);
  } catch (const ConversionError& e) {
    // Only a non-integer coefficient leads to a second walk, over the rationals; other refusals
    // leave here. Both walks are given the same budget.
    if (e.kind() != ConversionErrorKind::NonIntegerCoefficient) throw;
  }
  std::map<uint32_t, BigRat> rational = naming_constants(pool, var, CoefficientRing::Rational,
                                                         [&] { return rational_terms_in(pool, expr, var, budget); });
  std::vector<BigRat> values;
  values.reserve(rational.size());
  for (auto& [e, c] : rational) values.push_back(std::move(c));
  // For x/2 + 1/3 the values are 1/3, 1/2 in exponent order and clear to 2, 3, which gives 3x + 2.
  // From here on only the keys of rational are read, its coefficients having been moved out.
  std::vector<BigInt> cleared = integer_multiple(values);
  IntegerTerms scaled;
  size_t k = 0;
  for (const auto& entry : rational) {
    if (!cleared[k].is_zero()) scaled.emplace_hint(scaled.end(), entry.first, std::move(cleared[k]));
    // k advances past skipped zeros too, or cleared would fall out of step with the keys.
    ++k;
  }
  return UniPoly(build_poly(scaled), var);
}

ExprId UniPoly::to_expr(ExprPool& pool) const {
  std::vector<ExprId> terms;
  for (uint64_t k = 0; k < poly_.length(); ++k) {
    FlintInteger fc = poly_.coeff(k);
    if (fc.is_zero()) continue;
    BigInt c = integer_from_fmpz(fc);
    // Must be read before c is moved into the pool.
    const bool is_one = c == 1;
    ExprId coeff = pool.integer(std::move(c));
    // The constant term is kept even when it is 1, as no power stands in for it.
    if (k == 0) {
      terms.push_back(coeff);
      continue;
    }
    ExprId exponent = pool.integer(BigInt::from_u64(k));
    ExprId power = k == 1 ? var_ : pool.pow(var_, exponent);
    terms.push_back(is_one ? power : pool.mul({coeff, power}));
  }
  if (terms.empty()) return pool.integer(BigInt());
  // A lone term is returned bare, so no sum with one child is built.
  if (terms.size() == 1) return terms[0];
  // The loop yields terms by degree; the node takes them in ascending id order.
  std::sort(terms.begin(), terms.end());
  return pool.intern(AddNode{std::move(terms)});
}

}  // namespace quorvane
