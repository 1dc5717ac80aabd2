// What a Groebner computation did: the counts its benchmarks and callers
// report. Every algorithm adds to the fields it knows and leaves the rest.
#pragma once

#include <cstdint>

namespace quorvane {

struct GroebnerStats {
  uint64_t pairs_created = 0;       // critical pairs queued
  uint64_t pairs_considered = 0;    // pairs taken from the queue and reduced
  uint64_t reductions_to_zero = 0;  // of those, the ones that gave nothing new
  uint64_t reduction_steps = 0;     // single-term cancellations
  uint64_t basis_size = 0;          // elements before the final interreduction
  unsigned exponent_bits = 0;       // field width of the packed monomials that finished the run
  bool budget_exhausted = false;    // the signature-based run stopped at its budget and fell back
};

}  // namespace quorvane
