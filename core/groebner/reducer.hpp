// The reduction engine shared by Buchberger's algorithm, the signature-based
// variant, FGLM and the public normal form. Internal to core/groebner.
//
// Contract:
// - Reductions are fraction-free: reducing the leading term c*x^t of the work
//   polynomial w by a divisor g with leading coefficient b replaces w by
//   (b/d)*w - (c/d)*x^(t - LM g)*g, d = gcd(b, c), and multiplies the
//   remainder gathered so far by b/d as well. The rational normal form is the
//   result divided by the product of those factors, which a ScaleTracker
//   records when the caller needs it exactly.
// - The divisor is the one of smallest ecart (its sugar less the degree of
//   its leading monomial) among those whose leading monomial divides t, and
//   among equals the first cyclically from the divisor that succeeded last.
//   Divisors pushed without a sugar have ecart 0, so for them the choice is
//   exactly that of the rational division algorithm (reduce.hpp).
// - The sugar of the work polynomial, when tracked, becomes the largest of
//   its own and sugar(g) + deg(t - LM g) over the divisors used: a bound on
//   the degree of every term the reduction can make.
// - Every product is checked against the layout; an overflow throws
//   PackedOverflow, and run_widening() restarts its body with wider fields.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/groebner/geobucket.hpp"
#include "core/groebner/groebner_stats.hpp"
#include "core/groebner/packed_poly.hpp"

namespace quorvane {

inline constexpr size_t kNoDivisor = std::numeric_limits<size_t>::max();

// Divisors in list order: nonzero packed polynomials (positive leading
// coefficient) or absent places, which never divide. The leading monomials
// are kept side by side, so the search for a divisor reads one array.
class DivisorSet {
 public:
  explicit DivisorSet(const MonomialLayout& layout) : layout_(&layout) {}

  // `p` must stay valid, with an unchanged leading monomial, while the set is
  // used. `sugar` (at least the degree of p's leading monomial) sets its ecart.
  void push(const PackedPoly* p, uint64_t sugar = 0);
  void push_absent();
  // Position k no longer divides (its polynomial stays where it is).
  void retire(size_t k) noexcept { polys_[k] = nullptr; }
  size_t size() const noexcept { return polys_.size(); }
  bool present(size_t k) const noexcept { return polys_[k] != nullptr; }
  const PackedPoly& poly(size_t k) const noexcept { return *polys_[k]; }
  const uint64_t* leading(size_t k) const noexcept { return lms_.data() + k * layout_->words(); }
  uint64_t sugar(size_t k) const noexcept { return sugars_[k]; }
  void set_sugar(size_t k, uint64_t sugar) noexcept {
    const uint64_t degree = layout_->degree(leading(k));
    sugars_[k] = std::max(sugar, degree);
    ecarts_[k] = sugars_[k] - degree;
  }

  // The divisor of the contract's choice for monomial m, cyclically from
  // `start`, skipping position `skip`; kNoDivisor when none divides m.
  size_t find(const uint64_t* m, size_t start, size_t skip = kNoDivisor) const noexcept {
    const size_t count = polys_.size();
    if (start > count) start = count;
    size_t best = kNoDivisor;
    // Called on every divisor whose leading monomial divides m, in the
    // contract's cyclic order; true when k is the answer.
    auto take = [&](size_t k) {
      if (k == skip || polys_[k] == nullptr) return false;
      if (ecarts_[k] == 0) return true;
      if (best == kNoDivisor || ecarts_[k] < ecarts_[best]) best = k;
      return false;
    };
    const uint64_t* lms = lms_.data();
    if (layout_->words() == 1) {
      // One word: the divisibility test is a subtraction and a mask.
      const uint64_t word = *m;
      const uint64_t guard = layout_->guard(0);
      for (size_t k = start; k < count; ++k) {
        if (((word - lms[k]) & guard) == 0 && take(k)) return k;
      }
      for (size_t k = 0; k < start; ++k) {
        if (((word - lms[k]) & guard) == 0 && take(k)) return k;
      }
      return best;
    }
    const size_t w = layout_->words();
    for (size_t k = start; k < count; ++k) {
      if (layout_->divides(lms + k * w, m) && take(k)) return k;
    }
    for (size_t k = 0; k < start; ++k) {
      if (layout_->divides(lms + k * w, m) && take(k)) return k;
    }
    return best;
  }

