#include "core/groebner/buchberger.hpp"

#include <algorithm>
#include <deque>
#include <iterator>

#include "core/groebner/reducer.hpp"

namespace quorvane {

namespace {

uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

void require_common_n_vars(const std::vector<GbPoly>& polys, const char* who) {
  for (const GbPoly& p : polys) {
    if (p.n_vars() != polys.front().n_vars()) {
      contract_fail(std::string(who) + ": generators have different numbers of variables");
    }
  }
}

class BuchbergerRun {
 public:
  BuchbergerRun(const MonomialLayout& layout, GroebnerStats* stats, Budget* budget)
      : layout_(layout), w_(layout.words()), divisors_(layout), reducer_(layout), stats_(stats), budget_(budget),
        quo_a_(w_), quo_b_(w_), scratch_(w_), unit_(w_, 0), one_(FlintInteger::from_i64(1)) {
    reducer_.set_budget(budget);
  }

  // Adds a nonzero primitive polynomial with the given sugar (at least its
  // own largest term degree).
  void append(PackedPoly p, uint64_t sugar) {
    sugar_.push_back(std::max(sugar, max_term_degree(p, layout_)));
    basis_.push_back(std::move(p));
    const size_t n = basis_.size() - 1;
    divisors_.push(&basis_.back(), sugar_.back());
    // Under Lex a reduction can raise degrees, and keeping old elements
    // reduced costs more than it saves (katsura-4 does not finish with it);
    // under the graded orders it is what keeps coefficients small.
    if (layout_.order().is_graded()) retire_divisible(n);
    update_pairs(n);
    if (layout_.order().is_graded()) reduce_tails(n);
  }

  void run() {
    PackedPoly remainder;
    while (!pairs_.empty()) {
      Pair pair = pairs_.back();
      pairs_.pop_back();
      if (stats_ != nullptr) ++stats_->pairs_considered;
      charge(budget_);
      load_s_polynomial(pair);
      uint64_t sugar = pair.sugar;
      reducer_.reduce_full(divisors_, remainder, kNoDivisor, nullptr, stats_, &sugar);
      if (remainder.empty()) {
        if (stats_ != nullptr) ++stats_->reductions_to_zero;
        continue;
      }
      make_primitive(remainder, budget_);
      append(std::move(remainder), sugar);
      remainder = PackedPoly{};
    }
  }

  std::vector<GbPoly> result() const { return reduced_basis(basis_, layout_, stats_, budget_); }

 private:
  struct Pair {
    uint32_t i;
    uint32_t j;
    uint64_t sugar;
    uint64_t lcm_degree;
    size_t lcm_at;  // offset of the lcm in lcms_
  };

  const uint64_t* lm(size_t k) const { return basis_[k].mon(0, w_); }
  const uint64_t* lcm_of(const Pair& p) const { return lcms_.data() + p.lcm_at; }

  // True when a leaves the queue before b: smaller sugar, smaller lcm degree,
  // smaller lcm under the order, then larger i and larger j.
  bool leaves_before(const Pair& a, const Pair& b) const {
    if (a.sugar != b.sugar) return a.sugar < b.sugar;
    if (a.lcm_degree != b.lcm_degree) return a.lcm_degree < b.lcm_degree;
    int c = layout_.compare(lcm_of(a), lcm_of(b));
    if (c != 0) return c < 0;
    if (a.i != b.i) return a.i > b.i;
    return a.j > b.j;
  }

  // An element whose leading monomial the newest one divides is no longer
  // needed to reduce (of equal leading monomials the newer one serves); its
  // pairs stay in the queue.
  void retire_divisible(size_t n) {
    const uint64_t* u = lm(n);
    for (size_t k = 0; k < n; ++k) {
      if (divisors_.present(k) && layout_.divides(u, lm(k))) divisors_.retire(k);
    }
  }

