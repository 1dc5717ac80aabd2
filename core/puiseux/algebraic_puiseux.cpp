/*
 * Expands the branches of a plane curve as Puiseux series, with coefficients in the rationals or
 * in a number field. The rational branches come ready from newton_puiseux_of; grow_factoring then
 * follows rational prefixes only to find edge factors of degree 2 or more. At such a factor the
 * curve and prefix are lifted into the field of one root, and FieldWalk carries on there,
 * extending the field again when an edge needs it. Each step subtracts the edge's slope from the
 * order that remains, and field_record turns the finished path into a record.
 */
#include "core/puiseux/algebraic_puiseux.hpp"

#include <iterator>
#include <utility>

#include "core/algebra/number_field_factor.hpp"
#include "core/puiseux/edge_factor.hpp"

namespace quorvane {

namespace {

// The factor's coefficients become the modulus, so the field is the rationals with one root of the
// factor added.
NumberField field_of(const EdgeFactor& factor) { return NumberField(factor.coefficients); }

// z, the class of the variable in K (deg m ≥ 2).
QPoly generator(const NumberField& k) { return k.reduce(QPoly{BigRat(), BigRat::from_i64(1)}); }

AlgebraicPuiseuxExpansion field_record(std::vector<NfTerm> terms, bool exact, const BigRat& order, QPoly modulus) {
  // Terms are cut before the ramification index is taken, so dropped exponents do not count
  // towards it.
  truncate_terms(terms, exact, order);
  sort_by_exponent(terms);
  const uint64_t ramification = ramification_index(terms);
  // Read before the modulus is moved away below. The coefficients are dense: z² − 2 has three of
  // them, hence degree 2.
  const uint64_t degree = modulus.size() - 1;
  return AlgebraicPuiseuxExpansion{std::move(terms), std::move(modulus), degree, ramification,
                                   exact ? std::nullopt : std::optional<BigRat>(order)};
}

// One record per branch inside K of g, the curve after the substitutions of
// `head` (whose last term carries z): the branch's exponents follow head's.
void append_field_records(const NumberField& k, const NfPuiseuxPoly& g, const BigRat& remaining,
                          const std::vector<NfTerm>& head, const BigRat& order,
                          std::vector<AlgebraicPuiseuxExpansion>& out, Budget* budget) {
  for (NfBranch& branch : nf_newton_recursion(k, g, remaining, 0, head, budget)) {
    // The modulus is the branch's own, since the walk may have ended in a larger field than k.
    out.push_back(field_record(std::move(branch.terms), branch.exact, order, std::move(branch.modulus)));
  }
}

// The walk inside a number field: every edge polynomial factored over the
// field the branch is in; a factor of degree ≥ 2 moves the branch, its path
// and its curve into K(β).
struct FieldWalk {
  uint32_t depth_limit;
  Budget* budget;
  std::vector<NfBranch>& out;

