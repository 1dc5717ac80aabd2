/*
 * Decides sentences about one real variable with at most one quantifier, which must be outermost.
 * A sentence is read into a formula, normalised, and then either evaluated directly when it has no
 * quantifier or turned into an existence question. Existence is settled by cutting the line at the
 * real roots of the atoms' polynomials and testing the body once per cell from the signs there; a
 * universal claim is the failed search for a counterexample. Unsupported shapes and failed
 * conversions or root isolations end in a CadError.
 */
#include "core/real/decide.hpp"

#include <unordered_map>

#include "core/kernel/pool.hpp"
#include "core/poly/unipoly.hpp"
#include "core/render/display.hpp"
#include "core/real/cad_error.hpp"
#include "core/real/line_decomposition.hpp"

namespace quorvane {

namespace {

// Marks an atom without a polynomial, that is, one whose relation is the constant True or False.
constexpr Formula::Index kNoIndex = ~Formula::Index(0);

// The value of a quantifier-free formula from its atoms' truths, read left to
// right: the right side of And (Or) is read only when the left is true
// (false). An explicit stack and a memo per node, so a long chain of
// connectives runs flat and a shared node is read once.
template <class AtomTruth>
bool evaluate(const Formula& f, AtomTruth&& atom_truth) {
  // -1 means not yet read; 0 and 1 are the truth values.
  std::vector<int8_t> value(f.size(), -1);
  std::vector<Formula::Index> stack{f.root()};
  while (!stack.empty()) {
    const Formula::Index i = stack.back();
    if (value[i] >= 0) {
      stack.pop_back();
      continue;
    }
    const Formula::Node& n = f.node(i);
    switch (n.kind) {
      case FormulaKind::True: value[i] = 1; break;
      case FormulaKind::False: value[i] = 0; break;
      case FormulaKind::Atom: value[i] = atom_truth(i) ? 1 : 0; break;
      case FormulaKind::Not:
        if (value[n.first] < 0) {
          stack.push_back(n.first);
          // Node i stays on the stack below its operand, so it is looked at again once the operand
          // has a value.
          continue;
        }
        value[i] = 1 - value[n.first];
        break;
      case FormulaKind::And:
      case FormulaKind::Or: {
        // The left value that decides the connective alone. For false And q the result is 0 and q
        // is never pushed, so an atom inside q cannot raise an error.
        const int8_t settles = n.kind == FormulaKind::And ? 0 : 1;
        if (value[n.first] < 0) {
          stack.push_back(n.first);
          continue;
        }
        if (value[n.first] == settles) {
          value[i] = settles;
          break;
        }
        if (value[n.second] < 0) {
          stack.push_back(n.second);
          continue;
        }
        value[i] = value[n.second];
        break;
      }
      case FormulaKind::Forall:
      case FormulaKind::Exists: throw cad_message_error("quantifiers not allowed inside QF eval");
    }
    stack.pop_back();
  }
  return value[f.root()] == 1;
}

bool relation_holds(PredicateKind relation, int sign) {
  switch (relation) {
    case PredicateKind::Lt: return sign < 0;
    case PredicateKind::Le: return sign <= 0;
    case PredicateKind::Gt: return sign > 0;
    case PredicateKind::Ge: return sign >= 0;
    case PredicateKind::Eq: return sign == 0;
    case PredicateKind::Ne: return sign != 0;
    // The constant relations ignore the sign, which is why callers may pass 0 for them.
    case PredicateKind::True: return true;
    case PredicateKind::False: return false;
    default: throw cad_message_error("non-relational predicate in atom");
  }
}

UniPoly univariate(ExprId expr, ExprId var, const ExprPool& pool, Budget* budget) {
  try {
    return UniPoly::from_symbolic(expr, var, pool, budget);
  } catch (const ConversionError& e) {
    throw cad_wrapping(CadErrorKind::Conversion, e);
  }
}

// The atoms of a body in left-to-right order of first appearance, each with
// its difference node (none for the atoms True and False), refusing what the
// fragment does not hold in the order such a reading meets it: a Not over
// anything but a relation atom, an atom of a connective kind, a quantifier.
std::vector<std::pair<Formula::Index, std::optional<ExprId>>> body_atoms(ExprPool& pool, const Formula& body) {
  // Visits nodes in preorder with an explicit stack; the seen flags keep an atom shared by several
  // connectives from being listed twice.
  std::vector<std::pair<Formula::Index, std::optional<ExprId>>> out;
  std::vector<bool> seen(body.size(), false);
  std::vector<Formula::Index> stack{body.root()};
  while (!stack.empty()) {
    const Formula::Index i = stack.back();
    stack.pop_back();
    if (seen[i]) continue;
    seen[i] = true;
    const Formula::Node& n = body.node(i);
    switch (n.kind) {
      case FormulaKind::Atom: {
        if (n.relation == PredicateKind::True || n.relation == PredicateKind::False) {
          out.emplace_back(i, std::nullopt);
          break;
        }
        if (!is_relation(n.relation)) throw cad_message_error("only relation atoms are supported in CAD QE");
        auto args = body.atom_args(i);
        if (args.size() != 2) throw cad_logic_error("relational predicate arity must be 2");
        out.emplace_back(i, relation_difference(pool, args[0], args[1]));
        break;
      }
      case FormulaKind::Not: {
        const Formula::Node& g = body.node(n.first);
        if (g.kind != FormulaKind::Atom) {
          throw cad_message_error("`Not` expects a relational atom underneath in this CAD fragment");
        }
        // A negated constant atom is refused too, although the same atom without Not is accepted
        // above.
        if (!is_relation(g.relation)) throw cad_message_error("NOT is only supported on relation atoms");
        stack.push_back(n.first);
        break;
      }
      case FormulaKind::And:
      case FormulaKind::Or:
        // The right operand goes in first so that the left one is popped first, which gives the
        // left-to-right order.
        stack.push_back(n.second);
        stack.push_back(n.first);
        break;
      case FormulaKind::Forall:
      case FormulaKind::Exists:
        throw cad_message_error("expected quantifier-free Boolean combination of polynomials");
      default: break;
    }
  }
  return out;
}

Formula subformula(const Formula& f, Formula::Index root) {
  // The node indices of f stay valid in the copy, so root can be used as it is, and f keeps its
  // own root.
  Formula g = f.clone();
  g.set_root(root);
  return g;
}

}  // namespace

ExprId relation_difference(ExprPool& pool, ExprId lhs, ExprId rhs) {
  // Comparing lhs with rhs becomes comparing one polynomial with zero: x < 5 gives x + (-1)·5,
  // which is -3 at x = 2, so Lt holds.
  return pool.add({lhs, pool.mul({pool.integer_i64(-1), rhs})});
}

std::vector<ExprId> atom_polynomials(ExprPool& pool, const Formula& body) {
  std::vector<ExprId> out;
  // Two different atoms with the same difference contribute it twice; constant atoms contribute
  // nothing.
  for (const auto& [i, d] : body_atoms(pool, body)) {
    if (d) out.push_back(*d);
  }
  return out;
}

bool eval_quantifier_free(ExprPool& pool, ExprId var, const Formula& formula, const BigRat& value, Budget* budget) {
  // Differences are built and converted only for atoms that evaluation reaches, so a conversion
  // error in a short-circuited part does not surface.
  return evaluate(formula, [&](Formula::Index i) {
    const Formula::Node& n = formula.node(i);
    if (!is_relation(n.relation)) return relation_holds(n.relation, 0);
    auto args = formula.atom_args(i);
    if (args.size() != 2) throw cad_logic_error("relational predicate arity must be 2");
    const UniPoly d = univariate(relation_difference(pool, args[0], args[1]), var, pool, budget);
    return relation_holds(n.relation, d.eval_rational(value).sign());
  });
}

Decision decide_exists_one_variable(ExprPool& pool, ExprId var, const Formula& body, Budget* budget) {
  for (ExprId s : formula_symbols(body, pool)) {
    if (s != var) throw cad_message_error("quantifier-free body may only reference the bound variable (constants allowed)");
  }
  // One polynomial per distinct difference node; each atom knows its own.
  std::vector<Formula::Index> atom_poly(body.size(), kNoIndex);
  std::vector<FlintPoly> polys;
  // Atoms such as x < 1 and x = 1 have the same difference node and so share one polynomial and
  // one sign per cell.
  std::unordered_map<ExprId, Formula::Index> by_difference;
  for (const auto& [i, d] : body_atoms(pool, body)) {
    if (!d) continue;
    auto [it, fresh] = by_difference.try_emplace(*d, static_cast<Formula::Index>(polys.size()));
    if (fresh) polys.push_back(univariate(*d, var, pool, budget).poly());
    atom_poly[i] = it->second;
  }

  // Held in an optional because construction must happen inside the try while the cells are used
  // after it.
  std::optional<LineDecomposition> line;
  try {
    line.emplace(polys, budget);
  } catch (const RealRootError& e) {
    throw cad_wrapping(CadErrorKind::RealRoot, e);
  }
  // Whether the body holds where polynomial j has sign signs[j].
  std::vector<int> signs(polys.size());
  // Reads signs by reference, so the vector must be filled for the current cell before each call.
  auto holds = [&]() {
    return evaluate(body, [&](Formula::Index i) {
      const Formula::Node& n = body.node(i);
      return relation_holds(n.relation, atom_poly[i] == kNoIndex ? 0 : signs[atom_poly[i]]);
    });
  };
  // No polynomial changes sign between neighbouring roots, so one sign per polynomial decides the
  // body for the whole open sector.
  auto sector_holds = [&](size_t k) {
    for (size_t j = 0; j < polys.size(); ++j) signs[j] = line->sign_on_sector(j, k);
    charge(budget);
    return holds();
  };
  auto section_holds = [&](size_t k) {
    for (size_t j = 0; j < polys.size(); ++j) signs[j] = line->sign_at_section(j, k);
    charge(budget);
    return holds();
  };

  // The first rational cell in ascending order, else the first irrational
  // section. A section holding a rational root is a rational cell, whether
  // or not isolation pinned the root down exactly.
  const size_t n = line->section_count();
  std::optional<size_t> irrational;
  // Sector k lies just before section k, and n sections leave n + 1 sectors. For x² = 2 Or x > 5
  // the sections are -√2, √2 and 5: section 0 holds but is only remembered, and sector 3 then
  // supplies a rational witness.
  for (size_t k = 0; k <= n; ++k) {
    if (sector_holds(k)) return {true, RealWitness{var, line->sector_sample(k)}};
    // The last sector has no section after it, so k == n must be tested before section_holds is
    // called.
    if (k == n || !section_holds(k)) continue;
    if (std::optional<BigRat> q = line->section_rational_root(k)) return {true, RealWitness{var, *q}};
    if (!irrational) irrational = k;
  }
  if (irrational) {
    // An irrational witness has no exact rational value, so it is given as a polynomial together
    // with the interval that isolates the root.
    return {true, RealWitness{var, AlgebraicPoint{line->section_polynomial(*irrational, budget), line->section(*irrational)}}};
  }
  return {false, std::nullopt};
}

Decision eliminate_outer_quantifier(const Formula& formula, ExprPool& pool, Budget* budget) {
  const Formula g = fold_formula_constants(negation_normal_form(formula.clone()));
  if (formula_has_quantifier(g)) {
    const Formula::Node& top = g.node(g.root());
    // A quantifier below a connective, as in a conjunction of two quantified sentences, is refused
    // here.
    if (top.kind != FormulaKind::Exists && top.kind != FormulaKind::Forall) {
      throw cad_message_error("sentence must begin with forall/exists after quantifiers are outermost");
    }
    Formula body = subformula(g, top.first);
    if (formula_has_quantifier(body)) throw cad_message_error("nested quantifiers are not implemented");
    if (top.kind == FormulaKind::Exists) return decide_exists_one_variable(pool, top.var, body, budget);
    // Forall x: P is the negation of exists x: not P. For x² ≥ 0 the search tries x² < 0, finds no
    // cell, and the flipped answer is true. The negated body is normalised again because
    // body_atoms refuses Not over a connective.
    body.set_root(body.make_not(body.root()));
    const Decision d = decide_exists_one_variable(pool, top.var, negation_normal_form(std::move(body)), budget);
    // A witness found here would be a counterexample to the sentence; it is not passed on.
    return {!d.truth, std::nullopt};
  }
  if (!formula_symbols(g, pool).empty()) throw cad_message_error("closed formula unexpectedly contains free symbols");
  // The conversions need some variable, but no atom contains this fresh one, so the value 0 given
  // to it cannot affect the result.
  const ExprId local = pool.fresh_symbol("__cad_iv_local", Domain::Real);
  return {eval_quantifier_free(pool, local, g, BigRat(), budget), std::nullopt};
}

Decision decide_sentence(ExprPool& pool, ExprId id, Budget* budget) {
  FormulaReading reading = formula_from_expr(pool, id, budget);
  if (!reading.formula) throw cad_logic_error(reading.failure);
  return eliminate_outer_quantifier(*reading.formula, pool, budget);
}

std::string real_witness_text(ExprPool& pool, const RealWitness& witness) {
  // A rational witness prints as the bare number; an algebraic one is turned back into an
  // expression, which is why the pool is taken as mutable.
  if (const auto* q = std::get_if<BigRat>(&witness.value)) return q->to_string();
  const auto& a = std::get<AlgebraicPoint>(witness.value);
  const ExprId p = UniPoly(a.polynomial, witness.var).to_expr(pool);
  return "root of " + to_plain(pool, p) + " in " + a.interval.to_string();
}

}  // namespace quorvane