 private:
  const MonomialLayout* layout_;
  std::vector<const PackedPoly*> polys_;
  std::vector<uint64_t> lms_;
  std::vector<uint64_t> sugars_;
  std::vector<uint64_t> ecarts_;
};

// The rational factor a fraction-free result carries: value = num/den times
// the rational polynomial it stands for.
struct ScaleTracker {
  FlintInteger num = FlintInteger::from_i64(1);
  FlintInteger den = FlintInteger::from_i64(1);
};

class Reducer {
 public:
  explicit Reducer(const MonomialLayout& layout)
      : layout_(layout), work_(layout), mon_(layout.words()), quo_(layout.words()) {}

  const MonomialLayout& layout() const noexcept { return layout_; }
  Geobucket& work() noexcept { return work_; }
  // reduce_full charges `budget` (nullptr: the current budget) per term it
  // takes from the work polynomial and per term of the divisor a step adds,
  // each weighted by the term's coefficient size in words.
  void set_budget(Budget* budget) noexcept { budget_ = budget; }

  // work += coeff * x^shift * (p without its first `skip_terms` terms).
  void add_multiple(const PackedPoly& p, size_t skip_terms, const uint64_t* shift, const FlintInteger& coeff);

  // Fully reduces the work polynomial by `divisors` (leaving it empty) into
  // `remainder` (cleared first), skipping divisor `skip`. `scale`, when
  // given, is multiplied by every factor applied; `sugar`, when given, is
  // raised as the contract says.
  void reduce_full(const DivisorSet& divisors, PackedPoly& remainder, size_t skip = kNoDivisor,
                   ScaleTracker* scale = nullptr, GroebnerStats* stats = nullptr, uint64_t* sugar = nullptr);

  // Pops the leading term of the work polynomial into (mon, c); false for zero.
  bool pop_leading(std::vector<uint64_t>& mon, FlintInteger& c) { return work_.pop_leading(mon.data(), c); }

  // Cancels the popped leading term (mon, c) of the work polynomial with
  // divisor g (leading monomial dividing mon): work = f*work - h*x^q*tail(g)
  // with f = b/d, h = c/d. Returns f (1 when nothing was scaled).
  const FlintInteger& cancel_leading(const uint64_t* mon, const FlintInteger& c, const PackedPoly& g);

 private:
  const MonomialLayout& layout_;
  Geobucket work_;
  std::vector<uint64_t> mon_;
  std::vector<uint64_t> quo_;
  FlintInteger gcd_;
  FlintInteger f_;
  FlintInteger h_;
  Budget* budget_ = nullptr;
};

// Reduced basis from a Groebner basis in list order (each element nonzero,
// primitive, positive leading coefficient): an element goes when another's
// leading monomial divides its own (of equal leading monomials the last one
// stays); every survivor's tail is then reduced by the other survivors and
// made primitive. Survivors keep their relative order.
std::vector<PackedPoly> interreduce_packed(const std::deque<PackedPoly>& basis, const MonomialLayout& layout,
                                           Budget* budget = nullptr);
// The same made monic as GbPolys: the result of every algorithm here.
// `stats`, when given, records the basis size before and the packing width.
std::vector<GbPoly> reduced_basis(const std::deque<PackedPoly>& basis, const MonomialLayout& layout,
                                  GroebnerStats* stats = nullptr, Budget* budget = nullptr);

// The largest total degree of any term of the inputs.
uint64_t max_input_degree(const std::vector<GbPoly>& polys);

// Runs body(layout) with the narrowest fields that hold `max_degree`, again
// with wider fields each time it throws PackedOverflow; past 64-bit fields
// the overflow is LimitExceeded.
template <class F>
auto run_widening(MonomialOrder order, size_t n_vars, uint64_t max_degree, F&& body) {
  unsigned bits = MonomialLayout::initial_bits(max_degree);
  for (;;) {
    MonomialLayout layout(order, n_vars, bits);
    try {
      return body(layout);
    } catch (const PackedOverflow&) {
      auto next = MonomialLayout::wider(bits);
      if (!next) throw LimitExceeded("Groebner computation: an exponent would exceed 2^32 - 1");
      bits = *next;
    }
  }
}

}  // namespace quorvane
