// The work polynomial of a reduction: a geobucket (buckets of sorted term
// runs whose capacities grow by a factor of four), so adding a short
// polynomial to a long one costs about its own length, not the long one's.
// Internal to core/groebner.
#pragma once

#include <vector>

#include "core/groebner/packed_poly.hpp"

namespace quorvane {

class Geobucket {
 public:
  explicit Geobucket(const MonomialLayout& layout) : layout_(&layout) {}

  bool empty() const noexcept;
  void clear() noexcept;
  // Adds p (descending, no zero coefficient); p's storage is recycled.
  void add(PackedPoly&& p);
  // Removes the leading term (like terms of all buckets summed; cancelled
  // ones skipped) into mon (words() words) and c; false when the polynomial is zero.
  bool pop_leading(uint64_t* mon, FlintInteger& c);
  // Multiplies every coefficient by f.
  void scale(const FlintInteger& f);
  // A cleared polynomial whose storage can be reused for the next add.
  PackedPoly take_scratch();

 private:
  struct Bucket {
    PackedPoly terms;
    size_t head = 0;  // terms before head are consumed
    // The live terms stand for factor times their stored coefficients: a
    // scaling waits until the bucket is merged or its head is taken, so a
    // term scaled many times is multiplied once, by the product.
    FlintInteger factor = FlintInteger::from_i64(1);
    size_t live() const noexcept { return terms.size() - head; }
  };
  // The first bucket holds a few divisor multiples: merging short runs into
  // it costs less than carrying them through more buckets on every pop.
  static size_t capacity(size_t i) noexcept { return size_t{64} << (2 * i); }
  // Merges the live terms of a and b into out (cleared first).
  void merge(PackedPoly& a, size_t a_head, PackedPoly& b, size_t b_head, PackedPoly& out);
  void recycle(PackedPoly&& p);
  // Multiplies the live terms by the bucket's pending factor.
  static void settle(Bucket& b);

  const MonomialLayout* layout_;
  std::vector<Bucket> buckets_;
  std::vector<PackedPoly> spare_;
};

}  // namespace quorvane
