// Deciding closed real sentences with one quantifier: Exists x. B or
// Forall x. B over a quantifier-free body B in x whose relations compare
// integer polynomials in x, and quantifier-free sentences without symbols.
//
// Contract:
// - decide_sentence reads the expression as a formula (a refusal is
//   CadError::Logic with its text), folds constants out of its negation normal
//   form and decides it. Forall x. B is decided as not Exists x. not B and
//   never has a witness; a sentence without quantifier is evaluated at once.
// - Exists x. B is decided on the decomposition of the line by every atom's
//   polynomial lhs - rhs (line_decomposition.hpp): every sector at its
//   rational sample and every section, rational or not, with every atom's
//   sign there decided exactly. The witness is the first cell, in ascending
//   order, among the sectors and the sections at rational roots (exact or
//   not after isolation) where B holds; when B holds only at irrational
//   sections, the first of those, given exactly as an AlgebraicPoint. A
//   witness always satisfies B.
// - Failures are CadError with the texts listed in decide.cpp: Logic for an
//   expression that is not a formula, Message for sentences outside the
//   fragment (nested quantifiers, a quantifier below a connective, free
//   symbols, a body that mentions another symbol), Conversion for an atom that
//   is not an integer polynomial in x (a rational coefficient included),
//   RealRoot from isolation. The first failure ends the call.
// - The pool gains the difference nodes of the atoms and, for a sentence
//   without quantifier, a fresh Symbol "__cad_iv_local<k>" (the pool's
//   fresh_symbol), the variable it is evaluated in. The Budget, when given,
//   reaches the conversions and the decomposition.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/flint/poly.hpp"
#include "core/kernel/node.hpp"
#include "core/logic/formula.hpp"
#include "core/roots/root_interval.hpp"

namespace quorvane {

class ExprPool;

// The one real root of `polynomial` (irreducible, primitive, positive leading
// coefficient) in the open interval (lo, hi) of a non-exact `interval`.
struct AlgebraicPoint {
  FlintPoly polynomial;
  RootInterval interval;
};

struct RealWitness {
  ExprId var;
  std::variant<BigRat, AlgebraicPoint> value;
};

struct Decision {
  bool truth = false;
  std::optional<RealWitness> witness;  // only for an existential sentence that holds
};

Decision decide_sentence(ExprPool& pool, ExprId id, Budget* budget = nullptr);
// A witness value as text: the rational "n" or "n/d", or "root of P in
// [lo, hi]" with P in the plain printer's form in the witness's variable.
std::string real_witness_text(ExprPool& pool, const RealWitness& witness);
Decision eliminate_outer_quantifier(const Formula& formula, ExprPool& pool, Budget* budget = nullptr);
// Decides Exists var. body for a quantifier-free body.
Decision decide_exists_one_variable(ExprPool& pool, ExprId var, const Formula& body, Budget* budget = nullptr);

// One difference per atom of the body, in left-to-right order of first
// appearance; atoms True and False give none.
std::vector<ExprId> atom_polynomials(ExprPool& pool, const Formula& body);
// Add(lhs, Mul(-1, rhs)).
ExprId relation_difference(ExprPool& pool, ExprId lhs, ExprId rhs);
// The truth of a quantifier-free formula at var = value, And and Or read left
// to right and the right side skipped once the left settles the answer (so a
// right side that is not a polynomial is not read).
bool eval_quantifier_free(ExprPool& pool, ExprId var, const Formula& formula, const BigRat& value,
                          Budget* budget = nullptr);

}  // namespace quorvane
