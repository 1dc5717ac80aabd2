/*
 * Reduces packed integer polynomials by a list of divisors and turns a Groebner basis into its
 * reduced form. The work polynomial gives up its leading term again and again: a divisor cancels
 * it, which feeds a multiple of that divisor's tail back into the work, or it moves to the
 * remainder. Each factor applied to the work must also reach the remainder already gathered, or
 * the two would stand for different multiples of the input. Interreduction runs this loop once per
 * surviving basis element, with that element itself skipped.
 */
#include "core/groebner/reducer.hpp"

#include <algorithm>

namespace quorvane {

void DivisorSet::push(const PackedPoly* p, uint64_t sugar) {
  if (p == nullptr || p->empty()) contract_fail("DivisorSet: a divisor must be a nonzero polynomial");
  polys_.push_back(p);
  const uint64_t* m = p->mon(0, layout_->words());
  lms_.insert(lms_.end(), m, m + layout_->words());
  const uint64_t degree = layout_->degree(m);
  sugars_.push_back(std::max(sugar, degree));
  // Cannot wrap, since the stored sugar was raised to at least the degree: sugar 7 on a leading
  // monomial of degree 5 gives ecart 2, the default sugar 0 gives ecart 0.
  ecarts_.push_back(sugars_.back() - degree);
}

void DivisorSet::push_absent() {
  polys_.push_back(nullptr);
  // Zero words keep the array aligned with the positions. As a monomial they would divide
  // everything, so it is the null polynomial pointer that makes find() pass over this place.
  lms_.insert(lms_.end(), layout_->words(), 0);
  sugars_.push_back(0);
  ecarts_.push_back(0);
}

void Reducer::add_multiple(const PackedPoly& p, size_t skip_terms, const uint64_t* shift, const FlintInteger& coeff) {
  const size_t w = layout_.words();
  PackedPoly t = work_.take_scratch();
  const size_t n = p.size() > skip_terms ? p.size() - skip_terms : 0;
  t.reserve(n, w);
  uint64_t* out = t.mons_data();
  FlintInteger* slot = t.coeffs_begin();
  const FlintInteger* in = p.coeffs_begin() + skip_terms;
  const uint64_t* mons = p.mon(skip_terms, w);
  if (w == 1) {
    const uint64_t s = *shift;
    uint64_t bad = 0;
    for (size_t k = 0; k < n; ++k) {
      out[k] = mons[k] + s;
      bad |= out[k];
      slot[k].set_mul(in[k], coeff);
    }
    // One test after the loop is enough: both operands have clear guard bits, so a field's sum can
    // set its own guard bit but not carry into the next field. In 8-bit fields 100 + 60 = 160 sets
    // it.
    if ((bad & layout_.guard(0)) != 0) throw PackedOverflow();
  } else {
    for (size_t k = 0; k < n; ++k, out += w, mons += w) {
      if (!layout_.mul(mons, shift, out)) throw PackedOverflow();
      slot[k].set_mul(in[k], coeff);
    }
  }
  t.set_size(n, w);
  work_.add(std::move(t));
}

const FlintInteger& Reducer::cancel_leading(const uint64_t* mon, const FlintInteger& c, const PackedPoly& g) {
  const FlintInteger& b = g.leading_coeff();
  // With c = 6 and b = 4 the gcd is 2, so f = 2 and h = -3, and 2*6 - 3*4 = 0.
  gcd_.set_gcd(b, c);
  f_.set_divexact(b, gcd_);
  h_.set_divexact(c, gcd_);
  h_.neg_assign();
  // Must come before the multiple of g is added, which would otherwise be scaled too. The leading
  // terms cancel by construction: mon is already popped and g's first term is skipped.
  if (!f_.is_one()) work_.scale(f_);
  layout_.quotient(mon, g.mon(0, layout_.words()), quo_.data());
  if (g.size() > 1) add_multiple(g, 1, quo_.data(), h_);
  return f_;
}

void Reducer::reduce_full(const DivisorSet& divisors, PackedPoly& remainder, size_t skip, ScaleTracker* scale,
                          GroebnerStats* stats, uint64_t* sugar) {
  remainder.clear();
  const size_t w = layout_.words();
  size_t start = 0;
  FlintInteger c;
  // Looked up once: the thread's current budget does not change inside.
  Budget* const budget = budget_or_current(budget_);
  while (work_.pop_leading(mon_.data(), c)) {
    // Charged by size: a term's work grows with its coefficient's limbs, and
    // a reduction step touches every term of its divisor (a step on
    // coefficients of a million bits takes milliseconds, not nanoseconds).
    const uint64_t limbs = COEFF_IS_MPZ(*c.get()) ? 1 + c.bits() / 64 : 1;
    if (budget != nullptr) budget->charge(limbs);
    size_t k = divisors.size() == 0 ? kNoDivisor : divisors.find(mon_.data(), start, skip);
    if (k == kNoDivisor) {
      // Terms leave the work in descending order, so appending keeps the remainder sorted.
      remainder.push(mon_.data(), w, std::move(c));
      continue;
    }
    // Paid before the step runs: a 640-bit coefficient counts as 11 words, so a divisor of 5 terms
    // costs 55.
    if (budget != nullptr) budget->charge(limbs * divisors.poly(k).size());
    start = k;
    if (sugar != nullptr) {
      // Adding before subtracting keeps the unsigned value from wrapping: sugar 7, term degree 6
      // and leading degree 5 give 8.
      uint64_t reached = divisors.sugar(k) + layout_.degree(mon_.data()) - layout_.degree(divisors.leading(k));
      *sugar = std::max(*sugar, reached);
    }
    const FlintInteger& f = cancel_leading(mon_.data(), c, divisors.poly(k));
    if (!f.is_one()) {
      scale_coefficients(remainder, f);
      if (scale != nullptr) scale->num.mul_assign(f);
    }
    if (stats != nullptr) ++stats->reduction_steps;
  }
}

std::vector<PackedPoly> interreduce_packed(const std::deque<PackedPoly>& basis, const MonomialLayout& layout,
                                           Budget* budget) {
  const size_t w = layout.words();
  const size_t count = basis.size();
  std::vector<size_t> survivors;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t* lm = basis[i].mon(0, w);
    bool redundant = false;
    for (size_t j = 0; j < count && !redundant; ++j) {
      if (j == i) continue;
      const uint64_t* other = basis[j].mon(0, w);
      if (!layout.divides(other, lm)) continue;
      // Of equal leading monomials the last one stays.
      redundant = !layout.equal(other, lm) || j > i;
    }
    if (!redundant) survivors.push_back(i);
  }
  DivisorSet divisors(layout);
  for (size_t i : survivors) divisors.push(&basis[i]);
  Reducer reducer(layout);
  reducer.set_budget(budget);
  std::vector<PackedPoly> out;
  out.reserve(survivors.size());
  const FlintInteger one = FlintInteger::from_i64(1);
  // All exponents zero is the monomial 1, so add_multiple with it just copies the element into the
  // work polynomial.
  const std::vector<uint64_t> unit(w, 0);
  for (size_t s = 0; s < survivors.size(); ++s) {
    // No other survivor's leading monomial divides this one's, so the
    // leading term passes to the remainder and only the tail is reduced.
    PackedPoly reduced;
    reducer.add_multiple(basis[survivors[s]], 0, unit.data(), one);
    // The skipped position is s, the place among the survivors, not the index in basis; without
    // the skip the element would cancel itself to zero.
    reducer.reduce_full(divisors, reduced, s);
    // The reduction may have multiplied everything by common factors, which are divided out again
    // here.
    make_primitive(reduced, budget);
    out.push_back(std::move(reduced));
  }
  return out;
}

std::vector<GbPoly> reduced_basis(const std::deque<PackedPoly>& basis, const MonomialLayout& layout,
                                  GroebnerStats* stats, Budget* budget) {
  if (stats != nullptr) {
    stats->basis_size = basis.size();
    stats->exponent_bits = layout.field_bits();
  }
  std::vector<GbPoly> out;
  for (const PackedPoly& p : interreduce_packed(basis, layout, budget)) out.push_back(unpack_monic(p, layout));
  return out;
}

uint64_t max_input_degree(const std::vector<GbPoly>& polys) {
  uint64_t best = 0;
  for (const GbPoly& p : polys) best = std::max(best, p.total_degree());
  return best;
}

}  // namespace quorvane
