// Exact division of multivariate integer polynomials term by term, within a
// cap on the work: where the degree box of a quotient is too large to hand to
// FLINT (whose division cannot be stopped and may fill that box before it
// sees the division is not exact), sparse operands of high degree are still
// divided, and the division stops as soon as it is seen not to be exact.
//
// Contract: b nonzero over a's variable list (the caller checks). Returns a
// / b when b divides a; absent when it does not. LimitExceeded, with `op`'s
// text, when the quotient's terms times b's terms would pass max_work before
// the division ends.
#pragma once

#include <cstdint>
#include <optional>

#include "core/poly/multipoly.hpp"

namespace quorvane {

std::optional<MultiPoly> divides_by_terms(const MultiPoly& a, const MultiPoly& b, uint64_t max_work, const char* op);

}  // namespace quorvane