  // The path is copied, as the walk goes on using it for other branches.
  void emit(const NumberField& field, const std::vector<NfTerm>& path, bool exact) {
    out.push_back(NfBranch{path, exact, field.modulus()});
  }
  void on_edge(const NumberField& field, const NfPuiseuxPoly& f, const NewtonEdge& edge, const BigRat& sigma,
               const BigRat& rem, uint32_t depth, std::vector<NfTerm>& path) {
    const NfPoly e = dense_polynomial(field, edge_coefficients(field, f, edge));
    if (nf_poly_degree(field, e) == 1) {  // the usual edge: its root needs no factorisation
      // The edge polynomial is e[0] + e[1]·y, with root −e[0]/e[1]; the inverse exists because
      // degree 1 means e[1] is not zero.
      const QPoly root = field.neg(field.mul(e[0], *field.inv(e[1])));
      puiseux_detail::follow_root(field, f, edge.slope, root, sigma, rem, depth, path, *this);
      return;
    }
    for (const NfIrreducibleFactor& factor : nf_poly_factor(field, e, budget)) {
      if (nf_poly_degree(field, factor.factor) == 1) {
        // The linear factor is taken as monic, so its root is minus the constant coefficient.
        puiseux_detail::follow_root(field, f, edge.slope, field.neg(factor.factor[0]), sigma, rem, depth, path, *this);
        continue;
      }
      // One root β stands for all the conjugate roots of the factor, so a factor of degree 3 adds
      // one path, not three.
      const NfExtension ext = nf_extension_by_root(field, factor, budget);
      // Coefficients of the old field mean nothing in the new one, so path and curve are both
      // rewritten through alpha. They go into new containers, because the remaining factors of
      // this edge still need the originals.
      std::vector<NfTerm> moved;
      moved.reserve(path.size() + 1);
      for (const NfTerm& t : path) moved.push_back({t.exponent, nf_embed(ext.field, ext.alpha, t.coefficient)});
      std::vector<NfPuiseuxPoly::Entry> entries;
      entries.reserve(f.size());
      for (size_t i = 0; i < f.size(); ++i) {
        entries.push_back({f.keys()[i], nf_embed(ext.field, ext.alpha, f.coefficients()[i])});
      }
      puiseux_detail::follow_root(ext.field, NfPuiseuxPoly::collect(ext.field, std::move(entries)), edge.slope,
                                  ext.beta, sigma, rem, depth, moved, *this);
    }
  }
};

// Adds a record only where an irreducible factor of degree 2 or more appears. A branch that stays
// rational to its end adds nothing, since newton_puiseux_algebraic already has it from the
// rational recursion.
void grow_factoring(PuiseuxPoly f, const BigRat& remaining, std::vector<PuiseuxTerm>& prefix, uint32_t depth,
                    const BigRat& order, std::vector<AlgebraicPuiseuxExpansion>& out, Budget* budget) {
  // The extra unit makes even an empty curve cost something.
  charge(budget, f.size() + 1);
  poll(budget);
  // Past the rational recursion's depth limit the branch is that recursion's
  // cut record; following it further would be unbounded for an infinite
  // rational series and a large order.
  if (f.empty() || depth > kRationalBranchDepthLimit) return;
  f.divide_by_y_power(f.lowest_y_degree());
  // Slopes are relative to the last term, so exponents add up: after 1/2, a slope of 3/2 gives the
  // exponent 2.
  const BigRat t = prefix.empty() ? BigRat() : prefix.back().exponent;
  for (const NewtonEdge& edge : newton_polygon_lower_hull(f.keys())) {
    // Only a positive slope gives an exponent above the last one.
    if (edge.slope.sign() <= 0) continue;
    const BigRat rem = remaining - edge.slope;
    const BigRat exponent = t + edge.slope;
    for (const EdgeFactor& factor : factor_edge_polynomial(rational_edge_polynomial(f, edge), budget)) {
      if (factor.degree == 1) {
        BigRat c = -factor.coefficients[0];
        if (c.is_zero() || rem.sign() <= 0) continue;
        // The prefix is shared by the whole recursion; the matching pop restores it for the next
        // factor.
        prefix.push_back({exponent, c});
        grow_factoring(puiseux_substitute(f, edge.slope, c), rem, prefix, depth + 1, order, out, budget);
        prefix.pop_back();
        continue;
      }
      const NumberField k = field_of(factor);
      const QPoly z = generator(k);
      std::vector<NfTerm> head;
      head.reserve(prefix.size() + 1);
      // The rational terms found so far become constants of the new field, so that the whole path
      // has coefficients of one kind.
      for (const PuiseuxTerm& p : prefix) head.push_back({p.exponent, k.from_base(p.coefficient)});
      head.push_back({exponent, z});
      // No order is left to expand further, so the branch is recorded as cut without substituting
      // into the curve.
      if (rem.sign() <= 0) {
        out.push_back(field_record(std::move(head), false, order, factor.coefficients));
      } else {
        // The curve is lifted into k before the substitution, because z is not rational.
        append_field_records(k, nf_puiseux_substitute(k, to_number_field(k, f), edge.slope, z), rem, head, order,
                             out, budget);
      }
    }
  }
}

AlgebraicPuiseuxExpansion rational_record(PuiseuxExpansion e) {
  AlgebraicPuiseuxExpansion r;
  r.terms.reserve(e.terms.size());
  // A rational coefficient becomes a polynomial with a constant term alone; modulus and degree
  // keep their defaults.
  for (PuiseuxTerm& t : e.terms) r.terms.push_back({std::move(t.exponent), QPoly{std::move(t.coefficient)}});
  r.ramification = e.ramification;
  r.truncation = std::move(e.truncation);
  return r;
}

}  // namespace

NfPuiseuxPoly to_number_field(const NumberField& k, const PuiseuxPoly& f) {
  std::vector<NfPuiseuxPoly::Entry> entries;
  entries.reserve(f.size());
  for (size_t i = 0; i < f.size(); ++i) entries.push_back({f.keys()[i], k.from_base(f.coefficients()[i])});
  return NfPuiseuxPoly::collect(k, std::move(entries));
}

NfPuiseuxPoly nf_puiseux_substitute(const NumberField& k, const NfPuiseuxPoly& f, const BigRat& s, const QPoly& c) {
  return substitute_branch(k, f, s, c);
}

std::vector<NfBranch> nf_newton_recursion(const NumberField& k, const NfPuiseuxPoly& f, const BigRat& remaining,
                                          uint32_t depth, const std::vector<NfTerm>& head, Budget* budget) {
  std::vector<NfBranch> out;
  std::vector<NfTerm> path = head;
  // The walk keeps a reference to out and writes the branches there, while path is a private copy
  // of head that it may change.
  FieldWalk walk{kNumberFieldBranchDepthLimit, budget, out};
  puiseux_detail::grow_level(k, f, remaining, depth, path, walk);
  return out;
}

std::vector<AlgebraicPuiseuxExpansion> newton_recursion_factoring(const PuiseuxPoly& f, const BigRat& remaining,
                                                                  const std::vector<PuiseuxTerm>& prefix,
                                                                  uint32_t order, Budget* budget) {
  std::vector<AlgebraicPuiseuxExpansion> out;
  std::vector<PuiseuxTerm> path = prefix;
  // The depth starts at 0 whatever the length of the prefix.
  grow_factoring(f, remaining, path, 0, BigRat::from_i64(order), out, budget);
  return out;
}

std::vector<AlgebraicPuiseuxExpansion> newton_puiseux_algebraic(std::span<const BivariateTerm> terms, uint32_t n,
                                                                Budget* budget) {
  std::optional<CurveAtOrigin> curve = curve_at_origin(terms);
  if (!curve) return {};
  std::vector<AlgebraicPuiseuxExpansion> out;
  for (PuiseuxExpansion& e : newton_puiseux_of(*curve, n, budget)) out.push_back(rational_record(std::move(e)));
  const BigRat order = BigRat::from_i64(n);
  auto append = [&out](std::vector<AlgebraicPuiseuxExpansion> more) {
    for (AlgebraicPuiseuxExpansion& r : more) out.push_back(std::move(r));
  };
  // A zero constant term means that y = 0 is a root at x = 0; those branches start at the origin
  // and have no constant term.
  if (curve->at_zero.front().is_zero()) append(newton_recursion_factoring(curve->f, order, {}, n, budget));
  for (const EdgeFactor& factor : factor_edge_polynomial(curve->at_zero, budget)) {
    if (factor.degree == 1) {
      const BigRat c = -factor.coefficients[0];
      // Shifting y by the root c moves the branch to the origin, and c is kept as the term with
      // exponent 0.
      append(newton_recursion_factoring(shift_y(curve->f, c), order, {PuiseuxTerm{BigRat(), c}}, n, budget));
      continue;
    }
    const NumberField k = field_of(factor);
    const QPoly z = generator(k);
    // The same shift for an irrational root: with slope 0 the substitution moves the curve by z,
    // which becomes the leading term.
    append_field_records(k, nf_puiseux_substitute(k, to_number_field(k, curve->f), BigRat(), z), order,
                         {NfTerm{BigRat(), z}}, order, out, budget);
  }
  return out;
}

void truncate_terms(std::vector<NfTerm>& terms, bool exact, const BigRat& order) {
  // The bound is strict: with order 3 an inexact branch keeps 5/2 and loses 3. An exact one loses
  // only its zero terms.
  std::erase_if(terms, [&](const NfTerm& t) { return qpoly_is_zero(t.coefficient) || (!exact && !(t.exponent < order)); });
}

}  // namespace quorvane