  // Keeps the reducing elements reduced: every one whose tail the new
  // leading monomial divides is reduced again by the others. Reducing by a
  // basis whose tails carry reducible terms compounds the coefficients of
  // every later remainder; cyclic-6 does not finish without this.
  void reduce_tails(size_t n) {
    const uint64_t* u = lm(n);
    for (size_t k = 0; k < n; ++k) {
      if (!divisors_.present(k)) continue;
      PackedPoly& p = basis_[k];
      bool hit = false;
      for (size_t t = 1; t < p.size() && !hit; ++t) hit = layout_.divides(u, p.mon(t, w_));
      if (!hit) continue;
      // Only the tail moves (an input's leading monomial may be divisible by
      // an older one's); the leading coefficient takes the factor the
      // fraction-free reduction applied to the tail.
      PackedPoly tail;
      ScaleTracker scale;
      uint64_t sugar = sugar_[k];
      reducer_.add_multiple(p, 1, unit_.data(), one_);
      reducer_.reduce_full(divisors_, tail, k, &scale, nullptr, &sugar);
      if (sugar != sugar_[k]) {
        sugar_[k] = sugar;
        divisors_.set_sugar(k, sugar);
      }
      PackedPoly reduced;
      reduced.reserve(tail.size() + 1, w_);
      FlintInteger lc;
      lc.set_mul(p.leading_coeff(), scale.num);
      reduced.push_swap(p.mon(0, w_), w_, lc);
      for (size_t t = 0; t < tail.size(); ++t) reduced.push_swap(tail.mon(t, w_), w_, tail.coeff(t));
      make_primitive(reduced, budget_);
      p = std::move(reduced);
    }
  }

  void update_pairs(size_t n) {
    const uint64_t* u = lm(n);
    const uint64_t o_n = saturating_sub(sugar_[n], layout_.degree(u));
    // Candidates: older elements whose leading monomials share a variable with u.
    struct Candidate {
      size_t k;
      size_t lcm_at;
      uint64_t offset;
    };
    std::vector<Candidate> candidates;
    // The scans below are linear in the basis and in the queue, and the
    // chain criterion quadratic in the candidates: with thousands of
    // generators they are most of the run, so they are charged as they go.
    charge(budget_, n + pairs_.size());
    for (size_t k = 0; k < n; ++k) {
      const uint64_t* v = lm(k);
      if (layout_.coprime(v, u)) continue;
      size_t at = lcms_.size();
      lcms_.resize(at + w_);
      if (!layout_.lcm(v, u, lcms_.data() + at)) throw PackedOverflow();
      candidates.push_back(Candidate{k, at, saturating_sub(sugar_[k], layout_.degree(v))});
    }
    // Chain criterion among the candidates: a proper divisor's lcm removes a
    // candidate; equal lcms keep each other.
    std::vector<bool> keep(candidates.size(), true);
    for (size_t c = 0; c < candidates.size(); ++c) {
      charge(budget_, candidates.size());
      const uint64_t* lc = lcms_.data() + candidates[c].lcm_at;
      const uint64_t degree = layout_.degree(lc);
      for (size_t q = 0; q < candidates.size(); ++q) {
        const uint64_t* lq = lcms_.data() + candidates[q].lcm_at;
        // A proper divisor has the smaller degree.
        if (layout_.degree(lq) >= degree) continue;
        if (layout_.divides(lq, lc)) {
          keep[c] = false;
          break;
        }
      }
    }
    // Gebauer-Moeller: an old pair goes when u divides its lcm and the lcms
    // of u with both of its leading monomials differ from it.
    std::erase_if(pairs_, [&](const Pair& p) {
      const uint64_t* l = lcm_of(p);
      if (!layout_.divides(u, l)) return false;
      if (!layout_.lcm(lm(p.i), u, scratch_.data())) throw PackedOverflow();
      if (layout_.equal(scratch_.data(), l)) return false;
      if (!layout_.lcm(lm(p.j), u, scratch_.data())) throw PackedOverflow();
      return !layout_.equal(scratch_.data(), l);
    });
    std::vector<Pair> fresh;
    for (size_t c = 0; c < candidates.size(); ++c) {
      if (!keep[c]) continue;
      uint64_t degree = layout_.degree(lcms_.data() + candidates[c].lcm_at);
      fresh.push_back(Pair{static_cast<uint32_t>(candidates[c].k), static_cast<uint32_t>(n),
                           degree + std::max(candidates[c].offset, o_n), degree, candidates[c].lcm_at});
    }
    if (stats_ != nullptr) stats_->pairs_created += fresh.size();
    // The queue is kept sorted with the pair to leave first at the back.
    auto queue_order = [this](const Pair& a, const Pair& b) { return leaves_before(b, a); };
    std::sort(fresh.begin(), fresh.end(), queue_order);
    std::vector<Pair> merged;
    merged.reserve(pairs_.size() + fresh.size());
    std::merge(pairs_.begin(), pairs_.end(), fresh.begin(), fresh.end(), std::back_inserter(merged), queue_order);
    pairs_.swap(merged);
  }

