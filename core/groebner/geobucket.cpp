/*
 * Keeps one large polynomial as a sum of sorted runs, so that repeated additions and leading-term
 * removals stay cheap. A new run enters the smallest bucket that can hold it, and a merged run
 * that outgrows its bucket is carried upward. The same monomial may sit in several buckets until a
 * merge or a pop sums its copies. Scaling is recorded as a factor on the bucket and multiplied in
 * later, so stored coefficients must be read together with that factor. Emptied runs pass through
 * spare_ so that later merges can reuse them.
 */
#include "core/groebner/geobucket.hpp"

#include <utility>

namespace quorvane {

// False does not prove the value nonzero: x in one bucket and -x in another both count as live
// until pop_leading cancels them.
bool Geobucket::empty() const noexcept {
  for (const Bucket& b : buckets_) {
    if (b.live() > 0) return false;
  }
  return true;
}

void Geobucket::clear() noexcept {
  for (Bucket& b : buckets_) {
    b.terms.clear();
    b.head = 0;
    b.factor.set_si(1);
  }
}

PackedPoly Geobucket::take_scratch() {
  if (spare_.empty()) return PackedPoly{};
  PackedPoly p = std::move(spare_.back());
  spare_.pop_back();
  p.clear();
  return p;
}

void Geobucket::recycle(PackedPoly&& p) {
  p.clear();
  spare_.push_back(std::move(p));
}

// Coefficients are swapped out, not copied, so a and b hold leftovers afterwards and should just
// be recycled. Pending factors are not looked at here; the caller applies them first.
void Geobucket::merge(PackedPoly& a, size_t a_head, PackedPoly& b, size_t b_head, PackedPoly& out) {
  const size_t w = layout_->words();
  const MonomialLayout& L = *layout_;
  out.clear();
  // Room for the case without like terms; the raw writes below rely on it.
  out.reserve(a.size() - a_head + b.size() - b_head, w);
  size_t i = a_head;
  size_t j = b_head;
  if (w == 1) {
    // Most runs fit a monomial in one word: compare keys, no loop; raw
    // pointers, since the compiler cannot keep the vectors' data in registers
    // across the coefficient calls.
    const size_t na = a.size();
    const size_t nb = b.size();
    const uint64_t* ma = a.mon(0, 1);
    const uint64_t* mb = b.mon(0, 1);
    FlintInteger* ca = a.coeffs_begin();
    FlintInteger* cb = b.coeffs_begin();
    uint64_t* mo = out.mons_data();
    FlintInteger* co = out.coeffs_begin();
    size_t o = 0;
    while (i < na && j < nb) {
      const uint64_t ka = L.key(ma[i]);
      const uint64_t kb = L.key(mb[j]);
      if (ka > kb) {
        mo[o] = ma[i];
        co[o++].swap(ca[i++]);
      } else if (ka < kb) {
        mo[o] = mb[j];
        co[o++].swap(cb[j++]);
      } else {
        // Like terms are summed inside a; 3 and -3 give zero and emit nothing, which keeps runs
        // free of zero coefficients.
        ca[i].add_assign(cb[j]);
        if (!ca[i].is_zero()) {
          mo[o] = ma[i];
          co[o++].swap(ca[i]);
        }
        ++i;
        ++j;
      }
    }
    for (; i < na; ++i) {
      mo[o] = ma[i];
      co[o++].swap(ca[i]);
    }
    for (; j < nb; ++j) {
      mo[o] = mb[j];
      co[o++].swap(cb[j]);
    }
    // The writes above went through raw pointers, so the term count is recorded here.
    out.set_size(o, 1);
    return;
  }
  while (i < a.size() && j < b.size()) {
    const uint64_t* ma = a.mon(i, w);
    const uint64_t* mb = b.mon(j, w);
    int c = L.compare(ma, mb);
    if (c > 0) {
      out.push_swap(ma, w, a.coeff(i++));
    } else if (c < 0) {
      out.push_swap(mb, w, b.coeff(j++));
    } else {
      a.coeff(i).add_assign(b.coeff(j));
      if (!a.coeff(i).is_zero()) out.push_swap(ma, w, a.coeff(i));
      ++i;
      ++j;
    }
  }
  for (; i < a.size(); ++i) out.push_swap(a.mon(i, w), w, a.coeff(i));
  for (; j < b.size(); ++j) out.push_swap(b.mon(j, w), w, b.coeff(j));
}

void Geobucket::add(PackedPoly&& p) {
  if (p.empty()) {
    recycle(std::move(p));
    return;
  }
  // A run of 300 terms passes the capacities 64 and 256 and starts at bucket 2, which holds 1024.
  size_t i = 0;
  while (capacity(i) < p.size()) ++i;
  PackedPoly incoming = std::move(p);
  size_t incoming_head = 0;
  for (;;) {
    if (buckets_.size() <= i) buckets_.resize(i + 1);
    Bucket& bucket = buckets_[i];
    if (bucket.live() == 0) {
      recycle(std::move(bucket.terms));
      bucket.terms = std::move(incoming);
      bucket.head = incoming_head;
      bucket.factor.set_si(1);
    } else {
      // The incoming run carries no factor, so the bucket's own must be multiplied in before the
      // two can share one run.
      settle(bucket);
      PackedPoly out = take_scratch();
      merge(bucket.terms, bucket.head, incoming, incoming_head, out);
      recycle(std::move(incoming));
      recycle(std::move(bucket.terms));
      bucket.terms = std::move(out);
      bucket.head = 0;
    }
    // Two runs within capacity(i) merge to at most twice that, which fits the next bucket, four
    // times as large, unless that one already has live terms to merge.
    if (bucket.live() <= capacity(i)) return;
    // Too long for its bucket: carry it up.
    incoming = std::move(bucket.terms);
    incoming_head = bucket.head;
    bucket.terms = take_scratch();
    bucket.head = 0;
    ++i;
  }
}

bool Geobucket::pop_leading(uint64_t* mon, FlintInteger& c) {
  const size_t w = layout_->words();
  const MonomialLayout& L = *layout_;
  for (;;) {
    int best = -1;
    for (size_t i = 0; i < buckets_.size(); ++i) {
      const Bucket& b = buckets_[i];
      if (b.live() == 0) continue;
      // The strict comparison keeps the lowest bucket on a tie; equal heads in later buckets are
      // added below.
      if (best < 0 || L.compare(b.terms.mon(b.head, w), buckets_[best].terms.mon(buckets_[best].head, w)) > 0) {
        best = static_cast<int>(i);
      }
    }
    if (best < 0) return false;
    Bucket& lead = buckets_[best];
    const uint64_t* m = lead.terms.mon(lead.head, w);
    std::copy(m, m + w, mon);
    // The caller's old value lands in the slot that the head then steps past.
    c.swap(lead.terms.coeff(lead.head));
    if (!lead.factor.is_one()) c.mul_assign(lead.factor);
    ++lead.head;
    // One look per bucket is enough, because a run holds a monomial at most once.
    for (size_t i = static_cast<size_t>(best) + 1; i < buckets_.size(); ++i) {
      Bucket& b = buckets_[i];
      if (b.live() > 0 && L.equal(b.terms.mon(b.head, w), mon)) {
        FlintInteger& head = b.terms.coeff(b.head);
        if (!b.factor.is_one()) head.mul_assign(b.factor);
        c.add_assign(head);
        ++b.head;
      }
    }
    for (size_t i = 0; i < static_cast<size_t>(best); ++i) {
      Bucket& b = buckets_[i];
      if (b.live() > 0 && L.equal(b.terms.mon(b.head, w), mon)) {
        FlintInteger& head = b.terms.coeff(b.head);
        if (!b.factor.is_one()) head.mul_assign(b.factor);
        c.add_assign(head);
        ++b.head;
      }
    }
    // A cancelled sum starts another round; this ends because each round consumes at least one
    // term.
    if (!c.is_zero()) return true;
  }
}

// Scaling by 3 and then 5 leaves factor 15, so a stored 2 comes out as 30 after one
// multiplication.
void Geobucket::scale(const FlintInteger& f) {
  if (f.is_one()) return;
  for (Bucket& b : buckets_) {
    if (b.live() > 0) b.factor.mul_assign(f);
  }
}

void Geobucket::settle(Bucket& b) {
  if (b.factor.is_one()) return;
  for (size_t k = b.head; k < b.terms.size(); ++k) b.terms.coeff(k).mul_assign(b.factor);
  b.factor.set_si(1);
}

}  // namespace quorvane
