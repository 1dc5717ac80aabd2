/*
 * Writes exact rational endpoints as decimal text, either as a numerator and denominator pair or
 * as one bracketed interval.
 */
#include "core/roots/root_interval.hpp"

namespace quorvane {

std::pair<std::string, std::string> RootInterval::exact_text(const BigRat& q) {
  return {q.numerator().to_string(10), q.denominator().to_string(10)};
}

std::string RootInterval::to_string() const { return "[" + lo.to_string() + ", " + hi.to_string() + "]"; }

}  // namespace quorvane
