// The poles the function table lists, at exact arguments: where a call of a
// built-in function has no value (log 0; Γ at 0, −1, −2, …).
//
// Contract: at_listed_pole reads the row's singularities column only: log's
// zero of its argument and Γ's non-positive integers are poles wherever the
// one argument is that number. Steps (floor, round, sign) and cuts are
// values, not poles; tan's poles are never rational; the elliptic
// integrals' column lists every argument equal to 1 without telling their
// poles (K(1)) from their values (E(1) = 1), so none of them counts. An
// argument count the row does not take is no pole.
#pragma once

#include <span>

#include "core/base/bignum.hpp"
#include "core/primitive/primitive_row.hpp"

namespace quorvane {

bool at_listed_pole(const PrimitiveRow& row, std::span<const BigRat> args);

}  // namespace quorvane