  // Puts (cb/d) x^(L-a) tail(f_i) - (ca/d) x^(L-b) tail(f_j) into the work polynomial.
  void load_s_polynomial(const Pair& pair) {
    const PackedPoly& f = basis_[pair.i];
    const PackedPoly& g = basis_[pair.j];
    const uint64_t* l = lcm_of(pair);
    layout_.quotient(l, lm(pair.i), quo_a_.data());
    layout_.quotient(l, lm(pair.j), quo_b_.data());
    gcd_.set_gcd(f.leading_coeff(), g.leading_coeff());
    ca_.set_divexact(f.leading_coeff(), gcd_);
    cb_.set_divexact(g.leading_coeff(), gcd_);
    ca_.neg_assign();
    reducer_.add_multiple(f, 1, quo_a_.data(), cb_);
    reducer_.add_multiple(g, 1, quo_b_.data(), ca_);
  }

  const MonomialLayout& layout_;
  size_t w_;
  std::deque<PackedPoly> basis_;  // a deque: the divisor set points into it
  std::vector<uint64_t> sugar_;
  DivisorSet divisors_;
  Reducer reducer_;
  GroebnerStats* stats_;
  Budget* budget_;
  std::vector<Pair> pairs_;
  std::vector<uint64_t> lcms_;
  std::vector<uint64_t> quo_a_;
  std::vector<uint64_t> quo_b_;
  std::vector<uint64_t> scratch_;
  const std::vector<uint64_t> unit_;
  const FlintInteger one_;
  FlintInteger gcd_;
  FlintInteger ca_;
  FlintInteger cb_;
};

}  // namespace

std::vector<GbPoly> buchberger(std::vector<GbPoly> polys, MonomialOrder order, GroebnerStats* stats,
                               Budget* budget) {
  std::erase_if(polys, [](const GbPoly& p) { return p.is_zero(); });
  if (polys.empty()) return {};
  require_common_n_vars(polys, "buchberger");
  return run_widening(order, polys.front().n_vars(), max_input_degree(polys), [&](const MonomialLayout& layout) {
    if (stats != nullptr) *stats = GroebnerStats{};
    BuchbergerRun run(layout, stats, budget);
    PackedGenerators seen(layout.words());
    for (const GbPoly& p : polys) {
      PackedPoly packed = pack_poly(p, layout);
      if (!seen.first_time(packed)) continue;
      uint64_t sugar = max_term_degree(packed, layout);
      run.append(std::move(packed), sugar);
    }
    run.run();
    return run.result();
  });
}

std::vector<GbPoly> interreduce(std::vector<GbPoly> basis, MonomialOrder order) {
  std::erase_if(basis, [](const GbPoly& p) { return p.is_zero(); });
  if (basis.empty()) return {};
  require_common_n_vars(basis, "interreduce");
  return run_widening(order, basis.front().n_vars(), max_input_degree(basis), [&](const MonomialLayout& layout) {
    std::deque<PackedPoly> packed;
    for (const GbPoly& p : basis) packed.push_back(pack_poly(p, layout));
    return reduced_basis(packed, layout);
  });
}

}  // namespace quorvane
