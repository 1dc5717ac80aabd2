/*
 * Computes a Groebner basis by carrying a signature with each polynomial and letting it decide
 * which reductions are allowed. The inputs are labelled first; run then takes pairs from a queue,
 * loads each S-polynomial into the one shared Reducer, reduces its leading term, and appends a
 * nonzero remainder, which is paired with the older elements. labelled_ and polys_ grow together,
 * position for position, and pairs refer to both by index. f5_basis drives the run and, once the
 * budget is spent, starts over with buchberger.
 */
#include "core/groebner/f5.hpp"

#include <algorithm>
#include <deque>
#include <queue>

#include "core/groebner/buchberger.hpp"
#include "core/groebner/reducer.hpp"

namespace quorvane {

namespace {

// The signature monomial `base` times the exponent vector `shift`.
std::vector<uint32_t> shifted(const std::vector<uint32_t>& base, ExponentView shift) {
  // A shift shorter than base counts as zero past its end.
  std::vector<uint32_t> out(base.size());
  for (size_t k = 0; k < base.size(); ++k) out[k] = checked_exponent_sum(base[k], k < shift.size() ? shift[k] : 0);
  return out;
}

class SignatureRun {
 public:
  SignatureRun(const MonomialLayout& layout, Budget& budget, GroebnerStats* stats)
      : layout_(layout), w_(layout.words()), budget_(budget), stats_(stats), reducer_(layout), mon_(w_),
        quo_(w_) {
    reducer_.set_budget(&budget);
  }

  // Labels an input with the monomial 1 and its position. Inputs must all be labelled before run,
  // which forms their pairs once, at its start.
  void label(PackedPoly p, size_t index) { add(unit_signature(layout_.n_vars(), index), std::move(p)); }

  void run() {
    for (size_t j = 0; j < labelled_.size(); ++j) {
      for (size_t i = 0; i < j; ++i) queue_pair(i, j);
    }
    while (!queue_.empty()) {
      // A copy, since top() gives only a const reference and pop() destroys the element; the
      // signature is needed until add takes it.
      Queued pair = queue_.top();
      queue_.pop();
      if (stats_ != nullptr) ++stats_->pairs_considered;
      budget_.charge();
      load_s_polynomial(pair.i, pair.j);
      PackedPoly p = top_reduce(pair.signature);
      if (p.empty()) {
        if (stats_ != nullptr) ++stats_->reductions_to_zero;
        continue;
      }
      // Charged before the element is stored. Under kSignatureWorkLimit, 200000 / 100 leaves room
      // for fewer than 2000 found elements, as their pairs cost units too.
      budget_.charge(kLabelledPolyCost);
      make_primitive(p, &budget_);
      add(std::move(pair.signature), std::move(p));
      const size_t n = labelled_.size() - 1;
      for (size_t m = 0; m < n; ++m) queue_pair(m, n);
    }
  }

  std::vector<GbPoly> result() const { return reduced_basis(polys_, layout_, stats_, &budget_); }

 private:
  // A labelled polynomial: its signature, and its polynomial (in polys_ at
  // the same position, primitive with positive leading coefficient) with
  // that polynomial's leading monomial unpacked.
  struct Labelled {
    Signature signature;
    std::vector<uint32_t> lm;
  };
  struct Queued {
    Signature signature;
    size_t i;
    size_t j;
    uint64_t degree;
  };
  // The pair to leave first compares smallest: degree, then the signature
  // monomial under Lex, then its index, then (i, j).
  struct LeavesLater {
    // priority_queue puts its largest element on top, so this returns true when a leaves after b:
    // with degrees 5 and 3 it is true, and b comes out first.
    bool operator()(const Queued& a, const Queued& b) const {
      if (a.degree != b.degree) return a.degree > b.degree;
      auto c = MonomialOrder::compare(MonomialOrder::Lex, a.signature.monomial, b.signature.monomial);
      if (c != 0) return c > 0;
      if (a.signature.index != b.signature.index) return a.signature.index > b.signature.index;
      if (a.i != b.i) return a.i > b.i;
      return a.j > b.j;
    }
  };

  // p must be nonzero, since its term 0 is read; lm is unpacked before p is moved away.
  void add(Signature signature, PackedPoly p) {
    std::vector<uint32_t> lm = layout_.unpack(p.mon(0, w_));
    labelled_.push_back(Labelled{std::move(signature), std::move(lm)});
    polys_.push_back(std::move(p));
  }

  // Callers pass i < j, so that a is the older element, whose signature wins a tie.
  void queue_pair(size_t i, size_t j) {
    const Labelled& a = labelled_[i];
    const Labelled& b = labelled_[j];
    if (layout_.coprime(polys_[i].mon(0, w_), polys_[j].mon(0, w_))) return;
    // A queued pair holds its signature for the whole run: charged, so that
    // thousands of generators (millions of pairs, gigabytes) reach the work
    // limit, and Ctrl-C, while the queue is filled.
    budget_.charge();
    Signature sig = s_pair_signature_of(a.signature, a.lm, b.signature, b.lm);
    uint64_t degree = total_degree(sig.monomial);
    queue_.push(Queued{std::move(sig), i, j, degree});
    if (stats_ != nullptr) ++stats_->pairs_created;
  }

  void load_s_polynomial(size_t i, size_t j) {
    const PackedPoly& f = polys_[i];
    const PackedPoly& g = polys_[j];
    std::vector<uint64_t> l(w_);
    std::vector<uint64_t> qa(w_);
    std::vector<uint64_t> qb(w_);
    if (!layout_.lcm(f.mon(0, w_), g.mon(0, w_), l.data())) throw PackedOverflow();
    layout_.quotient(l.data(), f.mon(0, w_), qa.data());
    layout_.quotient(l.data(), g.mon(0, w_), qb.data());
    // Scales both sides by the cofactors of the gcd, which keeps the arithmetic in integers. With
    // leading coefficients 6 and 4, d is 2, ca is 3 and cb is 2: 2 * 6 - 3 * 4 = 0. The leading
    // terms therefore cancel, and add_multiple starts at term 1 to leave them out.
    FlintInteger d;
    d.set_gcd(f.leading_coeff(), g.leading_coeff());
    FlintInteger ca;
    FlintInteger cb;
    ca.set_divexact(f.leading_coeff(), d);
    cb.set_divexact(g.leading_coeff(), d);
    ca.neg_assign();
    reducer_.add_multiple(f, 1, qa.data(), cb);
    reducer_.add_multiple(g, 1, qb.data(), ca);
  }

  // The first labelled polynomial, from position 0, whose leading monomial
  // divides mon and whose multiplied signature is below sigma.
  size_t find_reducer(const Signature& sigma) {
    // Reads the monomial that top_reduce has just popped into mon_. The comparison with sigma is
    // strict: a multiple whose signature equals sigma is passed over too, so that the result may
    // keep sigma as its label.
    std::vector<uint32_t> quotient(layout_.n_vars());
    for (size_t k = 0; k < labelled_.size(); ++k) {
      const uint64_t* lm = polys_[k].mon(0, w_);
      if (!layout_.divides(lm, mon_.data())) continue;
      layout_.quotient(mon_.data(), lm, quo_.data());
      layout_.unpack(quo_.data(), quotient.data());
      const Signature& sig = labelled_[k].signature;
      Signature multiplied{shifted(sig.monomial, quotient), sig.index};
      if (signature_less(multiplied, sigma)) return k;
    }
    return kNoDivisor;
  }

  // Reduces only leading terms, by signature-smaller multiples; the tail of
  // the result stays as it is.
  PackedPoly top_reduce(const Signature& sigma) {
    PackedPoly out;
    FlintInteger c;
    // Both exits come after pop_leading has returned false, so the reducer is drained before the
    // next S-polynomial is loaded.
    while (reducer_.pop_leading(mon_, c)) {
      size_t k = find_reducer(sigma);
      if (k == kNoDivisor) {
        // Terms are stored in the order popped, leading one first; the rest of the class reads the
        // leading monomial at position 0.
        out.push(mon_.data(), w_, std::move(c));
        while (reducer_.pop_leading(mon_, c)) out.push(mon_.data(), w_, std::move(c));
        return out;
      }
      reducer_.cancel_leading(mon_.data(), c, polys_[k]);
      budget_.charge();
      if (stats_ != nullptr) ++stats_->reduction_steps;
    }
    return out;
  }

  const MonomialLayout& layout_;
  size_t w_;
  Budget& budget_;
  GroebnerStats* stats_;
  Reducer reducer_;
  std::vector<Labelled> labelled_;
  std::deque<PackedPoly> polys_;
  std::priority_queue<Queued, std::vector<Queued>, LeavesLater> queue_;
  // Scratch shared by top_reduce and find_reducer: mon_ holds the current term, and quo_ is
  // overwritten for each divisor tried.
  std::vector<uint64_t> mon_;
  std::vector<uint64_t> quo_;
};

}  // namespace

bool signature_less(const Signature& a, const Signature& b) {
  auto c = MonomialOrder::compare(MonomialOrder::Lex, a.monomial, b.monomial);
  if (c != 0) return c < 0;
  return a.index < b.index;
}

Signature unit_signature(size_t n, size_t k) { return Signature{std::vector<uint32_t>(n, 0), k}; }

Signature s_pair_signature_of(const Signature& sig_a, ExponentView lm_a, const Signature& sig_b, ExponentView lm_b) {
  // For leading monomials (2,0) and (1,1) the lcm is (2,1), so ta is (0,1) and tb is (1,0). The
  // subtraction cannot wrap, because the lcm is at least as large in every exponent.
  std::vector<uint32_t> l = monomial_lcm(lm_a, lm_b);
  std::vector<uint32_t> ta(l.size());
  std::vector<uint32_t> tb(l.size());
  for (size_t k = 0; k < l.size(); ++k) {
    ta[k] = l[k] - lm_a[k];
    tb[k] = l[k] - lm_b[k];
  }
  Signature sa{shifted(sig_a.monomial, ta), sig_a.index};
  Signature sb{shifted(sig_b.monomial, tb), sig_b.index};
  return signature_less(sa, sb) ? sb : sa;
}

std::optional<Signature> s_pair_signature(const LabelledPoly& a, const LabelledPoly& b, MonomialOrder order) {
  auto la = a.poly.leading_term(order);
  auto lb = b.poly.leading_term(order);
  if (!la || !lb) return std::nullopt;
  return s_pair_signature_of(a.signature, la->exponents, b.signature, lb->exponents);
}

std::vector<GbPoly> f5_basis(std::vector<GbPoly> polys, MonomialOrder order, Budget& budget,
                             GroebnerStats* stats) {
  const GbPoly* first = nullptr;
  for (const GbPoly& p : polys) {
    // Zero polynomials are passed over before the check, so their n_vars need not agree with the
    // others.
    if (p.is_zero()) continue;
    if (first == nullptr) first = &p;
    if (p.n_vars() != first->n_vars()) contract_fail("f5_basis: generators have different numbers of variables");
  }
  if (first == nullptr) return {};
  const size_t n_vars = first->n_vars();
  GroebnerStats local;
  GroebnerStats* counts = stats != nullptr ? stats : &local;
  try {
    // The lambda only reads polys, because the fallback below still needs the whole input.
    return run_widening(order, n_vars, max_input_degree(polys), [&](const MonomialLayout& layout) {
      *counts = GroebnerStats{};
      SignatureRun run(layout, budget, counts);
      PackedGenerators seen(layout.words());
      for (size_t k = 0; k < polys.size(); ++k) {
        if (polys[k].is_zero()) continue;
        PackedPoly packed = pack_poly(polys[k], layout);
        // k is the position in the input, not in the labelled list: for inputs 0, f, f, g the
        // labels are 1 for f and 3 for g.
        if (seen.first_time(packed)) run.label(std::move(packed), k);
      }
      run.run();
      return run.result();
    });
  } catch (const LimitExceeded&) {
    if (!budget.exhausted()) throw;  // an exponent past 32 bits, not the budget
    Budget rest = budget.with_work_limit(Budget::kUnlimited);
    std::vector<GbPoly> basis = buchberger(std::move(polys), order, stats, &rest);
    // Set after the call, because buchberger resets *stats when it starts and would erase the
    // flag.
    if (stats != nullptr) stats->budget_exhausted = true;
    return basis;
  }
}

std::vector<GbPoly> f5_basis(std::vector<GbPoly> polys, MonomialOrder order) {
  Budget budget(kSignatureWorkLimit);
  return f5_basis(std::move(polys), order, budget);
}

}  // namespace quorvane
